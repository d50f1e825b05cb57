#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/script.h"

namespace fc::platform {
class SandboxAdNetwork;
class WindowPermissions;
class WindowShareSheet;
}  // namespace fc::platform

namespace fc {

// One run of the app: the runtime, the services behind it and the script, wired together.
// Build it, call `run()`, read the results.
class App {
 public:
  explicit App(RunOptions options);
  ~App();
  // Sets everything up; false with every error written to the log (and `errors()`).
  bool init();
  // Runs frames until the frame bound, a quit, the end of the script or a closed window.
  // SIGINT or SIGTERM ends the run at the end of the frame (a second one ends the process
  // at once). Then finishes the sound recording and the JSON Lines log. Returns the process
  // exit code: 128 + the signal after a signal, 1 when an output could not be written,
  // else 0.
  int run();
  // Outputs that could not be written (captures, the log, the recording), one message each.
  const std::vector<std::string>& outputErrors() const { return outputErrors_; }
  // After run(): why the sound recording (then removed) or the JSON Lines log (then a
  // beginning of the log only) is not whole; empty when it is or none was asked for.
  const std::string& recordingError() const { return recordingError_; }
  const std::string& logFileError() const { return logFileError_; }
  // Records an output error: an error line and, for a quiet run, a line on stderr.
  void outputError(const std::string& message);
  // Lifetime: made by init(), lives as long as the App.
  Runtime& runtime() { return *rt_; }
  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& captures() const { return captures_; }
  // Tiles every capture of the run, labelled, into one PNG.
  bool writeContactSheet(const std::string& path, std::string* error);

  // The script grammar every run understands.
  static ScriptGrammar grammar();
  // Checks the arguments of parsed lines (numbers, answers, capture names); appends
  // "FILE:LINE: message" errors and returns false on any.
  static bool checkScriptArguments(const std::vector<ScriptLine>& lines, const std::string& file,
                                   std::vector<std::string>& errors);

 private:
  int runHeadless();
  int runWindow();
  bool initServices();
  bool addMicrophone();
  // Checks --caller before the run and makes it the content's chosen caller; false with
  // the errors written.
  bool chooseCaller();
  void installScriptHandlers();
  void capture(const std::string& name);
  // A script line that could not be carried out: the run ends with exit code 1.
  void scriptError(const ScriptLine& line, const std::string& message);
  int finish(int rc);

  RunOptions opt_;
  std::unique_ptr<Runtime> rt_;
  // The services the app drives itself (script lines, keys), owned by the run.
  platform::WindowPermissions* permissions_ = nullptr;
  platform::WindowShareSheet* share_ = nullptr;
  platform::SandboxAdNetwork* ads_ = nullptr;
  ScriptPlayer script_;
  bool hasScript_ = false;
  std::vector<std::string> errors_;
  std::vector<std::string> captures_;
  std::vector<std::string> scriptFailures_;
  std::vector<std::string> captureFiles_;
  std::vector<std::string> outputErrors_;
  std::string recordingError_, logFileError_;
  std::unique_ptr<class CaptureWriter> captureWriter_;
};

// `fakecall check [DIR]`: builds every declared scene; prints every error. Exit code.
int checkCommand(const std::string& dir);

}  // namespace fc
