#pragma once
// What a run checks before its first frame and reports after its last, beyond the scenes.
#include <cstdio>
#include <string>
#include <vector>

namespace fc {

class Runtime;
class SceneCatalog;

// Checks a --caller value before the run: the profile it names is read and its media
// decoded as a call would. Empty when it loads; else the profile's own errors, then one
// line naming the value (with the id meant, for a misspelt one).
std::vector<std::string> checkCallerOption(const std::string& contentDir, const std::string& value);

// The settings a bystander sees (appName, appIcon) that cannot serve and are replaced by
// their defaults: one line for each, naming the settings file, the key and the default.
std::vector<std::string> checkAppSettings(const SceneCatalog& catalog, const std::string& contentDir);

// The content load errors of the run so far that it went on without: caller profiles left
// out with their errors, a chosen caller that is not there. Errors a script line or a tap
// causes as the run goes (a button whose target is missing) are not among them: they are
// the script's or the user's, and a script's failures end the run with 1 on their own.
std::vector<std::string> contentLoadErrors(Runtime& rt);

// One line that says the run had content load errors and names them: all of them up to
// kNamedContentErrors, then how many more the log holds above.
inline constexpr std::size_t kNamedContentErrors = 4;
std::string contentErrorsLine(const std::vector<std::string>& errors);

// Warns on `err` about each character of a caller profile's texts (its name, its messages,
// the greeting's spoken text) that no font of this system can draw, naming the file, the
// field and the code point; for a content folder, of every profile in it. The number of
// warnings: they never fail a check.
int warnUndrawableTexts(const std::string& contentOrProfile, std::FILE* err = stderr);

}  // namespace fc
