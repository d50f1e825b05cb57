#pragma once
// How the commands that write files (caller new, caller import, caller export) stop on
// SIGINT, SIGTERM or SIGHUP: the handler only notes the signal, the command sees it, removes
// what it made and ends with 128 + the signal.
#include <atomic>
#include <csignal>

namespace fc {

// The signal that asked to stop, 0 while none. An atomic, not a volatile sig_atomic_t: the
// signal may land on another thread (a synthesiser's) while the main thread reads it.
// Lifetime: lives for the whole process.
std::atomic<int>& commandStop();

// The command's handlers for SIGINT, SIGTERM and SIGHUP, for its lifetime; commandStop() is
// 0 when it starts. Without SA_RESTART, so a read or write that waits is cut short and the
// stop is seen at once.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // Held back while the command's one visible step (a rename) is made, so that a stop means
  // nothing was written.
  void hold();
  void release();

 private:
  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction old_[3]{};
  sigset_t before_{};
  bool held_ = false;
};

// "SIGINT", "SIGTERM" or "SIGHUP".
const char* signalName(int sig);

}  // namespace fc
