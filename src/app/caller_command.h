#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace fc {

// `fakecall caller list [CONTENT|PROFILE]`, `new`, `export` and `import`. Exit code.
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

// `fakecall caller export ID|DIR FILE.zip`: the profile (an id of the bundled content's
// callers, or a profile folder) checked as `fakecall check` does, then written whole into
// FILE.zip (caller/archive.h). `fakecall caller import FILE.zip [CONTENT]`: the zip checked
// entry by entry as it is extracted into the hidden CONTENT/callers/.ID.partial, the profile
// checked there, then renamed to CONTENT/callers/ID (ID: the file name without .zip); an
// existing caller is never replaced. Both: 0 done, 1 refused (the reason on stderr), 2 a bad
// command line; SIGINT, SIGTERM or SIGHUP leave nothing behind and end with 128 + the signal.
int callerExportCommand(const std::vector<std::string>& args);
int callerImportCommand(const std::vector<std::string>& args);

// A caller archive played by `fakecall run --caller FILE.zip`: extracted and checked as
// `caller import` does, into a private temporary folder that is removed when this goes. A
// helper process removes it too when the program ends any other way (a second signal, a
// kill): it waits for the program's end of a pipe to close. Make it before the run starts
// any thread (the helper is forked).
class ExtractedCaller {
 public:
  ExtractedCaller() = default;
  ~ExtractedCaller();
  ExtractedCaller(const ExtractedCaller&) = delete;
  ExtractedCaller& operator=(const ExtractedCaller&) = delete;
  // Whether a --caller value names a caller archive: it ends in ".zip" and is no folder.
  static bool names(const std::string& value);
  // False with the error, and nothing left behind. SIGINT, SIGTERM or SIGHUP on the way stop
  // it (`stoppedBy()` then tells which).
  bool open(const std::string& zipFile, std::string& error);
  // The extracted profile folder.
  const std::string& dir() const { return dir_; }
  int stoppedBy() const { return stoppedBy_; }

 private:
  std::string root_, dir_;
  int pipe_ = -1;
  int helper_ = -1;  // its process id
  int stoppedBy_ = 0;
};

}  // namespace fc
