#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace fc {

// Work posted from any thread, run on the main thread at the start of the next frame, in
// the order it was posted. The only door from a foreign thread into app state.
class MainQueue {
  struct Door;

 public:
  // A way to post that may outlive the queue: once the queue is gone, posting through it
  // drops the work. Copy it into handlers that run on foreign threads instead of a pointer
  // to the queue or its runtime.
  class Poster {
   public:
    // False when the queue is gone and the work was dropped.
    bool post(std::function<void()> work) const {
      if (!door_) return false;
      std::lock_guard lock(door_->mutex);
      if (!door_->queue) return false;
      door_->queue->post(std::move(work));
      return true;
    }

   private:
    friend class MainQueue;
    explicit Poster(std::shared_ptr<Door> door) : door_(std::move(door)) {}
    std::shared_ptr<Door> door_;
  };

  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;
  ~MainQueue() { close(); }
  // Waits for a post in progress through a Poster, shuts the door (posting through a Poster
  // drops the work from now on) and drops the work still queued. Main thread only.
  void close() {
    {
      std::lock_guard lock(door_->mutex);
      door_->queue = nullptr;
    }
    std::vector<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(pending_);
  }
  Poster poster() const { return Poster(door_); }

  // Lifetime: what `work` captures must stay valid until it runs; a scene may be replaced
  // before then, so hold a scene's objects by Ref. Work dropped by close() is destroyed unrun.
  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (!closed_) pending_.push_back(std::move(work));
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
  struct Door {
    explicit Door(MainQueue* q) : queue(q) {}
    std::mutex mutex;
    MainQueue* queue;
  };
  std::shared_ptr<Door> door_ = std::make_shared<Door>(this);
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::function<void()>> pending_;
  std::vector<std::function<void()>> running_;
};

}  // namespace fc
