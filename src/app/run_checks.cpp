#include "app/run_checks.h"

#include <exception>
#include <filesystem>

#include "caller/profile.h"
#include "caller/session.h"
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

std::vector<std::string> readCallerOption(const std::string& contentDir, const std::string& value) {
  const std::string dir = caller::resolveProfileDir(contentDir, value);
  if (dir.empty())
    return {"--caller '" + value + "': no caller profile of that id in " + contentDir +
            "/callers and no folder with a caller.json" + didYouMean(value, profileIds(contentDir))};
  std::vector<std::string> errors;
  if (auto profile = caller::readProfile(dir, errors)) caller::loadMedia(*profile, errors);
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

std::string contentErrorsLine(const std::vector<std::string>& errors) {
  const std::size_t n = errors.size();
  std::string line = std::to_string(n) + (n == 1 ? " content load error" : " content load errors") +
                     "; the run went on without what " + (n == 1 ? "it names: " : "they name: ");
  for (std::size_t i = 0; i < n && i < kNamedContentErrors; ++i) line += (i ? "; " : "") + errors[i];
  if (n > kNamedContentErrors) line += "; and " + std::to_string(n - kNamedContentErrors) + " more (see the log above)";
  return line;
}

}  // namespace fc
