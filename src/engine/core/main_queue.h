#pragma once
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace fc {

// Work posted from any thread, run on the main thread at the start of the next frame, in
// the order it was posted. The only door from a foreign thread into app state.
class MainQueue {
 public:
  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
  }
  // Main thread only. Work posted while draining runs in the next drain. Work that throws
  // is reported to `onError` (when given) and the rest still runs, each item once.
  void drain(const std::function<void(const char*)>& onError = {}) {
    {
      std::lock_guard lock(mutex_);
      running_.swap(pending_);
    }
    for (auto& w : running_) {
      try {
        w();
      } catch (const std::exception& e) {
        if (onError) onError(e.what());
      } catch (...) {
        if (onError) onError("unknown exception");
      }
    }
    running_.clear();
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return pending_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
  std::vector<std::function<void()>> running_;
};

}  // namespace fc
