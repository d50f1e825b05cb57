// The scene table: scenes declared from files or texts, each file read and parsed once (until
// clearCache) and built afresh by loader::SceneBuilder. settings.json is read in
// loader/settings_file.cpp.
#include "engine/runtime/catalog.h"

#include <new>

#include "engine/runtime/assets.h"
#include "engine/runtime/loader/json_text.h"
#include "engine/runtime/loader/scene_builder.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/suggest.h"
#include "engine/scene/scene.h"

namespace fc {

struct SceneCatalog::Entry {
  std::string file;       // shown in errors
  std::string text;       // scenes declared from text; for files, the text once parsed
  bool fromText = false;
  bool parsed = false;
  loader::json doc;
  std::string parseError;
};

SceneCatalog::SceneCatalog(Runtime& rt) : rt_(rt) {}
SceneCatalog::~SceneCatalog() = default;

void SceneCatalog::declare(std::string name, std::string file) {
  auto e = std::make_unique<Entry>();
  e->file = std::move(file);
  scenes_[std::move(name)] = std::move(e);
}

void SceneCatalog::declareText(std::string name, std::string text, std::string file) {
  auto e = std::make_unique<Entry>();
  e->file = file.empty() ? name + ".json" : std::move(file);
  e->text = std::move(text);
  e->fromText = true;
  if (first_.empty()) first_ = name;
  scenes_[std::move(name)] = std::move(e);
}

bool SceneCatalog::has(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

std::vector<std::string> SceneCatalog::names() const {
  std::vector<std::string> out;
  for (auto& [n, _] : scenes_) out.push_back(n);
  return out;
}

std::string SceneCatalog::value(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string(fallback) : it->second;
}

void SceneCatalog::clearCache() {
  for (auto& [_, e] : scenes_) {
    e->parsed = false;
    e->doc = nullptr;
    if (!e->fromText) e->text.clear();
  }
}

std::unique_ptr<Scene> SceneCatalog::build(std::string_view name, std::vector<std::string>& errors,
                                           std::vector<std::string>* findings) {
  auto it = scenes_.find(name);
  if (it == scenes_.end()) {
    std::string known;
    for (auto& [n, _] : scenes_) known += (known.empty() ? "" : ", ") + n;
    errors.push_back("scene '" + std::string(name) + "' is not declared in " +
                     (settingsFile_.empty() ? std::string("the settings") : settingsFile_) +
                     " (declared: " + (known.empty() ? "none" : known) + ")" + didYouMean(name, names()));
    return nullptr;
  }
  Entry& e = *it->second;
  // Nothing a decoder or an allocation throws leaves here: the scene is refused whole.
  const std::size_t before = errors.size();
  try {
    if (!e.parsed && !parse(e, errors)) return nullptr;
    loader::SceneBuilder b(rt_, e.file, e.text, errors, findings);
    return b.build(std::string(name), e.doc);
  } catch (const std::bad_alloc&) {
    errors.resize(before);
    errors.push_back(e.file + ": not enough memory to build the scene");
  } catch (const std::exception& ex) {
    errors.push_back(e.file + ": cannot build the scene (" + std::string(ex.what()).substr(0, 200) + ")");
  }
  return nullptr;
}

bool SceneCatalog::parse(Entry& e, std::vector<std::string>& errors) {
  std::string text;
  if (e.fromText) {
    text = e.text;
  } else {
    std::string why;
    if (openContentFile(rt_.assets().contentDir(), e.file, kMaxSceneFileBytes, &text, &why).empty()) {
      errors.push_back(e.file + ": cannot read the scene file (" + why + ")");
      return false;
    }
  }
  if (text.size() > kMaxSceneFileBytes) {
    errors.push_back(e.file + ": is " + std::to_string(text.size()) + " bytes, more than the cap of " +
                     std::to_string(kMaxSceneFileBytes >> 20) + " MiB");
    return false;
  }
  e.parseError.clear();
  if (!loader::parseDoc(e.file, text, e.doc, e.parseError)) {
    errors.push_back(e.parseError);
    return false;
  }
  e.parsed = true;
  if (!e.fromText) e.text = std::move(text);  // kept for the places of build errors
  return true;
}

}  // namespace fc
