/*
 * Plays the scripted demo headless into an output folder and then, if nothing failed, a second
 * scripted run that hears a sound file, into that folder's `listening` subfolder. Both runs take
 * their settings from demoRunOptions and go through an App: init, run, then writeLogText on the
 * log entries the App still holds. demoCommand also asks its App for the contact sheet and prints
 * a summary in which a missing file stands with its reason. The first failure decides the exit
 * code, and later ones are only printed.
 */
#include "app/demo.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/options.h"
#include "engine/core/log.h"

namespace fc {

namespace fs = std::filesystem;

namespace {

// DIR/log.txt, the log as the terminal would show it, written whole under a temporary
// name and then renamed: never a cut log.txt. Empty, or why it is not there.
std::string writeLogText(const fs::path& out, const std::vector<LogEntry>& entries) {
  const fs::path txtPath = out / "log.txt";
  const fs::path tmp = out / "log.txt.part";
  std::ofstream txt(tmp, std::ios::binary);
  std::string line;
  for (auto& e : entries) {
    // Frame 12 at 0.2 s gives "[    12     0.200] ". The fixed widths keep the messages in one
    // column until a number outgrows them.
    char head[64];
    std::snprintf(head, sizeof head, "[%6lld %9.3f] ", static_cast<long long>(e.frame), e.time);
    line.assign(head);
    if (e.level != LogLevel::Info) line += std::string(toString(e.level)) + ": ";
    appendTerminalSafe(line, e.message);
    line += '\n';
    txt << line;
  }
  txt.close();
  std::error_code rec;
  // Tested only after close(), because the last buffered bytes are written there. The one test
  // covers a file that never opened, a failed write and a failed close.
  if (!txt) {
    fs::remove(tmp, rec);
    return txtPath.string() + ": the log could not be written";
  }
  // Both names are in the same folder, so the rename stays on one file system and replaces the
  // log.txt of an earlier demo in one step.
  fs::rename(tmp, txtPath, rec);
  return rec ? txtPath.string() + ": the log could not be written (" + rec.message() + ")" : std::string();
}

// One summary line of a file: its name when it is whole, else why it is not.
void printFile(const char* label, const std::string& path, const std::string& whyNot, const char* missing) {
  if (whyNot.empty())
    printfTerminal(stdout, "  %-15s%s\n", label, path.c_str());
  else
    printfTerminal(stdout, "  %-15s%s (%s)\n", label, missing, whyNot.c_str());
}

void printSummary(App& app, const RunOptions& opt, const fs::path& out, const std::string& logTxtError,
                  const std::string& sheetError) {
  const auto& entries = app.runtime().log().entries();
  std::size_t beats = 0;
  // The whole message must be "beat". Whoever logs it under another text makes this count drop to
  // 0 without an error.
  for (auto& e : entries)
    if (e.message == "beat") ++beats;
  Runtime& rt = app.runtime();
  printfTerminal(stdout, "fakecall demo: %lld frames, %.1f s simulated, %zu log lines (%zu warnings, %zu errors), %zu beats\n",
                 static_cast<long long>(rt.clock().frame), rt.clock().time, entries.size(),
                 rt.log().count(LogLevel::Warning), rt.log().count(LogLevel::Error), beats);
  // Only files that are whole are named; each of the others says why it is not there.
  printFile("log:", (out / "log.txt").string(), logTxtError, "not written");
  printFile("log (JSONL):", opt.logJsonl, app.logFileError(), "not whole");
  printfTerminal(stdout, "  steps:         %s (%zu PNG)\n", opt.captureDir.c_str(), app.captures().size());
  printFile("contact sheet:", (out / "contact-sheet.png").string(), sheetError, "not written");
  printFile("sound:", opt.audioOut, app.recordingError(), "not written");
}

// Every output path hangs off options.out: with the default "demo-out" the captures go to
// demo-out/steps and the sound to demo-out/sound.wav. The fixed seed and the untouched default dt
// keep one demo like the next.
RunOptions demoRunOptions(const DemoOptions& options) {
  const fs::path out = options.out;
  RunOptions opt;
  opt.contentDir = options.content.empty() ? defaultContentDir() : options.content;
  opt.headless = true;
  opt.script = (fs::path(opt.contentDir) / "demo" / "demo.script").string();
  opt.captureDir = (out / "steps").string();
  opt.logJsonl = (out / "log.jsonl").string();
  opt.audioOut = (out / "sound.wav").string();
  opt.permission = "ask";
  opt.quiet = true;
  // writeLogText and the counts of beats and turns read the entries after the run has ended, so
  // they need every line kept.
  opt.keepLog = true;
  opt.seed = 1;
  // 7200 frames, which at the default dt of 1/60 s is 120 s of simulated time.
  opt.frames = 60LL * 120;  // a bound, in case the script never quits
  return opt;
}

// The listening call, in OUT/listening/: the caller made at build time hears its file of
// speech. Empty, or why it could not run.
std::string runListening(const DemoOptions& options, const std::string& contentDir) {
  const fs::path made = FAKECALL_LISTENING_DEMO;
  const fs::path out = fs::path(options.out) / "listening";
  std::error_code ec;
  // With an error code passed in, a missing folder answers false instead of throwing, so a build
  // without this caller ends in a message.
  if (!fs::is_regular_file(made / "speech.wav", ec)) return made.string() + " is not made (build the fakecall targets)";
  fs::create_directories(out / "steps", ec);
  if (ec) return "cannot create " + out.string() + ": " + ec.message();
  // Starts from the first run's options to keep its seed, frame bound, quiet and keepLog. Each
  // output path must then be set again, or this call would overwrite the files the first run has
  // just written.
  RunOptions opt = demoRunOptions(options);
  opt.contentDir = contentDir;
  opt.caller = (made / "oliver").string();
  opt.mic = (made / "speech.wav").string();
  opt.script = (fs::path(contentDir) / "demo" / "listening.script").string();
  opt.captureDir = (out / "steps").string();
  opt.logJsonl = (out / "log.jsonl").string();
  opt.audioOut = (out / "sound.wav").string();
  opt.permission = "grant";
  App app(opt);
  if (!app.init()) return app.errors().empty() ? "the listening call did not start" : app.errors()[0];
  const int rc = app.run();
  // Written before rc is looked at, so a call that ended badly still leaves its log. If the log
  // fails too, its error is the one returned.
  const std::string logError = writeLogText(out, app.runtime().log().entries());
  if (!logError.empty()) return logError;
  std::size_t turns = 0;
  // rfind with position 0 tests the start of the message only: "turn 3" counts, "return 3" does
  // not.
  for (auto& e : app.runtime().log().entries())
    if (e.message.rfind("turn ", 0) == 0) ++turns;
  printfTerminal(stdout, "  listening call: %s (%zu turns)\n", (out / "log.txt").string().c_str(), turns);
  return rc == 0 ? std::string() : "the listening call ended with " + std::to_string(rc);
}

}  // namespace

int demoCommand(const DemoOptions& options) {
  const fs::path out = options.out;
  std::error_code ec;
  // Creates the output folder along with steps, before the App is given paths inside them. Folders
  // that already exist are no error.
  fs::create_directories(out / "steps", ec);
  if (ec) {
    printfTerminal(stderr, "fakecall demo: cannot create %s: %s\n", options.out.c_str(), ec.message().c_str());
    return 1;
  }
  const RunOptions opt = demoRunOptions(options);
  App app(opt);
  if (!app.init()) {
    for (auto& e : app.errors()) printfTerminal(stderr, "error: %s\n", e.c_str());
    return 1;
  }
  int rc = app.run();
  // Holds rc by reference. A run that ended with 3 keeps 3 and only a 0 becomes 1, so a follow-up
  // failure never hides the run's own code.
  const auto failed = [&](const std::string& message) {
    printfTerminal(stderr, "error: %s\n", message.c_str());
    if (rc == 0) rc = 1;
  };
  const std::string logTxtError = writeLogText(out, app.runtime().log().entries());
  if (!logTxtError.empty()) failed(logTxtError);
  std::string sheetError;
  if (!app.writeContactSheet((out / "contact-sheet.png").string(), &sheetError)) {
    // From 128 up, the range shells use for a program ended by a signal, a missing sheet is not
    // reported as an error of its own. The summary still lists it as not written.
    if (rc < 128) failed("contact sheet: " + sheetError);
    // printFile reads an empty reason as a whole file, so a failure that came without a message
    // needs some text here.
    if (sheetError.empty()) sheetError = "not made";
  }
  printSummary(app, opt, out, logTxtError, sheetError);
  // rc also carries the log and contact sheet failures by now, so any of them skips the listening
  // call.
  if (rc == 0)
    if (const std::string why = runListening(options, opt.contentDir); !why.empty()) failed("listening call: " + why);
  return rc;
}

}  // namespace fc
