#include "engine/runtime/catalog.h"
#include "engine/runtime/loader/json_text.h"
#include "engine/runtime/loader/scene_builder.h"
#include "engine/runtime/loader/values.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/suggest.h"
#include "engine/scene/scene.h"

namespace fc::loader {

// Creates the object `j` describes under `parent`, its components (fields read later) and
// its children; errors name the object by `where` until it has a path.
void SceneBuilder::buildObject(const json& j, SceneObject* parent, const std::string& where, int depth) {
  at_ = &j;
  if (!admitObject(j, where, depth)) return;
  std::string name;
  if (!readObjectName(j, where, name)) return;
  const bool active = readActive(j, where);
  SceneObject& obj = scene_->createObject(name, parent, active);
  const std::string path = obj.path();
  const std::string here = "object '" + path + "'";
  // Siblings of one name: fine until a reference needs them apart (checked on lookup).
  auto& siblings = siblingNames_[parent];
  if (!siblings.insert(name).second) duplicated_.insert(path);

  checkObjectKeys(j, here);
  at_ = &j;
  if (auto r = j.find("rect"); r != j.end()) readRect(*r, obj, here);
  if (auto cs = j.find("components"); cs != j.end()) readComponents(*cs, obj, here);
  if (auto ch = j.find("children"); ch != j.end()) readChildren(*ch, obj, here, depth);
}

// The depth and count caps, and the shape of an object.
bool SceneBuilder::admitObject(const json& j, const std::string& where, int depth) {
  if (depth > kMaxSceneDepth) {
    fail(where, "objects nest deeper than " + std::to_string(kMaxSceneDepth) + " levels");
    return false;
  }
  if (++objectCount_ > kMaxSceneObjects) {
    if (objectCount_ == kMaxSceneObjects + 1)
      fail(where, "more than " + std::to_string(kMaxSceneObjects) + " objects, the cap of a scene");
    return false;
  }
  if (!j.is_object()) {
    fail(where, "an object must be a JSON object with \"name\"");
    return false;
  }
  return true;
}

bool SceneBuilder::readObjectName(const json& j, const std::string& where, std::string& name) {
  auto nameIt = j.find("name");
  if (nameIt == j.end() || !nameIt->is_string() || nameIt->get<std::string>().empty()) {
    fail(where, "an object needs a non-empty \"name\" text");
    return false;
  }
  name = nameIt->get<std::string>();
  if (name.find('/') != std::string::npos) {
    fail(where, "object name '" + name + "' must not contain '/'");
    return false;
  }
  return true;
}

// "active", true when absent or wrong.
bool SceneBuilder::readActive(const json& j, const std::string& where) {
  auto a = j.find("active");
  if (a == j.end()) return true;
  if (a->is_boolean()) return a->get<bool>();
  fail(where, "\"active\" must be true or false");
  return true;
}

void SceneBuilder::checkObjectKeys(const json& j, const std::string& here) {
  for (auto& [k, v] : j.items())
    if (k != "name" && k != "active" && k != "rect" && k != "components" && k != "children" && k != "comment") {
      at_ = &v;
      fail(here, "unknown key '" + k + "' (expected name, active, rect, components, children)" +
                     didYouMean(k, {"name", "active", "rect", "components", "children", "comment"}));
    }
}

void SceneBuilder::readRect(const json& r, SceneObject& obj, const std::string& here) {
  if (!r.is_object()) {
    fail(here, "\"rect\" must be an object");
    return;
  }
  RectTransform& t = obj.transform();
  // "stretch" sets anchors and size first, so keys beside it refine it whatever their order.
  if (auto st = r.find("stretch"); st != r.end() && st->is_boolean() && st->get<bool>()) {
    t.anchorMin = {0, 0};
    t.anchorMax = {1, 1};
    t.sizeDelta = {0, 0};
  }
  for (auto& [k, v] : r.items()) {
    bool ok = true;
    if (k == "anchorMin") ok = readVec2(v, t.anchorMin);
    else if (k == "anchorMax") ok = readVec2(v, t.anchorMax);
    else if (k == "pivot") ok = readVec2(v, t.pivot);
    else if (k == "pos") ok = readVec2(v, t.anchoredPosition);
    else if (k == "size") ok = readVec2(v, t.sizeDelta);
    else if (k == "scale") {
      if (const std::string misfit = scaleMisfit(v); !misfit.empty()) {
        fail(here, "rect.scale: " + excerpt(v) + misfit);
        continue;
      }
      ok = readVec3(v, t.localScale);
    }
    else if (k == "rotation") ok = readVec3(v, t.localEulerAngles);
    else if (k == "stretch") {
      ok = v.is_boolean();
    } else {
      fail(here, "rect: unknown key '" + k + "' (expected anchorMin, anchorMax, pivot, pos, size, scale, rotation, stretch)");
      continue;
    }
    if (!ok) fail(here, "rect." + k + ": wrong value " + excerpt(v));
  }
}

void SceneBuilder::readComponents(const json& cs, SceneObject& obj, const std::string& here) {
  if (!cs.is_array()) {
    fail(here, "\"components\" must be an array");
    return;
  }
  for (std::size_t i = 0; i < cs.size(); ++i) addComponent(cs[i], obj, here, i);
}

// Adds the component `c` (components[index] of the object `here`) with its fields unread.
void SceneBuilder::addComponent(const json& c, SceneObject& obj, const std::string& here, std::size_t index) {
  at_ = &c;
  const std::string cw = here + ", components[" + std::to_string(index) + "]";
  if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
    fail(cw, "a component must be an object with a \"type\" text");
    return;
  }
  const std::string type = c["type"].get<std::string>();
  const TypeInfo* info = rt_.types().find(type);
  if (!info) {
    at_ = &c["type"];
    fail(cw, "unknown component type '" + type + "'" + didYouMean(type, rt_.types().names()));
    return;
  }
  if (type == "Text" && ++textCount_ > kMaxSceneTexts) {
    if (textCount_ == kMaxSceneTexts + 1)
      fail(cw, "more than " + std::to_string(kMaxSceneTexts) + " Text components, the cap of a scene");
    return;
  }
  Component& comp = scene_->addComponent(obj, *info, rt_.types().create(*info), rt_);
  pending_.push_back({&comp, &c, here + ", component " + type});
}

void SceneBuilder::readChildren(const json& ch, SceneObject& obj, const std::string& here, int depth) {
  at_ = &ch;
  if (!ch.is_array()) {
    fail(here, "\"children\" must be an array");
    return;
  }
  for (std::size_t i = 0; i < ch.size(); ++i)
    buildObject(ch[i], &obj, here + ", children[" + std::to_string(i) + "]", depth + 1);
}

void SceneBuilder::checkRequires(const Pending& p) {
  at_ = p.data;
  for (auto& req : p.component->type().requiredTypes) {
    bool found = false;
    for (auto& c : p.component->object().components())
      if (c->typeName() == req) found = true;
    if (!found) fail(p.where, p.component->type().name + " needs a " + req + " on the same object");
  }
}

}  // namespace fc::loader
