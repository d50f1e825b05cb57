// `fakecall caller new` stopped for real: the built binary runs as a child and is sent
// SIGINT, SIGTERM, SIGHUP or SIGKILL while it speaks, or writes onto a full disk (a small
// tmpfs in a mount namespace of its own).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "caller_new_texts.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kContent = fc::testing::kCallerContent;
const std::string kPhoto = fc::testing::kCallerPhoto;
const std::string kRingtone = kContent + "/sounds/ringtone.wav";  // 288,044 bytes

using fc::testing::kLongText;
using fc::testing::readAll;
using fc::testing::repeat;

// The fakecall binary of this build: tests/test_app and src/app/fakecall share the build folder.
std::string fakecallBinary() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "app" / "fakecall").string();
}

class CallerNewStopTest : public ::testing::Test {
 protected:
  CallerNewStopTest() {
    // Under ThreadSanitizer a process that ends with a second thread alive waits a second
    // first (its atexit_sleep_ms): the child is told not to, so the time it takes to stop
    // is its own.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    const std::string options = tsan ? tsan : "";
    if (options.find("atexit_sleep_ms") == std::string::npos)
      ::setenv("TSAN_OPTIONS", (options.empty() ? "" : options + ":").append("atexit_sleep_ms=0").c_str(), 1);
  }
  ~CallerNewStopTest() override {
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }

