#include "engine/audio/clip.h"
#include "engine/runtime/assets.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/loader/json_text.h"
#include "engine/runtime/loader/scene_builder.h"
#include "engine/runtime/loader/values.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/suggest.h"

namespace fc::loader {

// Reads every field `p.data` names into its component.
void SceneBuilder::applyFields(const Pending& p) {
  const TypeInfo& type = p.component->type();
  for (auto& [k, v] : p.data->items()) {
    if (k == "type" || k == "comment") continue;
    const FieldInfo* f = type.field(k);
    at_ = &v;
    if (!f) {
      std::string known;
      std::vector<std::string> names;
      for (auto& fi : type.fields) {
        known += (known.empty() ? "" : ", ") + std::string(fi.name);
        names.emplace_back(fi.name);
      }
      fail(p.where, "unknown field '" + k + "'" + didYouMean(k, names) +
                        (known.empty() ? " (it has no fields)" : " (fields: " + known + ")"));
      continue;
    }
    applyField(*p.component, *f, v, p.where + ", field '" + k + "'");
  }
}

// An array whose elements `read` converts; the first wrong element ends it.
template <class T, class Read>
void SceneBuilder::readArray(const json& v, void* addr, const std::string& where, FieldKind kind, Read read) {
  if (!v.is_array()) {
    fail(where, std::string("expected ") + fieldKindName(kind) + ", got " + excerpt(v));
    return;
  }
  if (v.size() > kMaxArrayLength) {
    fail(where, "array of " + std::to_string(v.size()) + " elements is longer than " + std::to_string(kMaxArrayLength));
    return;
  }
  auto& out = *static_cast<std::vector<T>*>(addr);
  out.clear();
  for (std::size_t i = 0; i < v.size(); ++i) {
    T item{};
    if (!read(v[i], item)) {
      fail(where + "[" + std::to_string(i) + "]", std::string("wrong element in ") + fieldKindName(kind));
      return;
    }
    out.push_back(item);
  }
}

void SceneBuilder::applyField(Component& comp, const FieldInfo& f, const json& v, const std::string& where) {
  void* addr = f.address(comp);
  switch (f.kind) {
    case FieldKind::Bool:
      if (!v.is_boolean()) return wrongValue(f, v, where);
      *static_cast<bool*>(addr) = v.get<bool>();
      return;
    case FieldKind::Int:
      if (!toInt(v, *static_cast<int*>(addr))) return wrongValue(f, v, where);
      return;
    case FieldKind::Float:
      return applyFloat(comp, f, v, addr, where);
    case FieldKind::String:
      return applyString(f, v, addr, where);
    case FieldKind::Vec2:
      if (!readVec2(v, *static_cast<Vec2*>(addr))) wrongValue(f, v, where);
      return;
    case FieldKind::Vec3:
      if (fieldCap(comp.typeName(), f.name) && !scaleMisfit(v).empty())
        return fail(where, excerpt(v) + scaleMisfit(v) + " (" + f.name + ")");
      if (!readVec3(v, *static_cast<Vec3*>(addr))) wrongValue(f, v, where);
      return;
    case FieldKind::Color:
      if (!readColor(v, *static_cast<Color*>(addr))) wrongValue(f, v, where);
      return;
    case FieldKind::BoolArray:
      return readArray<bool>(v, addr, where, f.kind, [](const json& e, bool& o) {
        if (!e.is_boolean()) return false;
        o = e.get<bool>();
        return true;
      });
    case FieldKind::IntArray:
      return readArray<int>(v, addr, where, f.kind, [](const json& e, int& o) { return toInt(e, o); });
    case FieldKind::FloatArray:
      return readArray<float>(v, addr, where, f.kind, [](const json& e, float& o) { return toFloat(e, o); });
    case FieldKind::StringArray:
      return readArray<std::string>(v, addr, where, f.kind,
                                    [this](const json& e, std::string& o) { return readText(e, o); });
    case FieldKind::Vec3Array:
      return readArray<Vec3>(v, addr, where, f.kind, [](const json& e, Vec3& o) { return readVec3(e, o); });
    case FieldKind::ColorArray:
      return readArray<Color>(v, addr, where, f.kind, [](const json& e, Color& o) { return readColor(e, o); });
    case FieldKind::ObjectRef:
      return applyObjectRef(f, v, addr, where);
    case FieldKind::ComponentRef:
      return applyComponentRef(f, v, addr, where);
    case FieldKind::AudioClip:
    case FieldKind::Sprite:
      return applyAsset(f, v, addr, where);
    case FieldKind::SpriteArray:
      return applySpriteArray(f, v, addr, where);
    case FieldKind::Calls:
      return readCalls(v, addr, where);
  }
}

void SceneBuilder::wrongValue(const FieldInfo& f, const json& v, const std::string& where) {
  // A number's hint says why it does not fit a number field; other fields just want another kind.
  const bool numeric = f.kind == FieldKind::Int || f.kind == FieldKind::Float;
  fail(where, std::string("expected ") + fieldKindName(f.kind) + ", got " + excerpt(v) +
                  (numeric ? numberMisfit(v, f.kind == FieldKind::Int) : std::string()));
}

// A text of at most kMaxTextLength bytes, counted toward the scene's cap on text bytes.
bool SceneBuilder::readText(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  const auto& t = v.get_ref<const std::string&>();
  if (t.size() > kMaxTextLength) return false;
  textBytes_ += t.size();
  out = t;
  return true;
}

void SceneBuilder::applyFloat(const Component& comp, const FieldInfo& f, const json& v, void* addr,
                              const std::string& where) {
  float x = 0;
  if (!toFloat(v, x)) return wrongValue(f, v, where);
  if (const FieldCap* cap = fieldCap(comp.typeName(), f.name); cap && !(x >= cap->min && x <= cap->max))
    return fail(where, excerpt(v) + " is outside " + std::to_string(static_cast<int>(cap->min)) + " to " +
                           std::to_string(static_cast<int>(cap->max)) + ", the cap of " + f.name);
  *static_cast<float*>(addr) = x;
}

void SceneBuilder::applyString(const FieldInfo& f, const json& v, void* addr, const std::string& where) {
  if (v.is_string() && v.get_ref<const std::string&>().size() > kMaxTextLength)
    return fail(where, "a text of " + std::to_string(v.get_ref<const std::string&>().size()) +
                           " bytes is longer than the cap of " + std::to_string(kMaxTextLength));
  if (!readText(v, *static_cast<std::string*>(addr))) return wrongValue(f, v, where);
}

void SceneBuilder::applyObjectRef(const FieldInfo& f, const json& v, void* addr, const std::string& where) {
  bool isNull;
  SceneObject* o = resolveObject(v, where, &isNull);
  if (o) *static_cast<Ref<SceneObject>*>(addr) = Ref<SceneObject>(o, f.name);
}

// {"ref": "A/B"} with an optional "component": the first component of the object that the
// field takes (of the named type, when one is named).
void SceneBuilder::applyComponentRef(const FieldInfo& f, const json& v, void* addr, const std::string& where) {
  bool isNull;
  SceneObject* o = resolveObject(v, where, &isNull);
  if (!o) return;
  std::string want = f.componentType;
  if (v.contains("component")) {
    if (!v["component"].is_string()) return fail(where, "\"component\" must be a type name");
    want = v["component"].get<std::string>();
  }
  for (auto& c : o->components())
    if ((c->typeName() == want || want == f.componentType) && f.assignComponent(addr, c.get(), f.name)) return;
  fail(where, "object '" + o->path() + "' has no " + want + " component");
}

// {"asset": "path"} for a sound or a picture, or null for none.
void SceneBuilder::applyAsset(const FieldInfo& f, const json& v, void* addr, const std::string& where) {
  if (v.is_null()) return;
  if (!v.is_object() || !v.contains("asset") || !v["asset"].is_string() || v.size() != 1)
    return wrongValue(f, v, where);
  std::string err;
  const std::string path = v["asset"].get<std::string>();
  if (f.kind == FieldKind::AudioClip) {
    auto clip = rt_.assets().clip(path, &err);
    if (!clip) return fail(where, err);
    *static_cast<std::shared_ptr<const audio::AudioClip>*>(addr) = clip;
  } else {
    auto img = rt_.assets().image(path, &err);
    if (!img) return fail(where, err);
    *static_cast<std::shared_ptr<const ImageAsset>*>(addr) = img;
  }
}

void SceneBuilder::applySpriteArray(const FieldInfo& f, const json& v, void* addr, const std::string& where) {
  if (!v.is_array()) return wrongValue(f, v, where);
  if (v.size() > kMaxArrayLength) return fail(where, "too many images");
  auto& out = *static_cast<std::vector<std::shared_ptr<const ImageAsset>>*>(addr);
  out.clear();
  for (std::size_t i = 0; i < v.size(); ++i) {
    const json& e = v[i];
    if (!e.is_object() || !e.contains("asset") || !e["asset"].is_string()) return wrongValue(f, v, where);
    std::string err;
    auto img = rt_.assets().image(e["asset"].get<std::string>(), &err);
    if (!img) return fail(where + "[" + std::to_string(i) + "]", err);
    out.push_back(img);
  }
}

}  // namespace fc::loader
