#include "platform/ads/sandbox_schedule.h"

#include <algorithm>

#ifndef __EMSCRIPTEN__
#include <pthread.h>
#include <csignal>
#endif

namespace fc::platform {

SandboxSchedule::SandboxSchedule(std::mutex& mutex, bool freeRunning, double speed)
    : mutex_(mutex), freeRunning_(freeRunning), speed_(speed > 0.0 ? speed : 1.0) {}

SandboxSchedule::~SandboxSchedule() { stop(); }

double SandboxSchedule::now() {
  if (freeRunning_) now_ = std::max(now_, realNow());
  return now_;
}

void SandboxSchedule::at(Lane lane, double due, Action action) {
  Queue& q = lane == Lane::Sdk ? sdk_ : main_;
  q.emplace(std::make_pair(due, ++sequence_), std::move(action));
  // A free-running thread may be asleep until later work: it must look again.
  if (freeRunning_ && lane == Lane::Sdk) wake_.notify_all();
}

double SandboxSchedule::realNow() const {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - origin_;
  return elapsed.count() * speed_;
}

// Runs the work due by `upTo`, each at its own due time, so a request made from inside
// that work is timed from the event that caused it. Then the clock is at least at upTo.
void SandboxSchedule::runDue(Queue& q, std::unique_lock<std::mutex>& lock, double upTo) {
  // Stopping is asked for only by the network's destructor, so it only ends a free-running
  // thread's batch: work left is dropped.
  while (!stopping_ && dueBy(q, upTo)) {
    now_ = std::max(now_, q.begin()->first.first);
    Action a = std::move(q.extract(q.begin()).mapped());
    lock.unlock();
    a();
    lock.lock();
  }
  now_ = std::max(now_, upTo);
}

void SandboxSchedule::start() {
#ifndef __EMSCRIPTEN__
  std::lock_guard lock(mutex_);
  // SIGINT and SIGTERM sent to the process are the main thread's: its handler tells the
  // first (stop at the end of the frame) from the second (end at once) only if both land
  // on one thread, one after the other. The thread starts with them blocked, as it inherits
  // the mask of the thread that makes it.
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  thread_ = std::thread([this] { threadMain(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sdkThread_ = thread_.get_id();
#endif
}

void SandboxSchedule::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SandboxSchedule::advanceTo(double simTime) {
  std::unique_lock lock(mutex_);
#ifdef __EMSCRIPTEN__
  // A page has no threads to spare: the SDK lane's due work runs here first, as the SDK
  // thread would run it while this call waits; it still posts to the main queue.
  if (inSdkEvents_) return;
  const double time = freeRunning_ ? realNow() : simTime;
  if (time > target_) target_ = time;
  inSdkEvents_ = true;
  runDue(sdk_, lock, target_);
  inSdkEvents_ = false;
#else
  if (std::this_thread::get_id() == sdkThread_) return;
  if (freeRunning_)
    target_ = std::max(target_, realNow());
  else
    advanceHandedOver(lock, simTime);
#endif
  runDue(main_, lock, target_);
}

void SandboxSchedule::advanceHandedOver(std::unique_lock<std::mutex>& lock, double simTime) {
  if (simTime > target_) target_ = simTime;
  // The SDK thread sleeps until one of its events is due: a frame without one costs no
  // hand-off and no system call, and the clock moves exactly as the thread would move it.
  if (dueBy(sdk_, target_)) {
    const std::uint64_t ticket = ++requested_;
    wake_.notify_all();
    done_.wait(lock, [&] { return finished_ >= ticket; });
  } else {
    now_ = target_;
  }
}

void SandboxSchedule::threadMain() {
  std::unique_lock lock(mutex_);
  if (freeRunning_)
    freeRunningLoop(lock);
  else
    handedOverLoop(lock);
}

void SandboxSchedule::handedOverLoop(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || finished_ != requested_; });
    if (stopping_) return;
    ++deliveries_;
    runDue(sdk_, lock, target_);
    finished_ = requested_;
    done_.notify_all();
  }
}

void SandboxSchedule::freeRunningLoop(std::unique_lock<std::mutex>& lock) {
  // Sleeps at most this long at a time, so a far-off due time needs no large conversion.
  constexpr double kLongestSleep = 1.0;
  while (!stopping_) {
    if (sdk_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const double time = realNow();
    const double due = sdk_.begin()->first.first;
    if (due > time) {
      wake_.wait_for(lock, std::chrono::duration<double>(std::min((due - time) / speed_, kLongestSleep)));
      continue;
    }
    ++deliveries_;
    runDue(sdk_, lock, time);
  }
}

}  // namespace fc::platform
