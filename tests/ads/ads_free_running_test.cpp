// The ad manager against the sandbox ad network running on its own clock, as a real SDK
// does: its thread delivers events whenever they are due while the main thread runs
// frames, switches scenes (managers created and destroyed) and tears the whole runtime
// down. Run under AddressSanitizer and ThreadSanitizer, which watch every touch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "ads/ads_manger.h"
#include "ads_fixture.h"
#include "app/register.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/handle.h"
#include "platform/ads/sandbox_ad_network.h"
#include "platform/ads/sandbox_wiring.h"
#include "platform/platform.h"

namespace fc::testing {
namespace {

using platform::SandboxAdNetwork;
using Clock = std::chrono::steady_clock;

// Simulated seconds per real second: the profile's latencies of one to two seconds take
// two to four milliseconds.
constexpr double kSpeed = 500.0;

// Makes `net` the runtime's primary and fallback ad SDK, with the key the managers read.
void attachAds(Runtime& rt, SandboxAdNetwork& net) {
  platform::install(rt).primarySdkKey = kConfiguredKey;
  platform::connectSandboxAds(rt, net);
}

platform::AdProfile flakyProfile(std::uint64_t seed) {
  platform::AdProfile p;
  p.name = "stress";
  p.seed = seed;
  p.initLatency = 0.5;
  p.defaults.fillRate = 0.6;
  p.defaults.loadLatency = 1.5;
  p.defaults.displayFailureRate = 0.3;
  p.defaults.rewardedSeconds = 3.0;
  p.fallback = p.defaults;
  p.fallback.loadLatency = 2.0;
  return p;
}

// What the runtime's log shows of the managers' handlers: every line must be written on
// the main thread.
struct LogWatch {
  std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<int> offMainThread{0};
  int displayed = 0;  // lines of the manager's interstitial-displayed handler
  int errors = 0;
  std::string firstError;

  void watch(Log& log) {
    log.setTerminal(nullptr);
    log.setObserver([this](const LogEntry& e) {
      if (std::this_thread::get_id() != mainThread) ++offMainThread;
      if (e.message.starts_with("Dispayeeed")) ++displayed;
      if (e.level == LogLevel::Error && errors++ == 0) firstError = e.message;
    });
  }
};

class AdsFreeRunning : public ::testing::Test {
 protected:
  AdsFreeRunning() {
    registerAllTypes(types);
    sdkLog.setTerminal(nullptr);
  }

  std::unique_ptr<Runtime> makeRuntime(SandboxAdNetwork& net) {
    auto rt = std::make_unique<Runtime>(types, RuntimeSettings{});
    logWatch.watch(rt->log());
    rt->catalog().declareText("three", adsScene("", 3));
    rt->catalog().declareText("one", adsScene());
    rt->catalog().declareText("none", R"({"objects": []})");
    attachAds(*rt, net);
    return rt;
  }
  static AdsManger* manager(Runtime& rt, const char* path) {
    SceneObject* o = rt.findPath(path);
    return o ? o->getComponent<AdsManger>().get() : nullptr;
  }
  // What a person does in a scene with managers: shows adverts, the banner, closes.
  static void useManagers(Runtime& rt, SandboxAdNetwork& net, int i) {
    for (const char* path : {"Ads", "Ads2", "Ads3"}) {
      AdsManger* m = manager(rt, path);
      if (!m) continue;
      if (i % 3 == 0) m->showInterstitial();
      if (i % 5 == 0) m->ShowRewardedVideo();
      if (i % 7 == 0) m->ShowBanner();
      if (i % 7 == 3) m->HideBanner();
    }
    if (i % 2) net.closeAd();
  }
  static std::size_t primarySubscriptions(SandboxAdNetwork& net) {
    auto& e = net.primary().events();
    return e.sdkInitialized.size() + e.interstitialLoaded.size() + e.interstitialLoadFailed.size() +
           e.interstitialDisplayed.size() + e.interstitialDisplayFailed.size() + e.interstitialHidden.size() +
           e.rewardReceivedWithInfo.size() + e.rewardedLoaded.size() + e.rewardedLoadFailed.size() +
           e.rewardedDisplayFailed.size() + e.rewardedDisplayed.size() + e.rewardedClicked.size() +
           e.rewardedHidden.size() + e.rewardReceived.size();
  }
  void expectCleanLog() {
    EXPECT_EQ(logWatch.offMainThread.load(), 0);
    EXPECT_EQ(logWatch.errors, 0) << logWatch.firstError;
  }

