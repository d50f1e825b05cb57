#include "app/caller_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/caller_new.h"
#include "app/options.h"
#include "app/spoken_lines.h"
#include "app/stop_signals.h"
#include "caller/archive.h"
#include "caller/profile.h"
#include "engine/core/log.h"

namespace fc {

namespace {

// Profile texts (names, ids, file names in errors) as they may reach a terminal.
std::string safe(std::string_view text) {
  std::string out;
  appendTerminalSafe(out, text);
  return out;
}

// The profile folders a command looks at: the one given, or those of a content folder.
std::vector<std::string> profilesOf(const std::string& path) {
  if (isProfileDir(path)) return {path};
  return caller::profileDirs(path);
}

// The id a broken profile is listed by: its folder's name.
std::string folderId(const std::string& dir) {
  const std::filesystem::path p = std::filesystem::path(dir).lexically_normal();
  return (p.has_filename() ? p.filename() : p.parent_path().filename()).string();
}

// ---- caller archives

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The zip extracted into the existing empty folder `into`, then the profile there checked as
// `fakecall check` checks it; the error names the zip (`shown`) and never `into`.
bool extractChecked(const std::string& zip, const std::string& shown, const std::string& into, std::string& error) {
  if (!caller::extractArchive(zip, shown, into, error, &commandStop())) return false;
  std::vector<std::string> errors;
  if (auto p = caller::readProfile(into, errors)) caller::loadMedia(*p, errors);
  if (errors.empty()) return true;
  // "INTO/caller.json: photo: INTO/photo.png: what" says "ZIP: caller.json: photo: photo.png: what".
  error = errors[0];
  if (error.starts_with(into + "/")) error = shown + ": " + error.substr(into.size() + 1);
  error = replaced(replaced(error, into + "/", ""), into, shown);
  if (errors.size() > 1) error += " (and " + std::to_string(errors.size() - 1) + " more)";
  return false;
}

// The id a zip gives its caller: made from its file name without ".zip" by the rule the page
// uses (caller::callerId: "Jürgen Müller.zip" is `jurgen-muller`), the first one free in
// `callers` (none is taken where it is empty); "" with the reason when the name is no zip's.
std::string archiveId(const std::string& zip, const std::filesystem::path& callers, std::string& error) {
  const std::string name = std::filesystem::path(zip).filename().string();
  if (!name.ends_with(".zip") || name.size() == 4)
    return error = zip + ": the name of a caller archive ends in .zip (the caller's id is made from the name before it)",
           "";
  return caller::callerId(name.substr(0, name.size() - 4), [&](const std::string& id) {
    std::error_code ec;
    return !callers.empty() && std::filesystem::exists(std::filesystem::symlink_status(callers / id, ec));
  });
}

void sayError(const std::string& command, const std::string& text) {
  printTerminal(stderr, "fakecall caller " + command + ": " + text + "\n");
}

// The import's folders: the partial one it fills, the one it becomes, callers/ when it made it.
struct ImportTarget {
  std::filesystem::path callers, partial, final;
  bool madeCallers = false, madePartial = false;
  void cleanUp() const {
    std::error_code ec;
    if (madePartial) std::filesystem::remove_all(partial, ec);
    if (madeCallers) std::filesystem::remove(callers, ec);  // only while empty
  }
};

bool prepareImport(const std::string& zip, const std::string& id, ImportTarget& t, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(t.final, ec)))
    return error = zip + ": a caller '" + id + "' is already there (" + t.final.string() + "); nothing was replaced",
           false;
  if (fs::exists(fs::symlink_status(t.partial, ec)))
    return error = zip +
                   ": the unfinished folder of an earlier import that was killed is in the way: " + t.partial.string() +
                   " (nothing was deleted; remove it and try again)",
           false;
  if (!fs::exists(t.callers, ec)) {
    if (!fs::create_directories(t.callers, ec))
      return error = t.callers.string() + ": cannot be created (" + ec.message() + ")", false;
    t.madeCallers = true;
  }
  if (::mkdir(t.partial.c_str(), 0755) != 0)
    return error = t.callers.string() + ": cannot be written (" + std::strerror(errno) + ")", false;
  t.madePartial = true;
  return true;
}

