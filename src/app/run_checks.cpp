/*
 * Gathers problems as lines of text, so that the caller of these functions decides what to print
 * and whether to stop. Before a run, a chosen caller profile is read in full and the app's name
 * and icon are resolved just to collect their complaints. After it, the errors a call session
 * gathered are fetched and can be folded into one line. Texts that no font can draw are the
 * exception: their warnings are printed directly and only counted.
 */
#include "app/run_checks.h"

#include <cinttypes>
#include <exception>
#include <filesystem>
#include <utility>

#include "caller/profile.h"
#include "caller/session.h"
#include "engine/core/log.h"
#include "engine/render/font_fallback.h"
#include "engine/render/renderer.h"
#include "engine/runtime/runtime.h"
#include "navigation/app_identity.h"
#include "engine/runtime/suggest.h"

namespace fc {

namespace fs = std::filesystem;

namespace {
std::vector<std::string> profileIds(const std::string& contentDir) {
  std::vector<std::string> ids;
  for (const std::string& dir : caller::profileDirs(contentDir)) ids.push_back(fs::path(dir).filename().string());
  return ids;
}

// Resolves the value to a folder, then reads the profile and its media, with both steps adding to
// one list. The loaded profile is dropped at the end, since only the errors matter here.
std::vector<std::string> readCallerOption(const std::string& contentDir, const std::string& value) {
  const std::string dir = caller::resolveProfileDir(contentDir, value);
  if (dir.empty())
    return {"--caller '" + value + "': no caller profile of that id in " + contentDir +
            "/callers and no folder with a caller.json" + didYouMean(value, profileIds(contentDir))};
  std::vector<std::string> errors;
  if (auto profile = caller::readProfile(dir, errors)) caller::loadMedia(*profile, errors);
  // The count is taken before this line joins the list: two errors give "has 2 errors" and a
  // result of three lines. The closing line goes last, after the details it sums up.
  if (!errors.empty())
    errors.push_back("--caller '" + value + "': the profile in " + dir + " has " + std::to_string(errors.size()) +
                     (errors.size() == 1 ? " error" : " errors") + "; nothing was played");
  return errors;
}
}  // namespace

std::vector<std::string> checkCallerOption(const std::string& contentDir, const std::string& value) {
  try {
    return readCallerOption(contentDir, value);
  } catch (const std::exception& e) {
    // The profile readers answer with errors; a file system error they let through is still
    // this value's error, not the end of the program.
    return {"--caller '" + value + "': the profile cannot be read (" + e.what() + ")"};
  }
}

std::vector<std::string> checkAppSettings(const SceneCatalog& catalog, const std::string& contentDir) {
  std::vector<std::string> problems;
  // The name and the icon themselves are ignored; the calls are made for the problems they add.
  appName(catalog, &problems);
  appIcon(catalog, contentDir, &problems);
  return problems;
}

std::vector<std::string> contentLoadErrors(Runtime& rt) {
  // Only a session the run made: asking for one would load every profile now.
  for (SceneObject* o : rt.persistentScene().roots())
    if (o->name() == caller::CallSession::kTypeName)
      if (auto s = o->getComponent<caller::CallSession>(); s.get()) return s->problems();
  return {};
}

// With 6 errors the line starts "6 content load errors", names the first 4 and ends with "and 2
// more (see the log above)". With exactly 4 all are named and no tail is added. It expects at
// least one error: an empty list would still give a sentence, with a count of 0.
std::string contentErrorsLine(const std::vector<std::string>& errors) {
  const std::size_t n = errors.size();
  std::string line = std::to_string(n) + (n == 1 ? " content load error" : " content load errors") +
                     "; the run went on without what " + (n == 1 ? "it names: " : "they name: ");
  for (std::size_t i = 0; i < n && i < kNamedContentErrors; ++i) line += (i ? "; " : "") + errors[i];
  if (n > kNamedContentErrors) line += "; and " + std::to_string(n - kNamedContentErrors) + " more (see the log above)";
  return line;
}

// A profile folder is checked alone; any other path is taken as a content folder and all its
// profiles are gone through. The same character is reported again for each field it turns up in.
int warnUndrawableTexts(const std::string& contentOrProfile, std::FILE* err) {
  const bool one = caller::isProfileDir(contentOrProfile);
  const std::vector<std::string> dirs = one ? std::vector<std::string>{contentOrProfile} : caller::profileDirs(contentOrProfile);
  // The content's own font when it brings one (a profile folder's content is not known).
  const std::string font = findFonts(one ? "" : contentOrProfile).regular;
  // Without a base font there is nothing to test the characters against, so the answer is 0
  // warnings, as it is for a folder without profiles.
  if (dirs.empty() || font.empty()) return 0;
  render::FontFallback fallback;
  int warnings = 0;
  for (const std::string& dir : dirs) {
    std::vector<std::string> errors;  // a broken profile's errors are the check's own
    const auto p = caller::readProfile(dir, errors);
    if (!p) continue;
    // Holds pointers into *p instead of copies. They are good only within this round of the loop
    // and while p's messages are not resized.
    std::vector<std::pair<std::string, const std::string*>> texts{{"name", &p->name},
                                                                  {"greetingSpeak.text", &p->greetingText}};
    for (std::size_t i = 0; i < p->messages.size(); ++i) {
      const std::string at = "messages[" + std::to_string(i) + "]";
      texts.emplace_back(at + ".ask", &p->messages[i].ask);
      texts.emplace_back(at + ".answer", &p->messages[i].answer);
    }
    for (const auto& [field, text] : texts)
      for (const char32_t c : render::undrawable(*text, font, fallback)) {
        char code[16];
        // At least four hex digits, more when needed: é is U+00E9 and an emoji such as U+1F600
        // takes five. Even eight digits fit in the 16 bytes.
        std::snprintf(code, sizeof code, "U+%04" PRIX32, static_cast<std::uint32_t>(c));
        std::string line;
        // The line holds a file path, which may contain control characters, so it passes through
        // appendTerminalSafe before printing.
        appendTerminalSafe(line, p->file + ": " + field + ": the character " + code +
                                     " cannot be drawn by any font on this system");
        std::fprintf(err, "warning: %s\n", line.c_str());
        ++warnings;
      }
  }
  return warnings;
}

}  // namespace fc
