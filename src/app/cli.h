#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/options.h"

namespace fc {

// The whole command line of `fakecall`, parsed. Either a command to run with its options, or
// an answer that needs no run (help, version, a usage error): its text, where it goes and the
// exit code.
struct CommandLine {
  enum class Command { Window, Run, Demo, Check, Beats, Caller };
  Command command = Command::Window;
  RunOptions run;                      // window mode and `run`
  DemoOptions demo;
  std::string checkDir;                // empty: the bundled content
  std::vector<std::string> beatsArgs;   // `beats` parses its own options (with CLI11 too)
  std::vector<std::string> callerArgs;  // and so does `caller` (new, list, export, import)

  struct Answer {
    int exitCode = 0;
    std::string text;
    bool toStderr = false;
  };
  std::optional<Answer> answer;
};

// Parses the arguments after the program name. Never prints and never exits.
CommandLine parseCommandLine(const std::vector<std::string>& args);
// Prints the answer, or runs the command. Returns the exit code.
int runCommandLine(const CommandLine& line);
// "fakecall VERSION (commit HASH)".
std::string versionText();

}  // namespace fc