bool import(const std::string& zip, const std::string& content, StopSignals& signals, std::string& error,
            std::string& where) {
  ImportTarget t;
  t.callers = std::filesystem::path(content) / "callers";
  const std::string id = archiveId(zip, t.callers, error);
  if (id.empty()) return false;
  t.partial = t.callers / ("." + id + ".partial");
  t.final = t.callers / id;
  bool ok = prepareImport(zip, id, t, error) && extractChecked(zip, zip, t.partial.string(), error);
  if (ok) {
    signals.hold();
    ok = !commandStop() && ::rename(t.partial.c_str(), t.final.c_str()) == 0;
    if (!ok && !commandStop()) error = t.final.string() + ": cannot be written (" + std::strerror(errno) + ")";
  }
  if (!ok) t.cleanUp();
  where = t.final.string();
  return ok;
}

}  // namespace

int callerExportCommand(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-")) {
    std::fprintf(stderr, "usage: fakecall caller export ID|DIR FILE.zip\n");
    return 2;
  }
  const std::string dir = caller::resolveProfileDir(defaultContentDir(), args[0]);
  if (dir.empty()) {
    sayError("export", "'" + args[0] + "': no caller profile of that id in " + defaultContentDir() +
                           "/callers and no folder with a caller.json");
    return 1;
  }
  StopSignals signals;
  std::vector<std::string> errors;
  const bool ok = caller::exportProfile(dir, args[1], errors, &commandStop());
  if (const int sig = commandStop(); sig && !ok) {
    sayError("export", std::string("stopped by ") + signalName(sig) + "; " + args[1] + " was not written");
    return 128 + sig;
  }
  for (const std::string& e : errors) printTerminal(stderr, "error: " + e + "\n");
  if (!ok) {
    sayError("export", "nothing was written to " + args[1]);
    return 1;
  }
  printTerminal(stdout, args[1] + ": caller exported from " + dir + "\n");
  return 0;
}

int callerImportCommand(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2 || args[0].starts_with("-") || (args.size() == 2 && args[1].starts_with("-"))) {
    std::fprintf(stderr, "usage: fakecall caller import FILE.zip [CONTENT]\n");
    return 2;
  }
  const std::string content = args.size() > 1 ? args[1] : defaultContentDir();
  StopSignals signals;
  std::string error, where;
  const bool ok = import(args[0], content, signals, error, where);
  signals.release();
  // The caller is in place; its lines given as words are spoken now, once (a stop only ends that).
  if (ok) speakAhead(where, &commandStop(), stderr);
  if (const int sig = commandStop(); sig && !ok) {
    sayError("import", std::string("stopped by ") + signalName(sig) + "; nothing was imported from " + args[0]);
    return 128 + sig;
  }
  if (!ok) {
    sayError("import", error);
    return 1;
  }
  printTerminal(stdout,
                args[0] + ": caller imported into " + where + "; run it with: fakecall run --caller " + where + "\n");
  return 0;
}

// ---- a caller archive played by a run

namespace {

// A child that waits until this process's end of `fds` closes (it ended, however), then
// removes `root`. It ignores the signals a terminal sends its group, in a group of its own.
int startRemover(const std::string& root, int fds[2]) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, SIG_IGN);
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3 && null >= 0; ++fd) ::dup2(null, fd);
  ::close(fds[1]);
  char c;
  while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  ::_exit(0);
}

}  // namespace

bool ExtractedCaller::names(const std::string& value) {
  std::error_code ec;
  return value.size() > 4 && value.ends_with(".zip") && !std::filesystem::is_directory(value, ec);
}

