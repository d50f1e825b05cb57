#pragma once
// The fakecall binary run as a child process, the way a person or a script runs it: its exit
// code or the signal that ended it, and what it printed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace fc::testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Ended {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;     // the signal that ended it, 0 when it exited
  std::string out, err;
};

class FakecallProcess {
 public:
  // Starts `fakecall ARGS...` with its stdout and stderr in files of `dir`. With a
  // `fileSizeLimit`, no file it writes can grow past that many bytes: a write beyond fails
  // as on a full disk (EFBIG).
  FakecallProcess(const std::vector<std::string>& args, const fs::path& dir, rlim_t fileSizeLimit = 0)
      : out_(dir / "child.stdout"), err_(dir / "child.stderr") {
    std::vector<std::string> all{FAKECALL_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child inherits the limit, and SIGXFSZ ignored so that the write fails instead.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    void (*oldHandler)(int) = SIG_DFL;
    if (fileSizeLimit) {
      struct rlimit small = old;
      small.rlim_cur = fileSizeLimit;
      ::setrlimit(RLIMIT_FSIZE, &small);
      oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    if (fileSizeLimit) {
      ::setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, oldHandler);
    }
    posix_spawn_file_actions_destroy(&files);
  }
  ~FakecallProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  FakecallProcess(const FakecallProcess&) = delete;
  FakecallProcess& operator=(const FakecallProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int sig) const { ::kill(pid_, sig); }

  // Waits (at most `limit`) for `ready` to hold, polling every millisecond; false when the
  // child ended or the time ran out first.
  template <class F>
  bool waitUntil(F&& ready, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (ready()) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = status;
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Waits for the end (killing the child after `limit`).
  Ended wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = status;
        pid_ = -1;
        break;
      }
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "fakecall did not end in " << limit.count() << " s; killed";
        ::kill(pid_, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Ended e;
    if (ended_ >= 0 && WIFEXITED(ended_)) e.exitCode = WEXITSTATUS(ended_);
    if (ended_ >= 0 && WIFSIGNALED(ended_)) e.signal = WTERMSIG(ended_);
    e.out = readFile(out_);
    e.err = readFile(err_);
    return e;
  }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  int ended_ = -1;  // the wait status, once it ended
};

// Runs `fakecall ARGS...` to its end.
inline Ended runFakecall(const std::vector<std::string>& args, const fs::path& dir) {
  FakecallProcess child(args, dir);
  EXPECT_TRUE(child.started()) << FAKECALL_BINARY;
  return child.wait();
}

// A copy of the bundled content to break on purpose.
inline fs::path copyBundledContent(const fs::path& to) {
  fs::copy(FAKECALL_SOURCE_CONTENT, to, fs::copy_options::recursive);
  return to;
}

}  // namespace fc::testing
