#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/routine.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/value.h"

namespace fc {

namespace audio {
class AudioClip;
}
class ImageAsset;
struct PersistentCall;

enum class FieldKind {
  Bool, Int, Float, String, Vec2, Vec3, Color,
  BoolArray, IntArray, FloatArray, StringArray, Vec3Array, ColorArray,
  ObjectRef, ComponentRef, AudioClip, Sprite, SpriteArray, Calls,
};
const char* fieldKindName(FieldKind k);

enum class ArgKind { None, Bool, Int, Float, String, Color, Vec3 };
const char* argKindName(ArgKind k);
bool valueMatches(ArgKind k, const Value& v);

struct FieldInfo {
  const char* name;
  FieldKind kind;
  std::function<void*(Component&)> address;
  // ComponentRef only: the wanted type's scene name, and a checked assignment (a null
  // target empties the field and keeps the label).
  const char* componentType = nullptr;
  std::function<bool(void* field, Component* target, const char* label)> assignComponent;
};

struct OpInfo {
  const char* name;
  ArgKind arg;
  std::function<void(Component&, const Value&)> call;
  bool namesScene = false;  // its text argument is a scene name (checked against the table)
};

struct RoutineInfo {
  const char* name;
  ArgKind arg;
  std::function<Routine(Component&, const Value&)> start;
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> factory;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  std::vector<RoutineInfo> routines;
  std::vector<std::string> requiredTypes;  // component types that must be on the same object
  bool isBehaviour = false;

