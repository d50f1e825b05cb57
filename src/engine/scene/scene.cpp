/*
 * Builds a scene's object tree, searches it and takes it down. The scene owns the objects and each
 * object owns its components; the parent, child, root and behaviour lists are plain pointers into
 * that storage. New objects and components take their handles from the run's table as they join,
 * which is what lets a Ref see them as alive.
 */
#include "engine/scene/scene.h"

#include "engine/scene/types.h"

namespace fc {

Scene::~Scene() {
  // Components go before objects so a component's destructor may still read its object.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) (*it)->components_.clear();
}

SceneObject& Scene::createObject(std::string name, SceneObject* parent, bool active) {
  auto obj = std::make_unique<SceneObject>();
  obj->name_ = std::move(name);
  obj->activeSelf_ = active;
  obj->scene_ = this;
  obj->parent_ = parent;
  obj->enter(handles_);
  SceneObject& ref = *obj;
  if (parent)
    parent->children_.push_back(&ref);
  else
    roots_.push_back(&ref);
  objects_.push_back(std::move(obj));
  return ref;
}

Component& Scene::addComponent(SceneObject& obj, const TypeInfo& type, std::unique_ptr<Component> c,
                               Runtime& rt) {
  c->object_ = &obj;
  c->runtime_ = &rt;
  c->type_ = &type;
  // Must come before attached(): a Ref copies the handle when it is made, so a Ref to this
  // component made earlier would stay empty.
  c->enter(handles_);
  Component& ref = *c;
  obj.components_.push_back(std::move(c));
  if (auto* b = dynamic_cast<Behaviour*>(&ref)) behaviours_.push_back(b);
  // Last, so the hook finds the object, runtime and type set and the component already in its
  // object's list.
  ref.attached();
  return ref;
}

// There is no backtracking: for "A/B" with two roots named A, only the first is searched for B. An
// empty path gives nullptr, and "A/" gives A.
SceneObject* Scene::find(std::string_view path) const {
  std::span<SceneObject* const> level = roots_;
  SceneObject* found = nullptr;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    found = nullptr;
    for (auto* o : level)
      if (o->name() == part) {
        found = o;
        break;
      }
    if (!found) return nullptr;
    level = found->children();
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return found;
}

SceneObject* Scene::findByName(std::string_view name) const {
  SceneObject* hit = nullptr;
  std::function<bool(SceneObject&)> visit = [&](SceneObject& o) {
    if (o.name() == name) {
      hit = &o;
      return true;
    }
    for (auto* c : o.children())
      if (visit(*c)) return true;
    return false;
  };
  for (auto* r : roots_)
    if (visit(*r)) break;
  return hit;
}

// The children are read after fn(o), so those fn adds to o are visited too. Adding to an ancestor
// or to the roots during the walk would invalidate the range being iterated.
void Scene::walk(SceneObject& o, const std::function<void(SceneObject&)>& fn) const {
  fn(o);
  for (auto* c : o.children()) walk(*c, fn);
}

void Scene::forEachObject(const std::function<void(SceneObject&)>& fn) const {
  for (auto* r : roots_) walk(*r, fn);
}

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

void SceneObject::setActive(bool on) { activeSelf_ = on; }

std::string SceneObject::path() const {
  std::string p = name_;
  for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

SceneObject* SceneObject::child(std::string_view n) const {
  for (auto* c : children_)
    if (c->name() == n) return c;
  return nullptr;
}

std::string_view Component::typeName() const { return type_ ? std::string_view(type_->name) : "Component"; }

}  // namespace fc
