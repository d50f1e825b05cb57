#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace fc::platform {

// The sandbox ad network's clock and its two queues of timed work: the SDK lane, whose
// work the SDK thread runs, and the main lane, run by the main thread inside advanceTo.
// Work due at the same time runs in the order it was queued.
//
// Handed over (the default): the clock moves only in advanceTo. When SDK work is due by
// then, advanceTo wakes the SDK thread and waits until it has run that work.
// Free-running: the clock is real time times `speed`; the SDK thread sleeps until its next
// work is due (or new work is queued) and runs it without waiting for anyone.
//
// Every member marked "under the lock" is called with the network's mutex held; work runs
// with it released, so it may queue more work.
class SandboxSchedule {
 public:
  using Action = std::function<void()>;
  enum class Lane { Sdk, Main };

  // Lifetime: `mutex` must outlive the schedule (its SDK thread takes it until stop()).
  SandboxSchedule(std::mutex& mutex, bool freeRunning, double speed);
  ~SandboxSchedule();  // stops the SDK thread
  SandboxSchedule(const SandboxSchedule&) = delete;
  SandboxSchedule& operator=(const SandboxSchedule&) = delete;

  // Under the lock. The time that requests and events are timed from.
  double now();
  // Under the lock.
  void at(Lane lane, double due, Action action);

  // Starts and stops the SDK thread (none in the web build). Work not yet run is dropped.
  void start();
  void stop();

  // Main thread: see SandboxAdNetwork::advanceTo.
  void advanceTo(double simTime);

  // Under the lock.
  std::thread::id threadId() const { return sdkThread_; }
  std::uint64_t deliveries() const { return deliveries_; }

 private:
  using Queue = std::map<std::pair<double, std::uint64_t>, Action>;

  bool dueBy(const Queue& q, double time) const { return !q.empty() && q.begin()->first.first <= time; }
  void runDue(Queue& q, std::unique_lock<std::mutex>& lock, double upTo);
  double realNow() const;
  void advanceHandedOver(std::unique_lock<std::mutex>& lock, double simTime);
  void threadMain();
  void handedOverLoop(std::unique_lock<std::mutex>& lock);
  void freeRunningLoop(std::unique_lock<std::mutex>& lock);

  std::mutex& mutex_;
  const bool freeRunning_;
  const double speed_;
  const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();

  double now_ = 0.0;     // the time that requests and events are timed from
  double target_ = 0.0;  // the time handed over by the latest advanceTo
  std::uint64_t sequence_ = 0;
  Queue sdk_, main_;

  std::condition_variable wake_, done_;
  std::uint64_t requested_ = 0, finished_ = 0;  // hand-overs asked for and completed
  std::uint64_t deliveries_ = 0;                // times the SDK thread woke to deliver
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id sdkThread_;
  bool inSdkEvents_ = false;  // web build: SDK work is running on the main thread
};

}  // namespace fc::platform
