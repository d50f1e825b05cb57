#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fc {

class Runtime;
class Scene;

// The scenes a content folder declares and the app settings that come with them, read
// from its settings.json:
//   { "firstScene": "menu",
//     "scenes": { "menu": "scenes/menu.json", "call": "scenes/call.json" },
//     "settings": { "storePageUrl": "https://...", ... } }
// Scene names resolve only against this table; a name is never turned into a file path.
// The reading of settings.json is in loader/settings_file.cpp, the building of a scene from
// its document in loader/ (scene_builder.h names the file of each part).
class SceneCatalog {
 public:
  // Lifetime: `rt` must outlive the catalog (the runtime owns it).
  explicit SceneCatalog(Runtime& rt);
  ~SceneCatalog();

  // Reads `dir`/settings.json. On failure appends clear errors and returns false.
  bool loadSettings(const std::string& dir, std::vector<std::string>& errors);
  // The same from text; `file` names it in errors.
  bool loadSettingsText(const std::string& text, const std::string& file, std::vector<std::string>& errors);
  // Declares a scene from a file inside the content folder, or from text (tests, tools);
  // `file` then only names it in errors.
  void declare(std::string name, std::string file);
  void declareText(std::string name, std::string text, std::string file = {});

  bool has(std::string_view name) const;
  std::vector<std::string> names() const;
  const std::string& firstScene() const { return first_; }
  const std::string& settingsFile() const { return settingsFile_; }
  // App settings (texts) from the settings file.
  const std::map<std::string, std::string, std::less<>>& values() const { return values_; }
  std::string value(std::string_view key, std::string_view fallback = {}) const;
  void setValue(std::string key, std::string v) { values_[std::move(key)] = std::move(v); }

  // Builds a fresh copy of the named scene. On any error returns nullptr with every error
  // found appended (each naming the file and the place in it); nothing half-built survives.
  // With `findings`, also notes what the scene holds that would fail later in a run (a
  // button that opens a scene not in the table), as `fakecall check` reports.
  // Lifetime: the scene's components keep the runtime: destroy the scene before it.
  std::unique_ptr<Scene> build(std::string_view name, std::vector<std::string>& errors,
                               std::vector<std::string>* findings = nullptr);
  // Forgets parsed scene files (so the next build reads them again).
  void clearCache();

 private:
  struct Entry;
  // Reads and parses the entry's text; false with the error appended.
  bool parse(Entry& e, std::vector<std::string>& errors);

  Runtime& rt_;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> scenes_;
  std::map<std::string, std::string, std::less<>> values_;
  std::string first_;
  std::string settingsFile_;
};

// Limits that keep a hostile scene file from exhausting the machine. The bundled scenes use
// far less of each: 71 objects, 6 levels, 182 bytes of text, a font size of 104.
inline constexpr int kMaxSceneDepth = 64;             // objects inside objects
inline constexpr int kMaxJsonDepth = 256;             // brackets inside brackets, anywhere in a file
inline constexpr std::size_t kMaxSceneObjects = 4096;
inline constexpr std::size_t kMaxSceneTexts = 512;    // Text components of one scene
inline constexpr std::size_t kMaxArrayLength = 65536;
inline constexpr std::size_t kMaxTextLength = 2000;   // bytes of one text value
inline constexpr std::size_t kMaxSceneTextBytes = 65536;  // bytes of all texts of one scene
inline constexpr float kMaxFontSize = 400.0f;         // pixels at the reference canvas size
// Characters times font size squared, summed over the texts of a scene: what drawing them
// costs in memory (measured: 125 characters at 400 or 500 texts at 200 peak at 150 MB per
// capture). The bundled scenes use 0.5 million.
inline constexpr double kMaxSceneTextArea = 2e7;

}  // namespace fc