  // Starts `argv` (found on PATH) with its output in files outside root; false if it cannot.
  bool start(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  // The child's wait status once it ends, or nullopt when it is still running.
  std::optional<int> ended(bool block) {
    int status = 0;
    const pid_t r = ::waitpid(child, &status, block ? 0 : WNOHANG);
    if (r != child) return std::nullopt;
    child = -1;
    return status;
  }
  std::string outFile() const { return (output / "out").string(); }
  std::string errFile() const { return (output / "err").string(); }
  // A caller that speaks for a while: a long greeting and eight long answers.
  std::vector<std::string> longCaller(const std::string& dir) const {
    std::vector<std::string> a{fakecallBinary(), "caller", "new", dir, "--name", "Nia", "--photo", kPhoto,
                               "--greeting", kLongText};
    for (int i = 0; i < 8; ++i) a.insert(a.end(), {"--message", "Where are you?", kLongText});
    return a;
  }
  // Starts the long caller and waits until its greeting is spoken (it then speaks the
  // answers); false when it ended first.
  bool startAndWaitForSpeaking(const std::string& name) {
    EXPECT_TRUE(fs::is_regular_file(fakecallBinary())) << fakecallBinary() << ": build every target first";
    if (!start(longCaller((root / name).string()))) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      // The visible name is how the folder was built before it was hidden.
      if (fs::exists(root / ("." + name + ".partial") / "greeting.wav") ||
          fs::exists(root / (name + ".partial") / "greeting.wav"))
        return true;
      if (ended(false)) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  const testing::TempFolder root{"fc-caller-stop"};
  const testing::TempFolder output{"fc-caller-stop-output"};  // what the child printed
  pid_t child = -1;
};

struct StopCase {
  const char* name;
  int signal;
  int sends;     // two SIGTERMs at once, as `timeout` delivers them to a process and its group
  int exitCode;  // 128 + the signal
  const char* said;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class CallerNewSignalTest : public CallerNewStopTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CallerNewSignalTest, StopsSpeakingRemovesThePartialFolderAndWritesNoProfile) {
  const StopCase& c = GetParam();
  bool caught = false;
  // The greeting leaves about half a second of answers to speak; tries again in the rare
  // case that a loaded machine lets the command finish before the signal is sent.
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    if (!startAndWaitForSpeaking("n")) {
      ended(true);
      fs::remove_all(root / "n");
      continue;
    }
    caught = true;
    const auto sent = Clock::now();
    for (int i = 0; i < c.sends; ++i) ::kill(child, c.signal);
    const int status = *ended(true);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    EXPECT_EQ(readAll(errFile()), std::string("fakecall caller new: stopped by ") + c.said + "; " +
                                      (root / "n").string() + " was not written\n");
    EXPECT_EQ(readAll(outFile()), "");
    EXPECT_EQ(root.entries(), "");  // neither the partial folder nor a profile
    EXPECT_LT(ms, 1000.0);     // speaking stops within a buffer of sound, not at the end of the text
  }
  EXPECT_TRUE(caught) << "the command always finished before it could be stopped";
}

INSTANTIATE_TEST_SUITE_P(Signals, CallerNewSignalTest,
                         ::testing::Values(StopCase{"SIGINT", SIGINT, 1, 130, "SIGINT"},
                                           StopCase{"SIGTERM", SIGTERM, 1, 143, "SIGTERM"},
                                           StopCase{"SIGTERMTwice", SIGTERM, 2, 143, "SIGTERM"},
                                           StopCase{"SIGHUP", SIGHUP, 1, 129, "SIGHUP"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(CallerNewStopTest, AfterSIGKILLTheLeftoverIsNamedByTheNextTryAndKept) {
  ASSERT_TRUE(startAndWaitForSpeaking("n")) << "the command finished before it could be killed";
  ::kill(child, SIGKILL);
  const int status = *ended(true);
  ASSERT_TRUE(WIFSIGNALED(status));
  const fs::path leftover = root / ".n.partial";
  ASSERT_TRUE(fs::is_regular_file(leftover / "greeting.wav"));
  const auto greetingBytes = fs::file_size(leftover / "greeting.wav");

  ASSERT_TRUE(start({fakecallBinary(), "caller", "new", (root / "n").string(), "--name", "Nia", "--photo", kPhoto}));
  const int again = *ended(true);
  ASSERT_TRUE(WIFEXITED(again));
  EXPECT_EQ(WEXITSTATUS(again), 1);
  EXPECT_EQ(readAll(errFile()), "fakecall caller new: " + (root / "n").string() +
                                    ": the unfinished folder of an earlier try that was killed is in the way: " +
                                    leftover.string() +
                                    " (nothing was deleted; keep what you need from it, remove it, and try again)\n");
  EXPECT_EQ(fs::file_size(leftover / "greeting.wav"), greetingBytes);
  EXPECT_EQ(root.entries(), ".n.partial");
}

// ---- a full disk: a tmpfs of a few hundred kB, mounted where only the child sees it

struct FullDiskCase {
  const char* name;
  const char* size;
  std::vector<std::string> extra;
  std::string message;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class CallerNewFullDiskTest : public CallerNewStopTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(CallerNewFullDiskTest, NamesTheFileInTheUsersFolderAndLeavesNothing) {
  const FullDiskCase& c = GetParam();
  const fs::path disk = root / "disk";
  fs::create_directories(disk);
  // The command runs in the mounted folder; the shell then lists what it left there.
  std::vector<std::string> argv{"unshare", "-rm", "sh", "-c",
                                "mount -t tmpfs -o size=\"$1\" tmpfs \"$2\" || exit 99; cd \"$2\" || exit 99; shift 2; "
                                "\"$@\"; echo \"exit $? left [$(ls -A)]\"",
                                "sh", c.size, disk.string(), fakecallBinary(), "caller", "new", "mine", "--name", "Nia",
                                "--photo", kPhoto, "--ringtone", kRingtone};
  argv.insert(argv.end(), c.extra.begin(), c.extra.end());
  ASSERT_TRUE(fs::is_regular_file(fakecallBinary())) << fakecallBinary() << ": build every target first";
  if (!start(argv)) GTEST_SKIP() << "unshare cannot be started, so no small disk can be made here";
  const int status = *ended(true);
  const std::string out = readAll(outFile()), err = readAll(errFile());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty())
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root or user namespaces): " << err;
  EXPECT_EQ(out, "exit 1 left []\n");
  EXPECT_EQ(err, "fakecall caller new: " + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CallerNewFullDiskTest,
    ::testing::Values(FullDiskCase{"TheRingtoneCopy", "128k", {}, "mine/ringtone.wav: cannot be written (No space left on device)"},
                      FullDiskCase{"TheSpokenGreeting", "400k", {"--greeting", kLongText},
                                   "mine/greeting.wav: cannot be written (No space left on device)"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fc
