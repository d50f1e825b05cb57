/*
 * Holds the lookups behind component types: names to fields, operations, routines and whole types,
 * and kinds to phrases for messages. A TypeInfo enters the registry through put(), is found by
 * name, and is then passed to create(), which runs its factory and labels the reference fields.
 * Those labels later reappear in the text throwMissingReference() builds when an unassigned or
 * dead Ref is used.
 */
#include "engine/scene/types.h"

#include <string>

namespace fc {

const char* fieldKindName(FieldKind k) {
  switch (k) {
    case FieldKind::Bool: return "a bool";
    case FieldKind::Int: return "an integer";
    case FieldKind::Float: return "a number";
    case FieldKind::String: return "a text";
    case FieldKind::Vec2: return "a 2-vector [x, y]";
    case FieldKind::Vec3: return "a 3-vector [x, y, z]";
    case FieldKind::Color: return "a colour [r, g, b, a] or \"#rrggbb(aa)\"";
    case FieldKind::BoolArray: return "an array of bools";
    case FieldKind::IntArray: return "an array of integers";
    case FieldKind::FloatArray: return "an array of numbers";
    case FieldKind::StringArray: return "an array of texts";
    case FieldKind::Vec3Array: return "an array of 3-vectors";
    case FieldKind::ColorArray: return "an array of colours";
    case FieldKind::ObjectRef: return "an object reference {\"ref\": \"Path/To/Object\"}";
    case FieldKind::ComponentRef: return "a component reference {\"ref\": \"Path/To/Object\"}";
    case FieldKind::AudioClip: return "an audio asset {\"asset\": \"sounds/x.wav\"}";
    case FieldKind::Sprite: return "an image asset {\"asset\": \"images/x.png\"}";
    case FieldKind::SpriteArray: return "an array of image assets";
    case FieldKind::Calls: return "an array of calls {\"target\": {\"ref\": ...}, \"op\": ...}";
  }
  return "a value";
}

const char* argKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "no argument";
    case ArgKind::Bool: return "a bool";
    case ArgKind::Int: return "an integer";
    case ArgKind::Float: return "a number";
    case ArgKind::String: return "a text";
    case ArgKind::Color: return "a colour";
    case ArgKind::Vec3: return "a 3-vector";
  }
  return "a value";
}

// The variant's index picks the phrase, so the array must keep the order of Value's alternatives
// and grow with them.
const char* valueKindName(const Value& v) {
  static const char* names[] = {"nothing", "a bool", "an integer", "a number", "a text", "a colour", "a 3-vector"};
  return names[v.index()];
}

// The match is exact, with no conversion: an int 3 does not match ArgKind::Float.
bool valueMatches(ArgKind k, const Value& v) {
  switch (k) {
    case ArgKind::None: return std::holds_alternative<std::monostate>(v);
    case ArgKind::Bool: return std::holds_alternative<bool>(v);
    case ArgKind::Int: return std::holds_alternative<int>(v);
    case ArgKind::Float: return std::holds_alternative<float>(v);
    case ArgKind::String: return std::holds_alternative<std::string>(v);
    case ArgKind::Color: return std::holds_alternative<Color>(v);
    case ArgKind::Vec3: return std::holds_alternative<Vec3>(v);
  }
  return false;
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (n == f.name) return &f;
  return nullptr;
}
const OpInfo* TypeInfo::op(std::string_view n) const {
  for (auto& o : ops)
    if (n == o.name) return &o;
  return nullptr;
}
const RoutineInfo* TypeInfo::routine(std::string_view n) const {
  for (auto& r : routines)
    if (n == r.name) return &r;
  return nullptr;
}

TypeInfo& TypeRegistry::put(std::unique_ptr<TypeInfo> info) {
  for (auto& t : types_)
    if (t->name == info->name) {
      // The new type takes the old one's place, so names() keeps its order. The old TypeInfo is
      // destroyed here, so pointers to it that find() returned earlier must no longer be used.
      t = std::move(info);
      return *t;
    }
  types_.push_back(std::move(info));
  return *types_.back();
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  for (auto& t : types_)
    if (t->name == name) return t.get();
  return nullptr;
}

std::vector<std::string> TypeRegistry::names() const {
  std::vector<std::string> out;
  for (auto& t : types_) out.push_back(t->name);
  return out;
}

// Labels each reference field with its field name while it is still empty, so a use before
// assignment can say which field was meant. A Ref stores only the label's pointer, so the field
// names must outlive the component.
std::unique_ptr<Component> TypeRegistry::create(const TypeInfo& type) const {
  auto c = type.factory();
  for (const FieldInfo& f : type.fields) {
    if (f.kind == FieldKind::ObjectRef)
      static_cast<Ref<SceneObject>*>(f.address(*c))->setLabel(f.name);
    else if (f.kind == FieldKind::ComponentRef)
      f.assignComponent(f.address(*c), nullptr, f.name);
  }
  return c;
}

// For a scene object labelled target, an empty Ref gives "no scene object is assigned to 'target'"
// and a dead one "the scene object it referred to has been destroyed (target)". A null or empty
// label leaves out the last part.
[[noreturn]] void throwMissingReference(const char* label, const char* typeName, bool dead) {
  std::string what = dead ? "the " : "no ";
  what += typeName;
  if (dead) what += " it referred to has been destroyed";
  if (label && *label) {
    what += dead ? " (" : " is assigned to '";
    what += label;
    what += dead ? ")" : "'";
  }
  throw MissingReference(std::move(what));
}

}  // namespace fc
