/*
 * Turns the arguments into a CommandLine, then carries it out in a separate step. Parsing fills in
 * a command with its options and, for help, the version or a bad option, a ready answer; running
 * prints that answer if there is one and otherwise dispatches on the command. The options of a run
 * are bound straight to RunOptions, except four values that stay text until finishRunOptions
 * checks them. The window (no command) and `run` share one option set, each with its own storage,
 * while beats and caller get their arguments unparsed.
 */
#include "app/cli.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "app/app.h"
#include "app/beats_command.h"
#include "app/caller_command.h"
#include "app/run_checks.h"
#include "app/stop_signals.h"
#include "app/version.h"
#include "engine/core/log.h"
#include "platform/camera/synthetic_camera.h"

namespace fc {

namespace {

constexpr const char* kVersion = "0.3.0";

// True only when the whole text is the number: from_chars stops at the first character it cannot
// use, so "12x" parses 12 but fails the end check. Empty text, leading spaces, a leading '+' and
// values too large for T fail as well.
template <class T>
bool number(const std::string& s, T& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The options whose values are checked after parsing, kept as typed, so that every error
// names the option and quotes the value.
struct RunTexts {
  std::string frames, dt, size, seed;
};

// Binds the options by reference: parsing writes into o and t, so both must outlive the app's
// parse. An option that is not given leaves its field as it was, which is how the defaults
// survive.
void addRunOptions(CLI::App& app, RunOptions& o, RunTexts& t) {
  // An option given twice takes its last value, as shells' aliases and scripts expect.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--headless", o.headless, "no window: fixed frame time, no sound device, scripted input");
  app.add_option("--content", o.contentDir, "content folder (default: the bundled content)")->type_name("DIR");
  app.add_option("--caller", o.caller,
                 "caller profile: an id of the content's callers/, a profile folder or a caller archive (.zip)")
      ->type_name("ID|DIR|FILE.zip");
  app.add_option("--scene", o.scene, "scene to start with (default: the settings' firstScene)")->type_name("NAME");
  app.add_option("--frames", t.frames, "stop after N frames")->type_name("N");
  app.add_option("--dt", t.dt, "headless frame time in seconds (default 1/60)")->type_name("S");
  app.add_option("--script", o.script, "timed input to play (taps, answers, captures, quit)")->type_name("FILE");
  app.add_option("--capture", o.captureDir, "folder for the script's captures")->type_name("DIR");
  app.add_option("--size", t.size, "capture and canvas size in pixels (default 540x960)")->type_name("WxH");
  app.add_option("--log-jsonl", o.logJsonl, "write every log line as JSON Lines")->type_name("FILE");
  app.add_option("--audio-out", o.audioOut, "record the loudspeaker's mix as a WAV file")->type_name("FILE.wav");
  app.add_option("--camera", o.camera,
                 "cameras: synthetic devices (e.g. front:1280x720:rot=270:mirror), none, or v4l2")
      ->type_name("DEVICES");
  app.add_option("--permission", o.permission, "answer to the camera permission: ask, grant or deny")
      ->type_name("ask|grant|deny");
  app.add_option("--ads", o.ads, "ad network profile: default, offline, flaky, or a profile file")
      ->type_name("PROFILE");
  app.add_option("--mic", o.mic,
                 "the microphone a listening caller hears: a capture device's name, or a sound file "
                 "heard from the run's start (default: the default device; headless runs: none)")
      ->type_name("NAME|FILE.wav");
  app.add_option("--seed", t.seed, "seed of the run's random numbers (default 1)")->type_name("N");
  // Both history flags write the same field, so they exclude each other: giving both is a parse
  // error. With neither, o.history keeps its initial value and the choice is left to the run.
  CLI::Option* keep = app.add_flag_function(
      "--history", [&o](std::int64_t) { o.history = "default"; },
      "keep the call list under $XDG_STATE_HOME/fakecall (a window does by default, headless runs do not)");
  app.add_flag_function("--no-history", [&o](std::int64_t) { o.history = "off"; }, "keep no call list")
      ->excludes(keep);
  CLI::Option* quiet =
      app.add_flag("--quiet", o.quiet, "no information lines on the terminal (warnings and errors stay)");
  app.add_flag("--verbose", o.verbose,
               "every log line on the terminal (a window shows only warnings, errors and a status line)")
      ->excludes(quiet);
}

// Checks the typed texts and moves them into o, stopping at the first error. Empty text means the
// option was not given and keeps o's default. On failure o may be half filled: a good --frames is
// already stored when --dt is refused.
bool finishRunOptions(const RunTexts& t, RunOptions& o, std::string& error) {
  if (!t.frames.empty()) {
    long long n = 0;
    // The returns below use the comma operator: the message is assigned first, then false is
    // returned.
    if (!number(t.frames, n) || n < 0)
      return error = "--frames needs a whole number, 0 or more, not '" + t.frames + "'", false;
    o.frames = n;
  }
  if (!t.dt.empty()) {
    // The test is written !(d > 0) so that it also refuses "nan", which from_chars accepts and
    // which d <= 0 would let through.
    float d = 0;
    // A frame longer than a second buys nothing a script needs and makes each frame mix and
    // analyse that much sound.
    if (!number(t.dt, d) || !(d > 0.0f) || d > 1.0f)
      return error = "--dt needs seconds above 0 (at most 1), not '" + t.dt + "'", false;
    o.dt = d;
  }
  if (!t.size.empty()) {
    // Split at the first 'x': "540x960" gives 540 and 960, while "540x960x2" leaves "960x2", which
    // number() refuses. The npos test has to come first, since npos + 1 wraps round to 0.
    const auto x = t.size.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !number(t.size.substr(0, x), w) || !number(t.size.substr(x + 1), h) || w < 16 ||
        h < 16 || w > 8192 || h > 8192)
      return error = "--size takes WxH in pixels (16 to 8192), not '" + t.size + "'", false;
    o.width = w;
    o.height = h;
  }
  if (!t.seed.empty()) {
    // Unsigned, so from_chars takes no minus sign and "-1" is refused instead of wrapping to a
    // huge seed.
    unsigned long long s = 0;
    if (!number(t.seed, s)) return error = "--seed needs a whole number, not '" + t.seed + "'", false;
    o.seed = s;
  }
  // Checked even when the option was not given, so the default in RunOptions must itself be one of
  // the three words.
  if (o.permission != "ask" && o.permission != "grant" && o.permission != "deny")
    return error = "--permission takes ask, grant or deny, not '" + o.permission + "'", false;
  if (!o.camera.empty() && o.camera != "v4l2") {
    // Parsed here only for its error; o keeps the text, not the parsed cameras.
    const auto cameras = platform::parseSyntheticCameras(o.camera);
    if (!cameras.error.empty()) {
      // The list's errors quote the camera they are about, most of them the whole value.
      const bool quoted = cameras.error.find("'" + o.camera + "'") != std::string::npos;
      return error = (quoted ? "--camera: " : "--camera '" + o.camera + "': ") + cameras.error, false;
    }
  }
  return true;
}

// CLI11 wants argv order reversed for its vector overload.
std::vector<std::string> reversed(std::vector<std::string> args) {
  std::reverse(args.begin(), args.end());
  return args;
}

CommandLine::Answer usageError(const CLI::App& app, const std::string& message) {
  // A subcommand knows only its own name, so "run" becomes "fakecall run"; the top app has no
  // parent and is already called "fakecall".
  const std::string name = app.get_parent() ? "fakecall " + app.get_name() : app.get_name();
  return {2, name + ": " + message + "\nRun with --help for more information.\n", true};
}

// Turns a parse error of CLI11 into our answer: help to stdout with exit 0, errors to
// stderr with exit 2 (CLI11's own codes distinguish kinds of errors; scripts want one).
CommandLine::Answer answerFor(const CLI::App& top, const CLI::ParseError& e) {
  std::ostringstream out, err;
  // CLI11 throws for --help and --version too. exit() writes their text to out and returns 0; for
  // real errors it writes to err and returns another code, which becomes 2 below.
  const int code = top.exit(e, out, err);
  if (code == 0) return {0, out.str(), false};
  std::string text = err.str();
  // rfind from position 0 matches only at the start, so this adds the program's name unless the
  // text already begins with it.
  if (text.rfind("fakecall", 0) != 0) text = "fakecall: " + text;
  return {2, text, true};
}

// `--opt=value` in the form the commands with their own parsers read.
std::vector<std::string> splitEquals(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& a : args) {
    // Only the first '=' splits: "--name=A=B" becomes "--name" and "A=B", and "--name=" yields an
    // empty value. Arguments without leading dashes pass through whole, so a path may contain '='.
    const auto eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      out.push_back(a.substr(0, eq));
      out.push_back(a.substr(eq + 1));
    } else {
      out.push_back(a);
    }
  }
  return out;
}

