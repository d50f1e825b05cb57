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

// An owning subscription: unsubscribes when it goes (or on reset), waiting for a call of its
// handler already running on another thread. It holds its event weakly, so it may outlive
// the event (then there is nothing left to undo). Move-only.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept : undo_(std::exchange(other.undo_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      undo_ = std::exchange(other.undo_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto undo = std::exchange(undo_, {})) undo();
  }
  bool active() const { return static_cast<bool>(undo_); }

 private:
  template <class...>
  friend class AdEvent;
  explicit Subscription(std::function<void()> undo) : undo_(std::move(undo)) {}
  std::function<void()> undo_;
};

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

  // Lifetime: `name` and `watcher` are kept, not copied: both must outlive the event.
  explicit AdEvent(std::string_view name, const SubscriptionWatcher* watcher = nullptr)
      : core_(std::make_shared<Core>(name, watcher)) {}
  AdEvent(const AdEvent&) = delete;
  AdEvent& operator=(const AdEvent&) = delete;

  std::string_view name() const { return core_->name; }

  // Lifetime: the handler and what it captures are kept until unsubscribe(token) returns or
  // the event goes.
  SubscriptionToken subscribe(Handler handler) { return core_->subscribe(std::move(handler)); }

  // The same, owned: the handler stays subscribed while the returned Subscription lives.
  [[nodiscard]] Subscription listen(Handler handler) {
    const SubscriptionToken token = core_->subscribe(std::move(handler));
    return Subscription([weak = std::weak_ptr<Core>(core_), token] {
      if (auto core = weak.lock()) core->unsubscribe(token);
    });
  }

  // False when the token is not subscribed to this event. Waits for calls of the handler
  // in progress on other threads.
  bool unsubscribe(SubscriptionToken token) { return core_->unsubscribe(token); }

  void emit(Args... args) const {
    std::shared_ptr<const List> snapshot;
    {
      std::lock_guard lock(core_->mutex);
      snapshot = core_->list;
    }
    for (const Entry& e : *snapshot) e.handler->call(args...);
  }

  std::size_t size() const {
    std::lock_guard lock(core_->mutex);
    return core_->list->size();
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

  // The handler list, shared with the Subscriptions that may outlive the event.
  struct Core {
    Core(std::string_view n, const SubscriptionWatcher* w) : name(n), watcher(w) {}
    SubscriptionToken subscribe(Handler handler) {
      const SubscriptionToken token = nextToken();
      {
        std::lock_guard lock(mutex);
        auto next = std::make_shared<List>(*list);
        next->push_back({token, std::make_shared<Slot>(std::move(handler))});
        list = std::move(next);
      }
      notify(true);
      return token;
    }
    bool unsubscribe(SubscriptionToken token) {
      std::vector<Entry> removed;
      {
        std::lock_guard lock(mutex);
        auto next = std::make_shared<List>(*list);
        for (const Entry& e : *next)
          if (e.token == token) removed.push_back(e);
        if (removed.empty()) return false;
        std::erase_if(*next, [token](const Entry& e) { return e.token == token; });
        list = std::move(next);
      }
      for (const Entry& e : removed) e.handler->retire();
      notify(false);
      return true;
    }
    void notify(bool added) const {
      if (watcher && *watcher) (*watcher)(name, added);
    }

    std::string_view name;
    const SubscriptionWatcher* watcher;
    mutable std::mutex mutex;
    std::shared_ptr<const List> list = std::make_shared<List>();
  };
  std::shared_ptr<Core> core_;
};

}  // namespace fc::platform
