#pragma once
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/scene/ref.h"
#include "engine/scene/rect_transform.h"

namespace fc {

class Scene;

// A node of a scene: a name, an own active flag, a parent, children, a rect transform and
// components. Owned by its scene; others hold Ref<SceneObject>.
// Lifetime: scene(), parent() and child() reach objects that live as long as the scene.
class SceneObject : public EngineObject {
 public:
  static constexpr const char* kTypeName = "scene object";

  const std::string& name() const { return name_; }
  Scene& scene() const { return *scene_; }
  SceneObject* parent() const { return parent_; }
  // Lifetime: children() and components() hold until a child or component joins this object.
  std::span<SceneObject* const> children() const { return children_; }
  std::span<const std::unique_ptr<Component>> components() const { return components_; }

  // The object's own switch, whatever its parents say.
  bool activeSelf() const { return activeSelf_; }
  // On when this object and every ancestor are on.
  bool activeInHierarchy() const;
  // Switching an object that is already in that state changes nothing. Behaviours of
  // objects that become active in their hierarchy start in the next frame.
  void setActive(bool on);

  RectTransform& transform() { return transform_; }
  const RectTransform& transform() const { return transform_; }

  template <class T>
  Ref<T> getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return Ref<T>(t, T::kTypeName);
    return Ref<T>(nullptr, T::kTypeName);
  }

  // "Parent/Child/Name" from the scene root.
  std::string path() const;
  // A direct child by name (the first one), or nullptr.
  SceneObject* child(std::string_view name) const;

 private:
  friend class Scene;
  friend class SceneBuilder;
  std::string name_;
  bool activeSelf_ = true;
  Scene* scene_ = nullptr;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  RectTransform transform_;
};

template <class T>
Ref<T> Component::getComponent() const {
  return object_->getComponent<T>();
}

}  // namespace fc