  // Lifetime: what these return lives as long as the registry that holds this type.
  const FieldInfo* field(std::string_view n) const;
  const OpInfo* op(std::string_view n) const;
  const RoutineInfo* routine(std::string_view n) const;
};

namespace detail {
template <class M> struct FieldTraits;
template <> struct FieldTraits<bool> { static constexpr FieldKind kind = FieldKind::Bool; };
template <> struct FieldTraits<int> { static constexpr FieldKind kind = FieldKind::Int; };
template <> struct FieldTraits<float> { static constexpr FieldKind kind = FieldKind::Float; };
template <> struct FieldTraits<std::string> { static constexpr FieldKind kind = FieldKind::String; };
template <> struct FieldTraits<Vec2> { static constexpr FieldKind kind = FieldKind::Vec2; };
template <> struct FieldTraits<Vec3> { static constexpr FieldKind kind = FieldKind::Vec3; };
template <> struct FieldTraits<Color> { static constexpr FieldKind kind = FieldKind::Color; };
template <> struct FieldTraits<std::vector<bool>> { static constexpr FieldKind kind = FieldKind::BoolArray; };
template <> struct FieldTraits<std::vector<int>> { static constexpr FieldKind kind = FieldKind::IntArray; };
template <> struct FieldTraits<std::vector<float>> { static constexpr FieldKind kind = FieldKind::FloatArray; };
template <> struct FieldTraits<std::vector<std::string>> { static constexpr FieldKind kind = FieldKind::StringArray; };
template <> struct FieldTraits<std::vector<Vec3>> { static constexpr FieldKind kind = FieldKind::Vec3Array; };
template <> struct FieldTraits<std::vector<Color>> { static constexpr FieldKind kind = FieldKind::ColorArray; };
template <> struct FieldTraits<Ref<SceneObject>> { static constexpr FieldKind kind = FieldKind::ObjectRef; };
template <> struct FieldTraits<std::shared_ptr<const audio::AudioClip>> { static constexpr FieldKind kind = FieldKind::AudioClip; };
template <> struct FieldTraits<std::shared_ptr<const ImageAsset>> { static constexpr FieldKind kind = FieldKind::Sprite; };
template <> struct FieldTraits<std::vector<std::shared_ptr<const ImageAsset>>> { static constexpr FieldKind kind = FieldKind::SpriteArray; };
template <> struct FieldTraits<std::vector<PersistentCall>> { static constexpr FieldKind kind = FieldKind::Calls; };

template <class A> struct ArgTraits;
template <> struct ArgTraits<bool> { static constexpr ArgKind kind = ArgKind::Bool; };
template <> struct ArgTraits<int> { static constexpr ArgKind kind = ArgKind::Int; };
template <> struct ArgTraits<float> { static constexpr ArgKind kind = ArgKind::Float; };
template <> struct ArgTraits<std::string> { static constexpr ArgKind kind = ArgKind::String; };
template <> struct ArgTraits<Color> { static constexpr ArgKind kind = ArgKind::Color; };
template <> struct ArgTraits<Vec3> { static constexpr ArgKind kind = ArgKind::Vec3; };
}  // namespace detail

// The declarative description of one component type, written once per class in a static
// `describe(TypeBuilder<T>&)` member (so it may name private members):
//
//   static void describe(TypeBuilder<Timer>& t) {
//     t.field("timer", &Timer::timer).field("CallAnsweredPanel", &Timer::CallAnsweredPanel);
//     t.op("restart", &ShowMSG::restart);
//     t.routine("PulseToColor", &AudioSyncColor::PulseToColor);
//   }
//
// Base-class members can be named too (&Base::x converts to a member of T), so a derived
// type's describe may call a template helper of its base first.
// Lifetime: `info` must outlive the builder; the names of fields, operations and routines
// are kept as pointers, not copied, so they must be literals (or live as long as the registry).
template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class M, class C>
  TypeBuilder& field(const char* name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    FieldInfo f{name, FieldKind::Bool, nullptr, nullptr, nullptr};
    f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
    if constexpr (requires { detail::FieldTraits<M>::kind; }) {
      f.kind = detail::FieldTraits<M>::kind;
    } else {
      // Ref<SomeComponent>
      using Target = std::remove_pointer_t<decltype(std::declval<M>().get())>;
      f.kind = FieldKind::ComponentRef;
      f.componentType = Target::kTypeName;
      f.assignComponent = [](void* field, Component* target, const char* label) {
        if (!target) {  // an empty reference that still names its field
          *static_cast<M*>(field) = M(nullptr, label);
          return true;
        }
        auto* t = dynamic_cast<Target*>(target);
        if (!t) return false;
        *static_cast<M*>(field) = M(t, label);
        return true;
      };
    }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class C>
  TypeBuilder& op(const char* name, void (C::*fn)()) {
    info_.ops.push_back(
        {name, ArgKind::None, [fn](Component& c, const Value&) { (static_cast<T&>(c).*fn)(); }, false});
    return *this;
  }
  template <class C, class A>
  TypeBuilder& op(const char* name, void (C::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    info_.ops.push_back({name, detail::ArgTraits<Arg>::kind,
                         [fn](Component& c, const Value& v) { (static_cast<T&>(c).*fn)(std::get<Arg>(v)); },
                         false});
    return *this;
  }
  // The operation added last takes a scene name: `fakecall check` looks it up in the table.
  TypeBuilder& namesScene() {
    if (!info_.ops.empty()) info_.ops.back().namesScene = true;
    return *this;
  }
  template <class C>
  TypeBuilder& routine(const char* name, Routine (C::*fn)()) {
    info_.routines.push_back({name, ArgKind::None, [fn](Component& c, const Value&) { return (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  template <class C, class A>
  TypeBuilder& routine(const char* name, Routine (C::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    info_.routines.push_back({name, detail::ArgTraits<Arg>::kind, [fn](Component& c, const Value& v) {
                                return (static_cast<T&>(c).*fn)(std::get<Arg>(v));
                              }});
    return *this;
  }
  // The scene may hold this type only on objects that also carry `typeName`.
  TypeBuilder& require(const char* typeName) {
    info_.requiredTypes.emplace_back(typeName);
    return *this;
  }

 private:
  TypeInfo& info_;
};

// Every component type the loader knows, by scene name.
// Lifetime: a TypeInfo from add() or find() lives, at its address, as long as the registry.
class TypeRegistry {
 public:
  template <class T>
  TypeInfo& add() {
    auto info = std::make_unique<TypeInfo>();
    info->name = T::kTypeName;
    info->factory = [] { return std::unique_ptr<Component>(new T()); };
    info->isBehaviour = std::is_base_of_v<Behaviour, T>;
    TypeBuilder<T> builder(*info);
    T::describe(builder);
    return put(std::move(info));
  }
  const TypeInfo* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // Creates a component of a registered type, attached to nothing yet. Its reference
  // fields start empty, labelled with their field names for missing-reference errors.
  std::unique_ptr<Component> create(const TypeInfo& type) const;

 private:
  TypeInfo& put(std::unique_ptr<TypeInfo> info);
  std::vector<std::unique_ptr<TypeInfo>> types_;
};

}  // namespace fc
