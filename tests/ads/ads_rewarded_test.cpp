/*
 * Rewarded adverts, their retry timing and the small banner and debugger requests are tested
 * against recording SDKs. The main fixture brings the manager to the point where rewarded handlers
 * are subscribed, then empties the call log, so each test sees its own calls. Tests emit SDK
 * events or call the manager, run frames so the effects take place, and compare the log and the
 * retry counters.
 */
#include "ads_fixture.h"

namespace fc::testing {
namespace {

using Calls = std::vector<std::string>;

class AdsRewarded : public AdsTest {
 protected:
  void SetUp() override {
    boot();
    initComplete();
    manager().InitializeRewardedAds();
    w.frames(1, kDt);
    sdks.calls.clear();
  }
};

using AdsRewardedStart = AdsTest;

TEST_F(AdsRewardedStart, InitialisationSubscribesTheRewardedHandlersInOrderThenLoadsOnce) {
  boot();
  manager().InitializeRewardedAds();
  EXPECT_EQ(sdks.calls.take(),
            (Calls{"subscribe(rewardedLoaded)", "subscribe(rewardedLoadFailed)", "subscribe(rewardedDisplayFailed)",
                   "subscribe(rewardedDisplayed)", "subscribe(rewardedClicked)", "subscribe(rewardedHidden)",
                   "subscribe(rewardReceived)", "loadRewardedAd(r)"}));
  // A second initialisation asks for another load but subscribes nothing, so no event is handled
  // twice.
  manager().InitializeRewardedAds();
  EXPECT_EQ(sdks.calls.take(), (Calls{"loadRewardedAd(r)"}));
}

// The failure handler is subscribed by InitializeRewardedAds, so here the failure reaches nothing:
// the one load is the one ShowRewardedVideo asked for, and the counter stays 0.
TEST_F(AdsRewardedStart, BeforeInitialisationFailedLoadsAreNotRetried) {
  boot();
  manager().ShowRewardedVideo();
  failRewarded();
  w.frames(200, kDt);
  EXPECT_EQ(sdks.calls.count("loadRewardedAd(r)"), 1u);
  EXPECT_EQ(manager().rewardedRetries(), 0);
}

TEST_F(AdsRewarded, ShowRewardedVideoShowsAReadyAdvertOrAsksForALoad) {
  manager().ShowRewardedVideo();
  EXPECT_EQ(sdks.calls.take(), (Calls{"isRewardedAdReady(r)", "loadRewardedAd(r)"}));
  sdks.primary.setRewardedReady("r", true);
  manager().ShowRewardedVideo();
  EXPECT_EQ(sdks.calls.take(), (Calls{"isRewardedAdReady(r)", "showRewardedAd(r)"}));
}

// Failure n in a row waits 2^n seconds, capped at 64: the sixth gives 64 and the seventh, which
// would be 128, gives 64 again. A successful load starts the series over at 2.
TEST_F(AdsRewarded, ConsecutiveLoadFailuresWaitLongerUpToSixtyFourSeconds) {
  std::vector<double> delays;
  for (int i = 0; i < 7; ++i) delays.push_back(secondsUntil("loadRewardedAd(r)", [&] { failRewarded(); }));
  EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 16, 32, 64, 64}));
  sdks.primary.events().rewardedLoaded.emit("r");
  EXPECT_EQ(secondsUntil("loadRewardedAd(r)", [&] { failRewarded(); }), 2.0);
}

// All four failures are counted, but while a retry is pending the later ones schedule no other,
// and its time stays that of the first failure: 2 s, not the 16 s of a fourth.
TEST_F(AdsRewarded, SeveralFailuresWhileARetryWaitsLeaveExactlyOnePendingReload) {
  for (int i = 0; i < 4; ++i) failRewarded();
  w.frames(1, kDt);
  EXPECT_EQ(manager().rewardedRetries(), 4);
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 1u);
  sdks.calls.clear();
  w.frames(8, kDt);  // the one retry, 2 s after the first failure, and nothing more
  EXPECT_EQ(sdks.calls.take(), (Calls{"loadRewardedAd(r)"}));
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 0u);
  w.frames(200, kDt);
  EXPECT_EQ(sdks.calls.take(), Calls{});
}

TEST_F(AdsRewarded, InterstitialAndRewardedCountersAreApart) {
  for (int i = 0; i < 4; ++i) failInterstitial();
  w.frames(1, kDt);
  // With a shared counter this would be the fifth failure and wait 32 s; 2 and then 4 show that
  // the rewarded series starts on its own.
  EXPECT_EQ(secondsUntil("loadRewardedAd(r)", [&] { failRewarded(); }), 2.0);
  EXPECT_EQ(secondsUntil("loadRewardedAd(r)", [&] { failRewarded(); }), 4.0);
  EXPECT_EQ(manager().interstitialRetries(), 4);
  sdks.primary.events().interstitialLoaded.emit("u2");
  w.frames(1, kDt);
  EXPECT_EQ(manager().interstitialRetries(), 0);
  EXPECT_EQ(manager().rewardedRetries(), 2);
}

TEST_F(AdsRewarded, ADisplayFailureLoadsAtOnceAndKeepsTheCounter) {
  failRewarded();
  w.frames(1, kDt);
  sdks.calls.clear();
  sdks.primary.events().rewardedDisplayFailed.emit("r", -5);
  w.frames(1, kDt);
  // The retry of the failed load is still waiting, so this load comes from the display failure,
  // which leaves the counter at 1.
  EXPECT_EQ(sdks.calls.take(), (Calls{"loadRewardedAd(r)"}));
  EXPECT_EQ(manager().rewardedRetries(), 1);
}

TEST_F(AdsRewarded, ARewardOrAClosedAdvertChangesNothing) {
  // The number of log lines is compared too, so a handler that merely logged would fail the test.
  const auto before = w.infos().size();
  auto& e = sdks.primary.events();
  e.rewardedDisplayed.emit("r");
  e.rewardedClicked.emit("r");
  e.rewardReceived.emit("r", platform::Reward{"coins", 10});
  e.rewardReceivedWithInfo.emit("r", platform::Reward{"coins", 10}, platform::AdInfo{});
  e.rewardedHidden.emit("r");
  w.frames(2, kDt);
  EXPECT_TRUE(sdks.calls.calls().empty());
  EXPECT_EQ(w.infos().size(), before);
  EXPECT_EQ(manager().rewardedRetries(), 0);
}

TEST_F(AdsRewarded, BannerRequestsUseTheConfiguredUnitAndLogTheirLines) {
  manager().ShowBanner();
  manager().ShowBanner();
  manager().HideBanner();
  EXPECT_EQ(sdks.calls.take(), (Calls{"showBanner()", "showBanner()", "hideBanner()"}));
  EXPECT_EQ(w.count("show banner"), 2u);
  EXPECT_EQ(w.count("hide banner"), 1u);
  // The unit id is read at the time of the call, so a change takes effect on the next request
  // without a new initialisation.
  manager().BanneradUnitId = "b";
  manager().HideBanner();
  EXPECT_EQ(sdks.calls.take(), (Calls{"hideBanner(b)"}));
}

TEST_F(AdsRewarded, TestIntegrationOpensTheDebuggerWithoutALogLine) {
  const auto before = w.infos().size();
  manager().TestIntegration();
  EXPECT_EQ(sdks.calls.take(), (Calls{"showMediationDebugger"}));
  EXPECT_EQ(w.infos().size(), before);
}

}  // namespace
}  // namespace fc::testing
