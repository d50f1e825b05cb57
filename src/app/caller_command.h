#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace fc {

// `fakecall caller list [CONTENT|PROFILE]` and `fakecall caller new`. Exit code.
int callerCommand(const std::vector<std::string>& args);
// The profiles of a content folder, or the one profile a profile folder holds: each with its
// id, name and message count, or why it is broken, one line each on `out`. Exit code: 1 when
// any is broken.
int listCallers(const std::string& contentOrProfile, std::FILE* out = stdout);
// The profile part of `fakecall check`, for a content folder's profiles or one profile
// folder: every profile read and its files decoded; errors name the file and the field, one
// line each on `err`, the summary on `out` (or `err` with errors). Returns the number of errors.
int checkCallers(const std::string& contentOrProfile, std::FILE* out = stdout, std::FILE* err = stderr);
// Whether `path` is a profile folder (it holds a caller.json) rather than a content folder.
bool isProfileDir(const std::string& path);

}  // namespace fc
