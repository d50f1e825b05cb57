#include "app/caller_command.h"

#include <filesystem>

#include "app/caller_new.h"
#include "app/options.h"
#include "caller/profile.h"
#include "engine/core/log.h"

namespace fc {

namespace {

// Profile texts (names, ids, file names in errors) as they may reach a terminal.
std::string safe(std::string_view text) {
  std::string out;
  appendTerminalSafe(out, text);
  return out;
}

// The profile folders a command looks at: the one given, or those of a content folder.
std::vector<std::string> profilesOf(const std::string& path) {
  if (isProfileDir(path)) return {path};
  return caller::profileDirs(path);
}

// The id a broken profile is listed by: its folder's name.
std::string folderId(const std::string& dir) {
  const std::filesystem::path p = std::filesystem::path(dir).lexically_normal();
  return (p.has_filename() ? p.filename() : p.parent_path().filename()).string();
}

}  // namespace

bool isProfileDir(const std::string& path) { return caller::isProfileDir(path); }

int listCallers(const std::string& contentOrProfile, std::FILE* out) {
  const auto dirs = profilesOf(contentOrProfile);
  if (dirs.empty()) {
    std::fprintf(out, "%s: no caller profiles (callers/<id>/caller.json)\n", safe(contentOrProfile).c_str());
    return 0;
  }
  int broken = 0;
  for (const std::string& dir : dirs) {
    std::vector<std::string> errors;
    auto p = caller::readProfile(dir, errors);
    if (p && caller::loadMedia(*p, errors)) {
      std::fprintf(out, "%-12s %-20s %zu message%s%s\n", safe(p->id).c_str(), safe(p->name).c_str(), p->messages.size(),
                   p->messages.size() == 1 ? "" : "s", p->video.empty() ? "" : ", video");
    } else {
      ++broken;
      std::fprintf(out, "%-12s (broken: %s)\n", safe(folderId(dir)).c_str(),
                   errors.empty() ? "?" : safe(errors[0]).c_str());
    }
  }
  return broken ? 1 : 0;
}

int checkCallers(const std::string& contentOrProfile, std::FILE* out, std::FILE* err) {
  int errorsFound = 0;
  const auto dirs = profilesOf(contentOrProfile);
  for (const std::string& dir : dirs) {
    std::vector<std::string> errors;
    auto p = caller::readProfile(dir, errors);
    if (p) caller::loadMedia(*p, errors);
    for (auto& e : errors) std::fprintf(err, "error: %s\n", safe(e).c_str());
    errorsFound += static_cast<int>(errors.size());
  }
  const std::string where = safe(contentOrProfile);
  if (errorsFound == 0)
    std::fprintf(out, "%s: %zu caller profile%s, no errors\n", where.c_str(), dirs.size(), dirs.size() == 1 ? "" : "s");
  else
    std::fprintf(err, "%s: %d error%s in caller profiles\n", where.c_str(), errorsFound, errorsFound == 1 ? "" : "s");
  return errorsFound;
}

int callerCommand(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "list") return listCallers(args.size() > 1 ? args[1] : defaultContentDir());
  if (!args.empty() && args[0] == "new") return callerNewCommand({args.begin() + 1, args.end()});
  std::fprintf(stderr, "usage: fakecall caller new DIR --name NAME --photo FILE [--video FILE] [--message ASK ANSWER]...\n"
                       "       fakecall caller list [CONTENT|PROFILE]\n");
  return 2;
}

}  // namespace fc
