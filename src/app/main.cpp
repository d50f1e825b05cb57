/*
 * Takes the first argument as the command, passes the remaining ones to the function that carries
 * it out and returns that function's result as the exit code. With no arguments it acts as `run`
 * with default options. `run` is put together here: parse the options, init the App, then run it.
 * A bad option or an unknown command ends with 2, a failed init with 1.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/caller_command.h"
#include "app/demo.h"
#if __has_include("app/beats_command.h")
#include "app/beats_command.h"
// Defined only when the header exists at build time. Without it the `beats` branch is compiled out
// and the word ends up as an unknown command.
#define FAKECALL_HAS_BEATS 1
#endif
#include "app/options.h"

namespace {
void usage() {
  std::fprintf(stderr,
               "usage: fakecall                       window mode on the bundled content\n"
               "       fakecall run [options]         (fakecall run --help for the options)\n"
               "       fakecall demo [--out DIR]      headless scripted tour of the bundled content\n"
               "       fakecall check [DIR]           validates scene files, assets and caller profiles\n"
               "       fakecall caller new DIR --name NAME --photo FILE [--video FILE] [--message ASK ANSWER]...\n"
               "                                      makes a caller profile (answers spoken with espeak-ng)\n"
               "       fakecall caller list [DIR]     lists the caller profiles\n"
               "       fakecall beats AUDIO [...]     plots level, bias and beats of an audio file\n");
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string cmd = args.empty() ? "run" : args[0];
  if (!args.empty()) args.erase(args.begin());
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    usage();
    return 0;
  }
  if (cmd == "check") {
    const std::string dir = args.empty() ? fc::defaultContentDir() : args[0];
    // The scene result is held back until the callers are checked too, so one call reports on
    // both. Any caller error gives 1; otherwise the scene result is the exit code.
    const int scenes = fc::checkCommand(dir);
    return fc::checkCallers(dir) > 0 ? 1 : scenes;
  }
  if (cmd == "caller") return fc::callerCommand(args);
  if (cmd == "demo") return fc::demoCommand(args);
#ifdef FAKECALL_HAS_BEATS
  if (cmd == "beats") {
    // The pointers lead into the strings of args, which must stay alive and unchanged during the
    // call. No program name comes first: rest[0] is the first real argument.
    std::vector<char*> rest;
    for (auto& a : args) rest.push_back(a.data());
    return fc::beatsCommand(static_cast<int>(rest.size()), rest.data());
  }
#endif
  if (cmd == "run") {
    fc::RunOptions opt;
    std::string error;
    // Help is recognised only directly after `run`. Further along, parseRunOptions refuses it like
    // any unknown option.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
      std::fputs(fc::runUsage().c_str(), stdout);
      return 0;
    }
    if (!fc::parseRunOptions(args, opt, error)) {
      std::fprintf(stderr, "fakecall run: %s\n%s", error.c_str(), fc::runUsage().c_str());
      return 2;
    }
    fc::App app(opt);
    if (!app.init()) return 1;
    return app.run();
  }
  std::fprintf(stderr, "fakecall: unknown command '%s'\n", cmd.c_str());
  usage();
  return 2;
}
