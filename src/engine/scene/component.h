#pragma once
#include <string_view>

#include "engine/scene/handle.h"
#include "engine/scene/ref.h"

namespace fc {

class SceneObject;
class Runtime;
struct TypeInfo;

// Anything attached to a scene object. Owned by its object; reached by others through Ref.
class Component : public EngineObject {
 public:
  ~Component() override = default;
  // Runs once when the component joins its object, before the scene's values are applied to
  // its fields: the place to take defaults from the run (runtime() is set here).
  virtual void attached() {}

  // Lifetime: the object owns the component and the runtime outlives both.
  SceneObject& object() const { return *object_; }
  Runtime& runtime() const { return *runtime_; }
  const TypeInfo& type() const { return *type_; }
  std::string_view typeName() const;

  // The first component of type T on the same object, or an empty Ref.
  template <class T>
  Ref<T> getComponent() const;

 private:
  friend class Scene;
  friend class SceneBuilder;
  friend class TypeRegistry;
  SceneObject* object_ = nullptr;
  Runtime* runtime_ = nullptr;
  const TypeInfo* type_ = nullptr;
};

}  // namespace fc
