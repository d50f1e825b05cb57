#include "engine/runtime/loader/scene_builder.h"

#include "engine/runtime/catalog.h"
#include "engine/runtime/json_position.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/suggest.h"
#include "engine/scene/scene.h"
#include "engine/ui/components.h"

namespace fc::loader {

std::unique_ptr<Scene> SceneBuilder::build(const std::string& name, const json& doc) {
  auto scene = std::make_unique<Scene>(name, rt_.handleTable());
  scene_ = scene.get();
  doc_ = &doc;
  at_ = &doc;
  if (!doc.is_object()) {
    fail("", "a scene file must be a JSON object with \"objects\"");
    return nullptr;
  }
  for (auto& [k, v] : doc.items())
    if (k != "objects" && k != "name" && k != "comment") {
      at_ = &v;
      fail("", "unknown key '" + k + "' (expected \"objects\")" + didYouMean(k, {"objects", "name", "comment"}));
    }
  at_ = &doc;
  auto it = doc.find("objects");
  if (it == doc.end() || !it->is_array()) {
    fail("", "\"objects\" must be an array of objects");
    return nullptr;
  }
  for (std::size_t i = 0; i < it->size(); ++i) buildObject((*it)[i], nullptr, "objects[" + std::to_string(i) + "]", 1);
  for (auto& p : pending_) applyFields(p);
  for (auto& p : pending_) checkRequires(p);
  checkSceneCaps();
  if (errors_.size() != startErrors_) return nullptr;
  return scene;
}

// The caps on the texts of the whole scene, once every field is read.
void SceneBuilder::checkSceneCaps() {
  double area = 0;
  for (auto& p : pending_)
    if (p.component->typeName() == Text::kTypeName) {
      const auto& t = *static_cast<const Text*>(p.component);
      area += static_cast<double>(t.text.size()) * t.fontSize * t.fontSize;
    }
  at_ = nullptr;  // these concern the whole scene
  if (area > kMaxSceneTextArea)
    fail("", "the texts of the scene are too big to draw: characters times font size squared add up to " +
                 std::to_string(static_cast<long long>(area)) + ", more than the cap of " +
                 std::to_string(static_cast<long long>(kMaxSceneTextArea)));
  if (textBytes_ > kMaxSceneTextBytes)
    fail("", "the texts of the scene add up to " + std::to_string(textBytes_) + " bytes, more than the cap of " +
                 std::to_string(kMaxSceneTextBytes));
}

void SceneBuilder::fail(const std::string& where, const std::string& message) {
  errors_.push_back(file_ + place() + (where.empty() ? "" : ": " + where) + ": " + message);
}

void SceneBuilder::finding(const std::string& where, const std::string& message) {
  if (findings_) findings_->push_back(file_ + place() + ": " + where + ": " + message);
}

// ":LINE:COLUMN" of the value being read (at_), or "" when unknown.
std::string SceneBuilder::place() {
  if (!at_ || !doc_ || text_.empty() || ++placed_ > kMaxPlacedErrors) return {};
  std::vector<std::string> path;
  if (!pathTo(at_, path)) return {};
  const TextPosition p = findJsonValue(text_, path);
  if (p.line == 0) return {};
  return ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
}

// The keys and indices from the document's root to `target`, found without recursion.
bool SceneBuilder::pathTo(const json* target, std::vector<std::string>& path) const {
  struct Step {
    const json* node;
    std::size_t depth;
    std::string key;
  };
  std::vector<Step> todo{{doc_, 0, {}}};
  std::vector<std::string> trail;
  while (!todo.empty()) {
    Step st = std::move(todo.back());
    todo.pop_back();
    trail.resize(st.depth);
    if (st.depth > 0) trail.back() = std::move(st.key);
    if (st.node == target) {
      path = trail;
      return true;
    }
    trail.resize(st.depth + 1);
    if (st.node->is_object()) {
      for (auto it = st.node->begin(); it != st.node->end(); ++it) todo.push_back({&*it, st.depth + 1, it.key()});
    } else if (st.node->is_array()) {
      for (std::size_t i = 0; i < st.node->size(); ++i) todo.push_back({&(*st.node)[i], st.depth + 1, std::to_string(i)});
    }
  }
  return false;
}

}  // namespace fc::loader
