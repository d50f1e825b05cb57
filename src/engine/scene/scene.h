#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/scene_object.h"

namespace fc {

class Runtime;
struct TypeInfo;

// Owns a tree of objects and their components. Built whole by the loader (or empty, for
// the persistent scene that holds objects that outlive scene switches).
class Scene {
 public:
  // Objects and components of the scene take their handles from `handles` (their run's).
  Scene(std::string name, std::shared_ptr<HandleTable> handles)
      : name_(std::move(name)), handles_(std::move(handles)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  std::span<SceneObject* const> roots() const { return roots_; }
  // Lifetime: objects found here live as long as the scene (until the runtime replaces it);
  // hold one by Ref<SceneObject> to keep it across frames.
  // "A/B/C" from a root; the first match at each level. nullptr when absent.
  SceneObject* find(std::string_view path) const;
  // The first object of that name anywhere, in hierarchy order.
  SceneObject* findByName(std::string_view name) const;
  // Every object, depth first in hierarchy order (parents before children).
  void forEachObject(const std::function<void(SceneObject&)>& fn) const;
  std::size_t objectCount() const { return objects_.size(); }

  // Building (loader and runtime only). Appending while the frame loop walks the scene is
  // safe: the loop walks by index and new behaviours wait for the next frame.
  // Lifetime: the object and the component are the scene's; `type` and `rt` must outlive the scene.
  SceneObject& createObject(std::string name, SceneObject* parent, bool active = true);
  Component& addComponent(SceneObject& obj, const TypeInfo& type, std::unique_ptr<Component> c, Runtime& rt);

  // Behaviours in the order they were added.
  // Lifetime: the span (and roots()) holds until the next createObject or addComponent.
  std::span<Behaviour* const> behaviours() const { return behaviours_; }

 private:
  void walk(SceneObject& o, const std::function<void(SceneObject&)>& fn) const;
  std::string name_;
  std::shared_ptr<HandleTable> handles_;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<SceneObject*> roots_;
  std::vector<Behaviour*> behaviours_;
};

}  // namespace fc
