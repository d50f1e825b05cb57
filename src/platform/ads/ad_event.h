#pragma once
#include <atomic>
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
// NOTE: `emit` calls a snapshot of the list, so a handler removed while an emission is
// running on another thread may still be called once by that emission. A handler should
// therefore capture nothing that its unsubscription frees.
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
      next->push_back({token, std::make_shared<Handler>(std::move(handler))});
      list_ = std::move(next);
    }
    notify(true);
    return token;
  }

  // False when the token is not subscribed to this event.
  bool unsubscribe(SubscriptionToken token) {
    {
      std::lock_guard lock(mutex_);
      auto next = std::make_shared<List>(*list_);
      const auto before = next->size();
      std::erase_if(*next, [token](const Entry& e) { return e.token == token; });
      if (next->size() == before) return false;
      list_ = std::move(next);
    }
    notify(false);
    return true;
  }

  void emit(Args... args) const {
    std::shared_ptr<const List> snapshot;
    {
      std::lock_guard lock(mutex_);
      snapshot = list_;
    }
    for (const Entry& e : *snapshot) (*e.handler)(args...);
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return list_->size();
  }

 private:
  struct Entry {
    SubscriptionToken token;
    std::shared_ptr<const Handler> handler;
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
