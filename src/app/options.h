#pragma once
#include <optional>
#include <string>
#include <vector>

namespace fc {

// The command line of `fakecall run` (and the defaults the other commands start from).
struct RunOptions {
  std::string contentDir;           // default: the bundled content
  std::string scene;                // default: the settings' first scene
  std::string caller;               // a caller profile id of the content, or a profile folder
  bool headless = false;
  std::optional<long long> frames;  // stop after this many frames
  float dt = 1.0f / 60.0f;          // headless frame time
  std::string script;
  std::string captureDir;
  std::string logJsonl;
  std::string audioOut;
  std::string camera;               // synthetic devices, "none", or "v4l2"
  std::string permission = "ask";   // ask | grant | deny
  std::string ads;                  // sandbox profile name or file
  int width = 540, height = 960;    // capture / window size in pixels
  std::optional<unsigned long long> seed;
  bool quiet = false;               // no information lines on the terminal (warnings and errors stay)
  bool verbose = false;             // every line on the terminal, in window mode too
  bool keepLog = false;             // keep every log line in memory (the demo and tests read them)
  std::string mic;                  // a capture device's name or a sound file; "" the default device (none headless)
  std::string history;              // the call list: "" as the run's kind says, "default" kept, "off" not
};

// Parses the options after "run" (the command line library's syntax: `--opt value` and
// `--opt=value`). False with a message naming the option on a bad one.
bool parseRunOptions(const std::vector<std::string>& args, RunOptions& out, std::string& error);
std::string runUsage();
// The bundled content folder: $FAKECALL_CONTENT, else next to the binary, else the source tree's.
std::string defaultContentDir();

}  // namespace fc
