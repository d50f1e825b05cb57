// Subscriptions of an SDK event: once unsubscribe returns, the handler is neither running
// nor ever called again, on any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/ads/ad_event.h"

namespace fc::platform {
namespace {

using namespace std::chrono_literals;

TEST(AdEvent, UnsubscribeWaitsForACallInProgressOnAnotherThread) {
  AdEvent<int> event("test");
  std::promise<void> inside;
  std::atomic<bool> finished{false};
  const auto token = event.subscribe([&](int) {
    inside.set_value();
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  std::thread sdk([&] { event.emit(1); });
  inside.get_future().wait();
  EXPECT_TRUE(event.unsubscribe(token));
  // Returning earlier would let the owner free what the handler still uses.
  EXPECT_TRUE(finished.load());
  sdk.join();
}

TEST(AdEvent, AnEmissionThatTookItsSnapshotBeforeUnsubscribeSkipsTheHandler) {
  AdEvent<int> event("test");
  std::promise<void> reached;
  std::promise<void> proceed;
  auto go = proceed.get_future().share();
  event.subscribe([&](int) {
    reached.set_value();
    go.wait();
  });
  std::atomic<int> calls{0};
  const auto token = event.subscribe([&](int) { ++calls; });
  std::thread sdk([&] { event.emit(1); });
  reached.get_future().wait();
  EXPECT_TRUE(event.unsubscribe(token));  // the second handler is not running: no wait
  proceed.set_value();
  sdk.join();
  EXPECT_EQ(calls.load(), 0);
}

TEST(AdEvent, AHandlerMayUnsubscribeItselfWithoutWaitingForItself) {
  AdEvent<int> event("test");
  SubscriptionToken token = 0;
  int calls = 0;
  token = event.subscribe([&](int) {
    ++calls;
    EXPECT_TRUE(event.unsubscribe(token));
  });
  event.emit(1);
  event.emit(2);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(event.unsubscribe(token));
}

// The owning form: the handler stays while its Subscription lives, moves with it, and an
// event that goes first leaves nothing to undo.
TEST(AdEvent, ASubscriptionUnsubscribesWhenItGoesAndMayOutliveItsEvent) {
  int calls = 0;
  Subscription kept;
  {
    AdEvent<int> event("test");
    {
      Subscription first = event.listen([&](int) { ++calls; });
      event.emit(1);
      kept = std::move(first);  // the moved-from one undoes nothing
    }
    event.emit(2);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(kept.active());
    Subscription second = event.listen([&](int) { calls += 10; });
    second.reset();
    EXPECT_FALSE(second.active());
    event.emit(3);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(event.size(), 1u);
  }
  kept.reset();  // the event is gone: nothing to unsubscribe from, nothing touched
  EXPECT_FALSE(kept.active());
}

TEST(AdEvent, ASubscriptionEndedWhileItsHandlerRunsOnAnotherThreadWaitsForIt) {
  AdEvent<int> event("test");
  std::promise<void> inside;
  std::atomic<bool> finished{false};
  Subscription s = event.listen([&](int) {
    inside.set_value();
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  std::thread sdk([&] { event.emit(1); });
  inside.get_future().wait();
  s.reset();
  EXPECT_TRUE(finished.load());
  sdk.join();
}

}  // namespace
}  // namespace fc::platform
