// The sandbox ad network on its own clock: its thread delivers primary events when they
// are due, with no advanceTo to wait in, while the fallback SDK's events still wait for
// the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ads/sandbox_ad_network.h"
#include "support/deadline.h"

namespace fc::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

AdProfile fastProfile(double fillRate, double loadLatency) {
  AdProfile p;
  p.name = "free";
  p.seed = 5;
  p.initLatency = 0.2;
  p.defaults.fillRate = fillRate;
  p.defaults.loadLatency = loadLatency;
  p.fallback = p.defaults;
  return p;
}

// Counts the events of one kind and the threads they came on.
struct Seen {
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
  bool offSdkThread = false;
  std::thread::id sdkThread;

  void note() {
    std::lock_guard lock(m);
    ++count;
    if (std::this_thread::get_id() != sdkThread) offSdkThread = true;
    cv.notify_all();
  }
  bool waitFor(int n, std::chrono::milliseconds limit) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, limit, [&] { return count >= n; });
  }
  int seen() {
    std::lock_guard lock(m);
    return count;
  }
};

class FreeRunningSandbox : public testing::Test {
 protected:
  FreeRunningSandbox() {
    log_.setTerminal(nullptr);
    log_.setKeep(true);
  }
  void start(AdProfile profile, double speed) {
    net_ = std::make_unique<SandboxAdNetwork>(std::move(profile), log_, SandboxOptions{true, speed});
    loaded_.sdkThread = failed_.sdkThread = net_->sdkThreadId();
    net_->primary().events().interstitialLoaded.subscribe([this](const std::string&) { loaded_.note(); });
    net_->primary().events().interstitialLoadFailed.subscribe([this](const std::string&, int) { failed_.note(); });
  }
  std::size_t logged(const std::string& line) const {
    std::size_t n = 0;
    for (const auto& e : log_.entries()) n += e.message == line;
    return n;
  }

  Log log_;
  Seen loaded_, failed_;
  std::unique_ptr<SandboxAdNetwork> net_;
};

TEST_F(FreeRunningSandbox, PrimaryEventsArriveOnTheSdkThreadWhenDueWithNoFrameToWaitIn) {
  start(fastProfile(1.0, 2.0), 20.0);  // 2 simulated seconds are 0.1 real seconds
  const auto asked = Clock::now();
  net_->primary().loadInterstitial("u1");
  EXPECT_EQ(net_->interstitialState("u1"), SandboxAdNetwork::UnitState::Loading);
  ASSERT_TRUE(loaded_.waitFor(1, 5s));  // advanceTo is never called
  const auto took = Clock::now() - asked;
  EXPECT_GE(took, 95ms);  // not before its latency
  EXPECT_FALSE(loaded_.offSdkThread);
  EXPECT_NE(net_->sdkThreadId(), std::this_thread::get_id());
  EXPECT_EQ(net_->interstitialState("u1"), SandboxAdNetwork::UnitState::Ready);
  EXPECT_GE(net_->now(), 2.0);
  EXPECT_GE(net_->sdkThreadDeliveries(), 1u);
}

TEST_F(FreeRunningSandbox, AnEarlierEventWakesTheThreadOutOfALongerSleep) {
  AdProfile p = fastProfile(1.0, 1.0);
  p.units["slow"] = p.defaults;
  p.units["slow"].loadLatency = 600.0;  // 30 real seconds
  start(p, 20.0);
  net_->primary().loadInterstitial("slow");
  std::this_thread::sleep_for(20ms);  // the thread is asleep until the slow one is due
  net_->primary().loadInterstitial("fast");
  ASSERT_TRUE(loaded_.waitFor(1, 5s));
  EXPECT_EQ(net_->interstitialState("fast"), SandboxAdNetwork::UnitState::Ready);
  EXPECT_EQ(net_->interstitialState("slow"), SandboxAdNetwork::UnitState::Loading);
}

TEST_F(FreeRunningSandbox, TheFallbackSdksEventsWaitForTheMainThread) {
  start(fastProfile(1.0, 0.2), 20.0);  // 10 real milliseconds
  FallbackAdSdk& fallback = net_->fallback();
  fallback.initialize("k", {"f1"});
  fallback.loadInterstitial();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(logged("ads: fallback event interstitialLoaded"), 0u);
  net_->advanceTo(0.0);  // the argument does not matter: the network keeps its own time
  EXPECT_EQ(logged("ads: fallback event interstitialLoaded"), 1u);
  EXPECT_TRUE(fallback.isInterstitialReady());
}

TEST_F(FreeRunningSandbox, ANetworkDestroyedWhileItsThreadDeliversCallsNoHandlerAfterwards) {
  // Each round: a burst of loads due at once, the network destroyed in the middle of it. The
  // first event of a burst holds the SDK thread until the destruction has begun, so every
  // round ends with events still queued, however fast or slow the machine is.
  int deliveredInRounds = 0;
  for (int round = 0; round < 100; ++round) {
    start(fastProfile(0.5, 0.01), 10.0);  // 1 real millisecond
    std::atomic<bool> inside{false}, destroying{false};
    const auto hold = [&] {
      if (inside.exchange(true)) return;
      const fc::TestDeadline deadline(std::chrono::seconds(30));
      while (!destroying.load() && !deadline.passed()) std::this_thread::yield();
      std::this_thread::sleep_for(10ms);  // the destructor asks the thread to stop meanwhile
    };
    net_->primary().events().interstitialLoaded.subscribe([hold](const std::string&) { hold(); });
    net_->primary().events().interstitialLoadFailed.subscribe([hold](const std::string&, int) { hold(); });
    for (int i = 0; i < 20; ++i) net_->primary().loadInterstitial("u" + std::to_string(i));
    const fc::TestDeadline deadline(std::chrono::seconds(30));
    while (!inside.load() && !deadline.passed()) std::this_thread::yield();
    ASSERT_TRUE(inside.load()) << "round " << round << ": no event reached its handler in 30 s";
    destroying = true;
    net_.reset();
    const int after = loaded_.seen() + failed_.seen();
    std::this_thread::sleep_for(1ms);
    EXPECT_EQ(loaded_.seen() + failed_.seen(), after) << "round " << round;
    deliveredInRounds += after;
    loaded_.count = failed_.count = 0;
    log_.clearEntries();
  }
  // The rounds ended with events still queued: the destruction overlapped delivery.
  EXPECT_LT(deliveredInRounds, 100 * 20);
}

}  // namespace
}  // namespace fc::platform
