#include "app/stop_signals.h"

namespace fc {

namespace {
std::atomic<int> gStop{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

extern "C" void onCommandStopSignal(int sig) { gStop = sig; }
}  // namespace

std::atomic<int>& commandStop() { return gStop; }

StopSignals::StopSignals() {
  gStop = 0;
  struct sigaction sa {};
  sa.sa_handler = onCommandStopSignal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &old_[i]);
}

StopSignals::~StopSignals() {
  release();
  for (std::size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &old_[i], nullptr);
}

void StopSignals::hold() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &before_);
  held_ = true;
}

void StopSignals::release() {
  if (held_) sigprocmask(SIG_SETMASK, &before_, nullptr);
  held_ = false;
}

const char* signalName(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP"; }

}  // namespace fc
