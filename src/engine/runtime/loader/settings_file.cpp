// SceneCatalog's reading of settings.json: the scene table, the first scene, the app settings.
#include <filesystem>
#include <new>

#include "engine/runtime/assets.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/loader/json_text.h"
#include "engine/runtime/runtime.h"

namespace fc {

namespace {

using loader::json;

// "scenes": {name: file}, each file a path inside the content folder.
void readSceneTable(const json& v, const std::string& file, const Assets& assets,
                    std::map<std::string, std::string>& declared, std::vector<std::string>& errors) {
  if (!v.is_object() || v.empty()) {
    errors.push_back(file + ": \"scenes\" must be an object of name: file");
    return;
  }
  for (auto& [name, sceneFile] : v.items()) {
    if (!sceneFile.is_string()) {
      errors.push_back(file + ": scenes." + name + ": the file must be a text");
      continue;
    }
    std::string perr;
    if (assets.resolve(sceneFile.get<std::string>(), &perr).empty()) {
      errors.push_back(file + ": scenes." + name + ": " + perr);
      continue;
    }
    declared[name] = sceneFile.get<std::string>();
  }
}

// "settings": {key: text, number or bool}, numbers and bools kept as their JSON text.
void readSettingValues(const json& v, const std::string& file, std::map<std::string, std::string, std::less<>>& values,
                       std::vector<std::string>& errors) {
  if (!v.is_object()) {
    errors.push_back(file + ": \"settings\" must be an object of texts");
    return;
  }
  for (auto& [sk, sv] : v.items()) {
    if (sv.is_string())
      values[sk] = sv.get<std::string>();
    else if (sv.is_number() || sv.is_boolean())
      values[sk] = sv.dump();
    else
      errors.push_back(file + ": settings." + sk + ": must be a text, number or bool");
  }
}

}  // namespace

bool SceneCatalog::loadSettings(const std::string& dir, std::vector<std::string>& errors) {
  const std::string file = (std::filesystem::path(dir) / "settings.json").string();
  std::string text, why;
  try {
    if (openContentFile(dir, "settings.json", kMaxSceneFileBytes, &text, &why).empty()) {
      errors.push_back(file + ": cannot read the settings file (" + why + ")");
      return false;
    }
    return loadSettingsText(text, file, errors);
  } catch (const std::bad_alloc&) {
    errors.push_back(file + ": not enough memory to read it");
  } catch (const std::exception& e) {
    errors.push_back(file + ": cannot read it (" + e.what() + ")");
  }
  return false;
}

// Nothing of the file is taken unless all of it is right.
bool SceneCatalog::loadSettingsText(const std::string& text, const std::string& file,
                                    std::vector<std::string>& errors) {
  const std::size_t before = errors.size();
  settingsFile_ = file;
  json doc;
  std::string err;
  if (!loader::parseDoc(settingsFile_, text, doc, err)) {
    errors.push_back(err);
    return false;
  }
  if (!doc.is_object()) {
    errors.push_back(settingsFile_ + ": must be a JSON object");
    return false;
  }
  std::map<std::string, std::string> declared;
  std::map<std::string, std::string, std::less<>> values;
  std::string first;
  for (auto& [k, v] : doc.items()) {
    if (k == "scenes") {
      readSceneTable(v, settingsFile_, rt_.assets(), declared, errors);
    } else if (k == "firstScene") {
      if (!v.is_string())
        errors.push_back(settingsFile_ + ": \"firstScene\" must be a scene name");
      else
        first = v.get<std::string>();
    } else if (k == "settings") {
      readSettingValues(v, settingsFile_, values, errors);
    } else if (k != "comment") {
      errors.push_back(settingsFile_ + ": unknown key '" + k + "' (expected firstScene, scenes, settings)");
    }
  }
  if (!doc.contains("scenes")) errors.push_back(settingsFile_ + ": \"scenes\" is missing");
  if (first.empty() && !declared.empty()) first = declared.begin()->first;
  if (!first.empty() && !declared.count(first))
    errors.push_back(settingsFile_ + ": firstScene '" + first + "' is not one of the declared scenes");
  if (errors.size() != before) return false;
  for (auto& [name, f] : declared) declare(name, f);
  for (auto& [k, v] : values) values_[k] = v;
  first_ = first;
  return true;
}

}  // namespace fc