void describe(CLI::App& app) {
  app.set_help_flag("-h,--help", "print this help and exit");
  app.get_formatter()->column_width(34);
}

}  // namespace

std::string versionText() { return std::string("fakecall ") + kVersion + " (commit " + FAKECALL_COMMIT + ")"; }

// Parses the run options alone, so args must hold neither the program's name nor the word `run`.
// Syntax errors come from CLI11, errors in the values from finishRunOptions.
bool parseRunOptions(const std::vector<std::string>& args, RunOptions& o, std::string& error) {
  CLI::App app{"", "fakecall run"};
  RunTexts texts;
  addRunOptions(app, o, texts);
  try {
    app.parse(reversed(args));
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return false;
  }
  return finishRunOptions(texts, o, error);
}

std::string runUsage() {
  CLI::App app{"Runs a scene of the content, in a window or headless.", "fakecall run"};
  describe(app);
  // Nothing is parsed here; o and texts exist only because the options need something to bind to.
  RunOptions o;
  RunTexts texts;
  addRunOptions(app, o, texts);
  return app.help();
}

namespace {

// `demo` and its options, read into line.demo.
CLI::App* addDemo(CLI::App& top, CommandLine& line) {
  CLI::App* demo = top.add_subcommand("demo", "headless scripted tour of the bundled content, with its files");
  describe(*demo);
  // Set before the options are added, because an option copies these defaults when it is created.
  demo->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // capture_default_str puts the value that line.demo.out holds at this moment into the help, so
  // the default must be in place by now.
  demo->add_option("--out", line.demo.out, "folder for the log, step pictures, contact sheet and sound")
      ->type_name("DIR")
      ->capture_default_str();
  demo->add_option("--content", line.demo.content, "content folder (default: the bundled content)")
      ->type_name("DIR");
  return demo;
}

// A command whose own parser reads everything after its name (beats, caller).
CLI::App* addPrefixCommand(CLI::App& top, const std::string& name, const std::string& what) {
  CLI::App* command = top.add_subcommand(name, what);
  // The first argument CLI11 does not know ends its parsing, and it and everything after it stay
  // in remaining().
  command->prefix_command();
  // Without arguments this removes the help flag, so `--help` after the command's name reaches
  // that command's own parser.
  command->set_help_flag();
  return command;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  CLI::App top{"A fake video call: with no command, opens the call app in a window.", "fakecall"};
  describe(top);
  top.set_version_flag("--version", versionText(), "print the version and the commit it was built from");
  // At most one command; with none, the options belong to the window.
  top.require_subcommand(0, 1);
  RunTexts windowTexts, runTexts;
  addRunOptions(top, line.run, windowTexts);

  // Kept apart from line.run, which the top-level options write to; it replaces line.run as a
  // whole once `run` turns out to be the command.
  RunOptions runOptions;
  CLI::App* run = top.add_subcommand("run", "run a scene in a window or headless (--headless)");
  describe(*run);
  addRunOptions(*run, runOptions, runTexts);

  CLI::App* demo = addDemo(top, line);
  CLI::App* check =
      top.add_subcommand("check", "validate every scene, asset and caller profile of a content folder");
  describe(*check);
  check->add_option("DIR", line.checkDir, "content folder (default: the bundled content)")->type_name("DIR");
  CLI::App* beats = addPrefixCommand(top, "beats", "plot the level, bias and beats of a sound file");
  CLI::App* caller = addPrefixCommand(
      top, "caller", "make a caller profile (new DIR --name NAME --photo FILE ...), list them (list [DIR]), "
      "export one (export ID|DIR FILE.zip) or import one (import FILE.zip [CONTENT])");

  try {
    top.parse(reversed(args));
  } catch (const CLI::ParseError& e) {
    // The command keeps its initial value here, which does no harm because runCommandLine looks at
    // the answer first.
    line.answer = answerFor(top, e);
    return line;
  }
  std::string error;
  // An App converts to true when its command was on the command line. At most one of these can be,
  // so the order of the tests does not matter.
  if (*run) {
    line.command = CommandLine::Command::Run;
    line.run = runOptions;
    if (!finishRunOptions(runTexts, line.run, error)) line.answer = usageError(*run, error);
  } else if (*demo) {
    line.command = CommandLine::Command::Demo;
  } else if (*check) {
    line.command = CommandLine::Command::Check;
  } else if (*beats) {
    line.command = CommandLine::Command::Beats;
    line.beatsArgs = splitEquals(beats->remaining());
  } else if (*caller) {
    line.command = CommandLine::Command::Caller;
    line.callerArgs = splitEquals(caller->remaining());
  } else {
    line.command = CommandLine::Command::Window;
    if (!finishRunOptions(windowTexts, line.run, error)) line.answer = usageError(top, error);
  }
  return line;
}

namespace {
// `fakecall check DIR`: every part of the content checked, each printing its own errors;
// 1 when any part has one; characters no font can draw are warned about. A caller
// profile's own folder is checked as that one profile.
int check(const std::string& dir) {
  if (isProfileDir(dir)) {
    const int errors = checkCallers(dir);
    warnUndrawableTexts(dir);
    return errors > 0 ? 1 : 0;
  }
  // Both checks run before either result is tested, so errors in the scenes do not hide those of
  // the callers. The results differ in kind: an exit code here, a count of errors below. The
  // warnings never change the exit code.
  const int scenes = checkCommand(dir);
  const int callers = checkCallers(dir);
  warnUndrawableTexts(dir);
  return scenes != 0 || callers > 0 ? 1 : 0;
}
}  // namespace

int runCommandLine(const CommandLine& line) {
  // Must come before the switch: after a failed parse the command and its options are not meant to
  // be run.
  if (line.answer) {
    printTerminal(line.answer->toStderr ? stderr : stdout, line.answer->text);
    return line.answer->exitCode;
  }
  switch (line.command) {
    case CommandLine::Command::Check:
      return check(line.checkDir.empty() ? defaultContentDir() : line.checkDir);
    case CommandLine::Command::Caller:
      return callerCommand(line.callerArgs);
    case CommandLine::Command::Demo:
      return demoCommand(line.demo);
    case CommandLine::Command::Beats: {
      // A copy, because argv needs writable characters and line is const. The pointers lead into
      // these strings, so args must not change once argv is built. argv[0] is the first real
      // argument, not a program name.
      std::vector<std::string> args = line.beatsArgs;
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      return beatsCommand(static_cast<int>(argv.size()), argv.data());
    }
    case CommandLine::Command::Run:
    case CommandLine::Command::Window: {
      RunOptions run = line.run;
      // Declared before app, and so destroyed after it: the extracted profile stays for as long as
      // the app exists.
      ExtractedCaller zipped;  // a --caller FILE.zip, extracted for the run's length
      if (ExtractedCaller::names(run.caller)) {
        std::string error;
        if (!zipped.open(run.caller, error)) {
          // A signal also makes open() fail, so it is asked about first: SIGINT (2) ends with 130,
          // any other failure with 1.
          if (const int sig = zipped.stoppedBy()) {
            printTerminal(stderr, std::string("fakecall run: stopped by ") + signalName(sig) + " while unpacking " +
                                      run.caller + "\n");
            return 128 + sig;
          }
          printTerminal(stderr, "error: --caller '" + run.caller + "': " + error + "\n");
          return 1;
        }
        // From here on the run sees an ordinary profile folder instead of the archive.
        run.caller = zipped.dir();
      }
      App app(run);
      if (!app.init()) return 1;
      return app.run();
    }
  }
  // Every case above returns, so only a command value without a case gets here.
  return 2;
}

}  // namespace fc
