/*
 * Ad SDK events arriving on a foreign thread, in the middle of an emission or over many scene
 * visits must reach a living manager and leave nothing behind once it is gone. The first tests use
 * recording SDKs: they emit events, run frames with w.frames, and compare the call log, which take
 * and clear empty between steps. The sandbox tests instead build a simulated network from a named
 * profile, let it run for a stretch of game time, and judge the result by log lines, manager
 * counters and taps on the canvas.
 */
#include <future>
#include <thread>

#include "ads_fixture.h"
#include "platform/ads/sandbox_wiring.h"

namespace fc::testing {
namespace {

using Calls = std::vector<std::string>;
using platform::runOnOtherThread;

using AdsThreads = AdsTest;

TEST_F(AdsThreads, EventsFromAnotherThreadTakeEffectOnTheMainThreadInTheNextFrame) {
  boot();
  runOnOtherThread([&] { sdks.primary.events().sdkInitialized.emit(platform::SdkConfiguration{}); });
  EXPECT_TRUE(sdks.calls.calls().empty());
  w.frames(1, kDt);
  EXPECT_EQ(sdks.calls.count("loadInterstitial(u1)"), 1u);
  manager().InitializeRewardedAds();
  runOnOtherThread([&] {
    auto& e = sdks.primary.events();
    e.interstitialLoadFailed.emit("u3", -1);
    e.interstitialDisplayed.emit("u2", platform::AdInfo{});
    e.rewardedLoadFailed.emit("r", -1);
    e.interstitialHidden.emit("u2");
  });
  // The four emissions have happened, yet the counter stands at 0, because handler effects wait
  // for the next frame on the main thread.
  EXPECT_EQ(manager().interstitialRetries(), 0);
  sdks.calls.clear();
  w.frames(1, kDt);
  EXPECT_EQ(manager().interstitialRetries(), 1);
  EXPECT_EQ(manager().rewardedRetries(), 1);
  EXPECT_EQ(w.count("Dispayeeedu2"), 1u);
  // The two failures raise one counter each but add no rewarded load here: a retry waits, so this
  // frame records just these three loads.
  EXPECT_EQ(sdks.calls.take(), (Calls{"loadInterstitial(u3)", "loadInterstitial(u2)", "loadInterstitial(u1)"}));
}

TEST_F(AdsThreads, AnEventAlreadyOnItsWayWhenTheManagerIsDestroyedDoesNothing) {
  // Two promises fix the interleaving: `reached` reports that the emission is inside the first
  // subscriber, `proceed` lets it go on to the handlers after it.
  std::promise<void> reached, proceed;
  auto go = proceed.get_future().share();
  // Subscribed before the manager's handler, so it holds the emission in the middle.
  sdks.primary.events().interstitialLoadFailed.subscribe([&](const std::string&, int) {
    // A promise can be set once, so this test may emit interstitialLoadFailed a single time.
    reached.set_value();
    go.wait();
  });
  boot();
  initComplete();
  std::thread sdkThread([&] { sdks.primary.events().interstitialLoadFailed.emit("u3", -1); });
  // Without this wait the scene could change before the emission begins, and no event would be
  // under way.
  reached.get_future().wait();
  w.rt->loadScene("other");
  w.frames(1, kDt);  // the manager is destroyed and unsubscribed; the emission goes on
  // Must come before the join, since the SDK thread is blocked on `go` until then.
  proceed.set_value();
  sdkThread.join();
  sdks.calls.clear();
  w.frames(200, kDt);
  EXPECT_TRUE(sdks.calls.calls().empty());
  EXPECT_TRUE(w.errors().empty());
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 0u);
}

TEST_F(AdsThreads, TenSceneVisitsLeaveOneSetOfHandlersAndInitialiseTheFallbackOnce) {
  auto& e = sdks.primary.events();
  for (int visit = 0; visit < 10; ++visit) {
    w.rt->loadScene("ads");
    w.frames(3, kDt);
    runOnOtherThread([&] { e.sdkInitialized.emit(platform::SdkConfiguration{}); });
    w.frames(1, kDt);
    manager().InitializeRewardedAds();
    // A handler left over from an earlier visit would make these sizes 2 on the second visit.
    EXPECT_EQ(e.sdkInitialized.size(), 1u);
    EXPECT_EQ(e.interstitialLoadFailed.size(), 1u);
    EXPECT_EQ(e.rewardedLoadFailed.size(), 1u);
    EXPECT_EQ(sdks.fallback.showFailedHandlerCount(), 1u);
    w.rt->loadScene("other");
    w.frames(1, kDt);
    EXPECT_EQ(e.sdkInitialized.size(), 0u);
    EXPECT_EQ(e.interstitialHidden.size(), 0u);
    EXPECT_EQ(e.rewardReceived.size(), 0u);
    EXPECT_EQ(sdks.fallback.showFailedHandlerCount(), 0u);
  }
  // The key is set once per visit, ten in all, while the fallback is initialised on the first
  // visit and skipped on the other nine.
  EXPECT_EQ(sdks.calls.count("setSdkKey"), 10u);
  EXPECT_EQ(sdks.calls.count("fallback.initialize(fk,[f1,f2])"), 1u);
  // With no manager left, events reach nothing.
  sdks.calls.clear();
  runOnOtherThread([&] {
    e.interstitialLoadFailed.emit("u3", -1);
    e.sdkInitialized.emit(platform::SdkConfiguration{});
  });
  sdks.fallback.fireShowFailed({1, "x"});
  w.frames(10, kDt);
  EXPECT_TRUE(sdks.calls.calls().empty());
  EXPECT_TRUE(w.errors().empty());
}

// The app wired to the sandbox ad network, as a headless run has it.
class AdsOnTheSandbox : public ::testing::Test {
 protected:
  // Starts the scene with the named profile and plays `seconds` of game time in steps of `dt`;
  // 3600 s at 2 s a step is 1800 frames. The key is set before the start because the start-up
  // routine hands it to the SDK.
  void run(const char* profileName, double seconds, float dt) {
    platform::install(*w.rt).primarySdkKey = kConfiguredKey;
    std::string error;
    auto profile = platform::loadAdProfile(profileName, FAKECALL_SOURCE_CONTENT, &error);
    ASSERT_TRUE(profile) << error;
    net_ = std::make_unique<platform::SandboxAdNetwork>(std::move(*profile), w.rt->log());
    platform::connectSandboxAds(*w.rt, *net_);
    w.scene("ads", adsScene());
    ASSERT_TRUE(w.start("ads"));
    w.frames(2, dt);
    manager().InitializeRewardedAds();
    const auto frames = static_cast<int>(seconds / dt);
    w.frames(frames, dt);
  }
  // Members die in reverse order, which would take net_ before w. Resetting the runtime first lets
  // its managers go while the network they are connected to still exists.
  ~AdsOnTheSandbox() override {
    w.rt.reset();
    net_.reset();
  }
  AdsManger& manager() { return *w.component<AdsManger>("Ads"); }
  std::size_t linesStartingWith(const std::string& prefix) const {
    std::size_t n = 0;
    // rfind with position 0 matches at the start of the line alone, and the comparison adds 0 or
    // 1.
    for (const auto& line : w.infos()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  World w;
  std::unique_ptr<platform::SandboxAdNetwork> net_;
};

TEST_F(AdsOnTheSandbox, AnHourOfflineAsksForAboutThreeInterstitialLoadsPerMinuteAndAHalf) {
  run("offline", 3600.0, 2.0f);
  const auto interstitialLoads = linesStartingWith("ads: loadInterstitial(");
  const auto rewardedLoads = linesStartingWith("ads: loadRewardedAd(");
  RecordProperty("interstitialLoads", static_cast<int>(interstitialLoads));
  RecordProperty("rewardedLoads", static_cast<int>(rewardedLoads));
  std::printf("an hour offline: %zu interstitial loads, %zu rewarded loads\n", interstitialLoads, rewardedLoads);
  // 3 x 3600 / 64 = 169 at most; each cycle also waits for the load's own latency.
  EXPECT_GE(interstitialLoads, 140u);
  EXPECT_LE(interstitialLoads, 175u);
  // A rewarded retry loads one unit where an interstitial cycle loads three, so these bounds are
  // about a third of those above.
  EXPECT_GE(rewardedLoads, 45u);
  EXPECT_LE(rewardedLoads, 58u);
  // The counter counts failed loads, not cycles: an hour holds about 56 waits of 64 s, so 100
  // needs the failures of separate units to add up.
  EXPECT_GE(manager().interstitialRetries(), 100);
  EXPECT_LE(w.rt->pendingDelayedCalls(), 2u);  // at most one retry of each kind
  for (const auto& line : w.infos()) ASSERT_EQ(line.find(kConfiguredKey), std::string::npos) << line;
}

TEST_F(AdsOnTheSandbox, ADefaultProfileLoadsEveryUnitAndShowsTheBestOne) {
  run("default", 10.0, 0.25f);
  EXPECT_EQ(manager().interstitialRetries(), 0);
  EXPECT_TRUE(net_->primary().isInterstitialReady("u3"));
  manager().showInterstitial();
  w.frames(2, 0.25f);
  EXPECT_TRUE(net_->adShowing());
  EXPECT_EQ(w.count("Dispayeeedu3"), 1u);
  EXPECT_TRUE(w.rt->tapAt({540, 900}));  // the advert is modal: the tap is taken, nothing closes
  EXPECT_TRUE(net_->adShowing());
  const RectF close = platform::SandboxAdNetwork::closeButtonRect(w.rt->canvasSize());
  // The centre of the close button is the spot that ends the advert; the hidden event is then
  // expected exactly once.
  EXPECT_TRUE(w.rt->tapAt({close.x + close.w / 2, close.y + close.h / 2}));
  w.frames(2, 0.25f);
  EXPECT_FALSE(net_->adShowing());
  EXPECT_EQ(w.count("ads: event interstitialHidden(u3)"), 1u);
  EXPECT_TRUE(w.errors().empty());
}

}  // namespace
}  // namespace fc::testing
