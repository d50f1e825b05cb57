#include "app/caller_command.h"

#include <cstdio>
#include <filesystem>

#include "app/caller_new.h"
#include "app/options.h"
#include "caller/profile.h"

namespace fc {

namespace {
int listCallers(const std::string& content) {
  const auto dirs = caller::profileDirs(content);
  if (dirs.empty()) {
    std::printf("%s: no caller profiles (callers/<id>/caller.json)\n", content.c_str());
    return 0;
  }
  int broken = 0;
  for (const std::string& dir : dirs) {
    std::vector<std::string> errors;
    auto p = caller::readProfile(dir, errors);
    if (p && caller::loadMedia(*p, errors)) {
      std::printf("%-12s %-20s %zu message%s%s\n", p->id.c_str(), p->name.c_str(), p->messages.size(),
                  p->messages.size() == 1 ? "" : "s", p->video.empty() ? "" : ", video");
    } else {
      ++broken;
      std::printf("%-12s (broken: %s)\n", std::filesystem::path(dir).filename().c_str(),
                  errors.empty() ? "?" : errors[0].c_str());
    }
  }
  return broken ? 1 : 0;
}
}  // namespace

int checkCallers(const std::string& contentDir) {
  int errorsFound = 0;
  const auto dirs = caller::profileDirs(contentDir);
  for (const std::string& dir : dirs) {
    std::vector<std::string> errors;
    auto p = caller::readProfile(dir, errors);
    if (p) caller::loadMedia(*p, errors);
    for (auto& e : errors) std::fprintf(stderr, "error: %s\n", e.c_str());
    errorsFound += static_cast<int>(errors.size());
  }
  if (errorsFound == 0)
    std::printf("%s: %zu caller profile%s, no errors\n", contentDir.c_str(), dirs.size(), dirs.size() == 1 ? "" : "s");
  else
    std::fprintf(stderr, "%s: %d error%s in caller profiles\n", contentDir.c_str(), errorsFound, errorsFound == 1 ? "" : "s");
  return errorsFound;
}

int callerCommand(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "list") return listCallers(args.size() > 1 ? args[1] : defaultContentDir());
  if (!args.empty() && args[0] == "new") return callerNewCommand({args.begin() + 1, args.end()});
  std::fprintf(stderr, "usage: fakecall caller new DIR --name NAME --photo FILE [--video FILE] [--message ASK ANSWER]...\n"
                       "       fakecall caller list [CONTENT]\n");
  return 2;
}

}  // namespace fc
