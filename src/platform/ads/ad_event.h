#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace fc::platform {

// Names one subscription; 0 is never handed out. Tokens are unique across all events of
// the process, so one list of tokens can be kept for many events.
using SubscriptionToken = std::uint64_t;

// Told of every subscription change of the events that share it (recording doubles use
// it to see subscriptions in call order). Called after the change, outside any lock.
using SubscriptionWatcher = std::function<void(std::string_view event, bool added)>;

// One event of an ad SDK: an ordered list of handlers. A handler is added at the end of
// the list; the same handler may be added several times and each addition is called once
// per event, in the order of subscription. Thread-safe: `emit` may run on any thread,
// and handlers may subscribe or unsubscribe from inside a call.
// Once `unsubscribe` returns, the handler is not running on any other thread and is never
// called again: it waits for a call already in progress (a handler unsubscribing itself
// does not wait for its own call). So a handler may capture what its owner frees after
// unsubscribing.
template <class... Args>
class AdEvent {
 public:
  using Handler = std::function<void(Args...)>;

  explicit AdEvent(std::string_view name, const SubscriptionWatcher* watcher = nullptr)
      : name_(name), watcher_(watcher) {}
  AdEvent(const AdEvent&) = delete;
  AdEvent& operator=(const AdEvent&) = delete;

  std::string_view name() const { return name_; }

  SubscriptionToken subscribe(Handler handler) {
    const SubscriptionToken token = nextToken();
    {
      std::lock_guard lock(mutex_);
      auto next = std::make_shared<List>(*list_);
      next->push_back({token, std::make_shared<Slot>(std::move(handler))});
      list_ = std::move(next);
    }
    notify(true);
    return token;
  }

  // False when the token is not subscribed to this event. Waits for calls of the handler
  // in progress on other threads.
  bool unsubscribe(SubscriptionToken token) {
    std::vector<Entry> removed;
    {
      std::lock_guard lock(mutex_);
      auto next = std::make_shared<List>(*list_);
      for (const Entry& e : *next)
        if (e.token == token) removed.push_back(e);
      if (removed.empty()) return false;
      std::erase_if(*next, [token](const Entry& e) { return e.token == token; });
      list_ = std::move(next);
    }
    for (const Entry& e : removed) e.handler->retire();
    notify(false);
    return true;
  }

  void emit(Args... args) const {
    std::shared_ptr<const List> snapshot;
    {
      std::lock_guard lock(mutex_);
      snapshot = list_;
    }
    for (const Entry& e : *snapshot) e.handler->call(args...);
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return list_->size();
  }

 private:
  // One subscribed handler and the calls of it in progress. A retired slot is not called
  // again; retiring waits until no other thread is inside it.
  class Slot {
   public:
    explicit Slot(Handler h) : handler_(std::move(h)) {}
    void call(Args... args) {
      {
        std::lock_guard lock(m_);
        if (retired_) return;
        ++running_;
      }
      struct Leave {
        Slot& s;
        ~Leave() {
          callingHere().pop_back();
          std::lock_guard lock(s.m_);
          --s.running_;
          s.idle_.notify_all();
        }
      } leave{*this};
      callingHere().push_back(this);
      handler_(args...);
    }
    void retire() {
      // Calls of this slot on this thread (a handler unsubscribing itself) are not waited for.
      const auto own = static_cast<int>(std::count(callingHere().begin(), callingHere().end(), this));
      std::unique_lock lock(m_);
      retired_ = true;
      idle_.wait(lock, [&] { return running_ <= own; });
    }

   private:
    // The slots whose handlers this thread is inside, innermost last.
    static std::vector<const Slot*>& callingHere() {
      thread_local std::vector<const Slot*> slots;
      return slots;
    }
    Handler handler_;
    std::mutex m_;
    std::condition_variable idle_;
    int running_ = 0;
    bool retired_ = false;
  };
  struct Entry {
    SubscriptionToken token;
    std::shared_ptr<Slot> handler;
  };
  using List = std::vector<Entry>;

  static SubscriptionToken nextToken() {
    static std::atomic<SubscriptionToken> counter{0};
    return ++counter;
  }
  void notify(bool added) const {
    if (watcher_ && *watcher_) (*watcher_)(name_, added);
  }

  std::string_view name_;
  const SubscriptionWatcher* watcher_;
  mutable std::mutex mutex_;
  std::shared_ptr<const List> list_ = std::make_shared<List>();
};

}  // namespace fc::platform