  TypeRegistry types;
  Log sdkLog;  // the network's own: its thread writes to it
  LogWatch logWatch;
};

TEST_F(AdsFreeRunning, ScenesSwitchedWhileTheSdkThreadDeliversReachOnlyLiveManagersOnTheMainThread) {
  SandboxAdNetwork net(flakyProfile(9), sdkLog, {.freeRunning = true, .speed = kSpeed});
  auto rt = makeRuntime(net);
  const std::shared_ptr<const HandleTable> handles = rt->handleTable();
  ASSERT_TRUE(rt->startScene("three"));
  const auto started = Clock::now();
  constexpr int kSwitches = 500;
  static const char* const kScenes[] = {"three", "none", "one", "three"};
  // On a loaded machine the SDK thread may have delivered little by the last switch: the
  // switches go on (at most 20 s more) until it has delivered a hundred times.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < kSwitches || (net.sdkThreadDeliveries() <= 100u && Clock::now() < deadline); ++i) {
    rt->loadScene(kScenes[i % 4]);
    rt->step(0.5f);
    rt->step(0.5f);
    useManagers(*rt, net, i);
    rt->step(0.5f);
    // Most managers are gone before their events are handed over; now and then the scene
    // stays until a live manager's handler has run.
    if (i % 100 == 99) {
      const int before = logWatch.displayed;
      const auto limit = Clock::now() + std::chrono::seconds(2);
      for (int f = 0; logWatch.displayed == before && Clock::now() < limit; ++f) {
        rt->step(0.5f);
        useManagers(*rt, net, f);
      }
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const std::uint64_t deliveries = net.sdkThreadDeliveries();
  std::printf("[ stress   ] %d scene switches in %.2f s, %llu deliveries of the SDK thread, %d displays\n", kSwitches,
              seconds, static_cast<unsigned long long>(deliveries), logWatch.displayed);

  expectCleanLog();
  EXPECT_GT(deliveries, 100u);      // events flew all along
  EXPECT_GE(logWatch.displayed, kSwitches / 100);  // and reached live managers' handlers
  rt->loadScene("none");
  rt->step(0.5f);
  EXPECT_EQ(primarySubscriptions(net), 0u);  // every manager that went unsubscribed
  rt.reset();
  EXPECT_EQ(handles->liveCount(), 0u);  // nothing of the run outlives it
}

// Counts the events that reach a handler holding a way to post to a runtime that is gone:
// such posts must be dropped.
struct LateSubscriber {
  std::atomic<int> posted{0}, dropped{0};
  void follow(SandboxAdNetwork& net, Runtime& rt) {
    const MainQueue::Poster poster = rt.mainQueue().poster();
    auto note = [this, poster] { (poster.post([] {}) ? posted : dropped).fetch_add(1); };
    auto& e = net.primary().events();
    e.interstitialLoaded.subscribe([note](const std::string&) { note(); });
    e.interstitialLoadFailed.subscribe([note](const std::string&, int) { note(); });
  }
};

TEST_F(AdsFreeRunning, TheWholeRuntimeTornDownWhileEventsFlyDropsThemAndLeavesNothingBehind) {
  const auto started = Clock::now();
  constexpr int kRounds = 300;
  int droppedRounds = 0, deliveredRounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    LateSubscriber late;  // outlives the network, whose thread calls it
    auto net = std::make_unique<SandboxAdNetwork>(flakyProfile(100 + round), sdkLog,
                                                  platform::SandboxOptions{.freeRunning = true, .speed = kSpeed});
    auto rt = makeRuntime(*net);
    late.follow(*net, *rt);
    const std::shared_ptr<const HandleTable> handles = rt->handleTable();
    ASSERT_TRUE(rt->startScene(round % 2 ? "three" : "one"));
    // Frames until the managers are set up and the SDK thread has delivered to them.
    const auto limit = Clock::now() + std::chrono::seconds(1);
    for (int f = 0; net->sdkThreadDeliveries() < 4 && Clock::now() < limit; ++f) {
      rt->step(0.5f);
      useManagers(*rt, *net, f);
    }
    deliveredRounds += net->sdkThreadDeliveries() >= 4;
    for (int i = 0; i < 12; ++i) net->primary().loadInterstitial("burst" + std::to_string(i));
    rt.reset();  // with the burst in flight
    EXPECT_EQ(primarySubscriptions(*net), 2u) << "round " << round;  // only the late subscriber's
    EXPECT_EQ(AdsManger::Instance.get(), nullptr);
    EXPECT_EQ(handles->liveCount(), 0u) << "round " << round;
    // Half the rounds see events reach the runtime that is gone; the others end the network
    // while its thread delivers the burst.
    if (round % 2 == 0) {
      net->primary().loadInterstitial("late");
      const auto waitLimit = Clock::now() + std::chrono::seconds(2);
      while (late.dropped.load() == 0 && Clock::now() < waitLimit) std::this_thread::yield();
    }
    net.reset();
    droppedRounds += late.dropped.load() > 0;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("[ stress   ] %d runtimes torn down in %.2f s, events dropped after teardown in %d rounds\n", kRounds,
              seconds, droppedRounds);
  expectCleanLog();
  EXPECT_EQ(deliveredRounds, kRounds);      // every runtime was torn down with events flying
  EXPECT_GE(droppedRounds, kRounds / 2);  // every waiting round saw its late event dropped
}

}  // namespace
}  // namespace fc::testing