bool ExtractedCaller::open(const std::string& zipFile, std::string& error) {
  const std::string id = archiveId(zipFile, {}, error);
  if (id.empty()) return false;
  std::string root = (std::filesystem::temp_directory_path() / "fakecall-caller-XXXXXX").string();
  if (!::mkdtemp(root.data())) return error = root + ": cannot be created (" + std::strerror(errno) + ")", false;
  root_ = root;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    helper_ = startRemover(root_, fds);
    ::close(fds[0]);
    pipe_ = fds[1];
  }
  dir_ = root_ + "/" + id;
  StopSignals signals;
  const bool ok = ::mkdir(dir_.c_str(), 0700) == 0 && extractChecked(zipFile, zipFile, dir_, error) && !commandStop();
  stoppedBy_ = commandStop();
  if (!ok && error.empty()) error = dir_ + ": cannot be created (" + std::strerror(errno) + ")";
  return ok;
}

ExtractedCaller::~ExtractedCaller() {
  std::error_code ec;
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  if (pipe_ >= 0) ::close(pipe_);
  if (helper_ > 0) ::waitpid(helper_, nullptr, 0);
}

bool isProfileDir(const std::string& path) { return caller::isProfileDir(path); }

int listCallers(const std::string& contentOrProfile, std::FILE* out) {
  const auto dirs = profilesOf(contentOrProfile);
  if (dirs.empty()) {
    std::fprintf(out, "%s: no caller profiles (callers/<id>/caller.json)\n", safe(contentOrProfile).c_str());
    return 0;
  }
  int broken = 0;
  for (const std::string& dir : dirs) {
    std::vector<std::string> errors;
    auto p = caller::readProfile(dir, errors);
    if (p && caller::loadMedia(*p, errors)) {
      std::fprintf(out, "%-12s %-20s %zu message%s%s%s\n", safe(p->id).c_str(), safe(p->name).c_str(),
                   p->messages.size(), p->messages.size() == 1 ? "" : "s", p->video.empty() ? "" : ", video",
                   spokenListing(*p).c_str());
    } else {
      ++broken;
      std::fprintf(out, "%-12s (broken: %s)\n", safe(folderId(dir)).c_str(),
                   errors.empty() ? "?" : safe(errors[0]).c_str());
    }
  }
  return broken ? 1 : 0;
}

int checkCallers(const std::string& contentOrProfile, std::FILE* out, std::FILE* err) {
  int errorsFound = 0;
  const auto dirs = profilesOf(contentOrProfile);
  for (const std::string& dir : dirs) {
    std::vector<std::string> errors;
    auto p = caller::readProfile(dir, errors);
    if (p) caller::loadMedia(*p, errors);
    for (auto& e : errors) std::fprintf(err, "error: %s\n", safe(e).c_str());
    if (p && errors.empty()) reportSpokenLines(*p, out, err);
    errorsFound += static_cast<int>(errors.size());
  }
  const std::string where = safe(contentOrProfile);
  if (errorsFound == 0)
    std::fprintf(out, "%s: %zu caller profile%s, no errors\n", where.c_str(), dirs.size(), dirs.size() == 1 ? "" : "s");
  else
    std::fprintf(err, "%s: %d error%s in caller profiles\n", where.c_str(), errorsFound, errorsFound == 1 ? "" : "s");
  return errorsFound;
}

int callerCommand(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "list") return listCallers(args.size() > 1 ? args[1] : defaultContentDir());
  if (!args.empty() && args[0] == "new") return callerNewCommand({args.begin() + 1, args.end()});
  if (!args.empty() && args[0] == "export") return callerExportCommand({args.begin() + 1, args.end()});
  if (!args.empty() && args[0] == "import") return callerImportCommand({args.begin() + 1, args.end()});
  std::fprintf(stderr,
               "usage: fakecall caller new DIR --name NAME --photo FILE [--video FILE] [--message ASK ANSWER]...\n"
               "       fakecall caller list [CONTENT|PROFILE]\n"
               "       fakecall caller export ID|DIR FILE.zip\n"
               "       fakecall caller import FILE.zip [CONTENT]\n");
  return 2;
}

}  // namespace fc
