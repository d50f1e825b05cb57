#include "ads/retry.h"
#include "ads_fixture.h"

namespace fc::testing {
namespace {

using Calls = std::vector<std::string>;
const Calls kLoadAll = {"loadInterstitial(u3)", "loadInterstitial(u2)", "loadInterstitial(u1)"};

Calls concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class AdsInterstitial : public AdsTest {
 protected:
  void SetUp() override {
    boot();
    initComplete();
    sdks.calls.clear();
  }
  void displayFailed(const std::string& unit) {
    sdks.primary.events().interstitialDisplayFailed.emit(unit, platform::ErrorInfo{-1, "x"}, platform::AdInfo{});
    w.frames(1, kDt);
  }
};

using AdsInitialisation = AdsTest;

TEST_F(AdsInitialisation, InitialisationCompleteSubscribesTheHandlersInOrderThenLoadsAllThree) {
  boot();
  initComplete();
  EXPECT_EQ(sdks.calls.take(), concat({"subscribe(interstitialLoaded)", "subscribe(interstitialLoadFailed)",
                                       "subscribe(interstitialDisplayed)", "subscribe(interstitialDisplayFailed)",
                                       "subscribe(rewardReceivedWithInfo)", "subscribe(interstitialHidden)"},
                                      kLoadAll));
}

struct WaterfallCase {
  const char* name;
  std::vector<std::string> ready;  // primary units; "fallback" for the fallback SDK
  Calls calls;
};

class AdsWaterfall : public AdsInterstitial, public ::testing::WithParamInterface<WaterfallCase> {};

TEST_P(AdsWaterfall, ShowsTheFirstReadyInterstitialAfterAskingOnlyWhatItMust) {
  for (const auto& unit : GetParam().ready) {
    if (unit == "fallback")
      sdks.fallback.setInterstitialReady(true);
    else
      sdks.primary.setInterstitialReady(unit, true);
  }
  manager().showInterstitial();
  EXPECT_EQ(sdks.calls.take(), GetParam().calls);
}

const Calls kAskAll = {"isInterstitialReady(u3)", "isInterstitialReady(u2)", "isInterstitialReady(u1)"};

INSTANTIATE_TEST_SUITE_P(
    Table, AdsWaterfall,
    ::testing::Values(
        WaterfallCase{"HighestAndLowestReady", {"u3", "u1", "fallback"},
                      {"isInterstitialReady(u3)", "showInterstitial(u3)"}},
        WaterfallCase{"MiddleReady", {"u2"}, {"isInterstitialReady(u3)", "isInterstitialReady(u2)", "showInterstitial(u2)"}},
        WaterfallCase{"OnlyLowestReady", {"u1", "fallback"}, concat(kAskAll, {"showInterstitial(u1)"})},
        WaterfallCase{"OnlyFallbackReady", {"fallback"},
                      concat(kAskAll, {"fallback.isInterstitialReady", "fallback.showInterstitial(f1)",
                                       "loadInterstitial(u3)"})},
        WaterfallCase{"NothingReady", {}, concat(kAskAll, {"fallback.isInterstitialReady"})}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AdsInterstitial, ConsecutiveLoadFailuresWaitLongerUpToSixtyFourSeconds) {
  std::vector<double> delays;
  for (int i = 0; i < 8; ++i) delays.push_back(secondsUntil("loadInterstitial(u3)", [&] { failInterstitial(); }));
  EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 16, 32, 64, 64, 64}));
  EXPECT_EQ(sdks.calls.take(), kLoadAll);  // a retry reloads all three units
}

TEST_F(AdsInterstitial, ASuccessfulLoadOfAnyUnitStartsTheDelaysAgain) {
  std::vector<double> delays;
  delays.push_back(secondsUntil("loadInterstitial(u3)", [&] { failInterstitial("u1"); }));
  delays.push_back(secondsUntil("loadInterstitial(u3)", [&] { failInterstitial("u2"); }));
  sdks.primary.events().interstitialLoaded.emit("u1");
  delays.push_back(secondsUntil("loadInterstitial(u3)", [&] { failInterstitial("u3"); }));
  EXPECT_EQ(delays, (std::vector<double>{2, 4, 2}));
}

TEST_F(AdsInterstitial, FailuresWhileARetryWaitsRaiseTheCounterButAskForNoSecondRetry) {
  for (const char* unit : {"u3", "u2", "u1"}) failInterstitial(unit);
  w.frames(1, kDt);
  EXPECT_EQ(manager().interstitialRetries(), 3);
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 1u);
  w.frames(8, kDt);  // the one retry, 2 s after the first failure
  EXPECT_EQ(sdks.calls.take(), kLoadAll);
  // The counter kept all three failures: the next delay is 2^4.
  EXPECT_EQ(secondsUntil("loadInterstitial(u3)", [&] { failInterstitial(); }), 16.0);
}

TEST_F(AdsInterstitial, AUnitThatStaysLoadedDoesNotHoldTheRetriesOfFailingUnitsShort) {
  sdks.primary.events().interstitialLoaded.emit("u1");
  std::vector<double> delays;
  for (int i = 0; i < 6; ++i)
    delays.push_back(secondsUntil("loadInterstitial(u3)", [&] {
      // Each pass: the SDK reports the unit that is still loaded again, the others fail.
      sdks.primary.events().interstitialLoaded.emit("u1");
      failInterstitial("u2");
      failInterstitial("u3");
    }));
  EXPECT_EQ(delays, (std::vector<double>{2, 8, 32, 64, 64, 64}));
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 0u);
  // Once shown and hidden, the unit's next load is a fresh success again.
  sdks.primary.events().interstitialHidden.emit("u1");
  sdks.primary.events().interstitialLoaded.emit("u1");
  EXPECT_EQ(secondsUntil("loadInterstitial(u3)", [&] { failInterstitial("u2"); }), 2.0);
}

TEST_F(AdsInterstitial, AUnitWhoseLoadFailedCountsAsAFreshSuccessWhenItLoadsAgain) {
  sdks.primary.events().interstitialLoaded.emit("u1");
  std::vector<double> delays;
  // The loaded unit fails its next loads: it is no longer loaded.
  delays.push_back(secondsUntil("loadInterstitial(u3)", [&] { failInterstitial("u1"); }));
  delays.push_back(secondsUntil("loadInterstitial(u3)", [&] { failInterstitial("u1"); }));
  // So its next load is a success again, and the delays start over.
  sdks.primary.events().interstitialLoaded.emit("u1");
  delays.push_back(secondsUntil("loadInterstitial(u3)", [&] { failInterstitial("u2"); }));
  EXPECT_EQ(delays, (std::vector<double>{2, 4, 2}));
  EXPECT_EQ(manager().interstitialRetries(), 1);
}

TEST_F(AdsInterstitial, ASecondInitialisationOnlyLoads) {
  manager().InitializeInterstitialAds();
  EXPECT_EQ(sdks.calls.take(), kLoadAll);
  EXPECT_EQ(sdks.primary.events().interstitialLoadFailed.size(), 1u);
  failInterstitial();
  w.frames(1, kDt);
  EXPECT_EQ(manager().interstitialRetries(), 1);
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 1u);
}

struct FallThroughCase {
  const char* failed;
  const char* shown;
};

class AdsFallThrough : public AdsInterstitial, public ::testing::WithParamInterface<FallThroughCase> {};

TEST_P(AdsFallThrough, ADisplayFailureShowsTheNextUnitThenReloadsAllThree) {
  displayFailed(GetParam().failed);
  EXPECT_EQ(sdks.calls.take(), concat({std::string("showInterstitial(") + GetParam().shown + ")"}, kLoadAll));
  EXPECT_EQ(manager().interstitialRetries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, AdsFallThrough,
                         ::testing::Values(FallThroughCase{"u3", "u2"}, FallThroughCase{"u2", "u1"},
                                           FallThroughCase{"u1", "u1"}, FallThroughCase{"unknown", "u1"}));

TEST_F(AdsInterstitial, ALowestUnitThatKeepsFailingIsShownAgainOnlyOnce) {
  displayFailed("u1");
  EXPECT_EQ(sdks.calls.take(), concat({"showInterstitial(u1)"}, kLoadAll));
  displayFailed("u1");
  displayFailed("u1");
  EXPECT_EQ(sdks.calls.take(), concat(kLoadAll, kLoadAll));
}

TEST_F(AdsInterstitial, AChainOfDisplayFailuresEndsAndANewShowStartsAFreshOne) {
  sdks.primary.setInterstitialReady("u3", true);
  for (int round = 0; round < 2; ++round) {
    manager().showInterstitial();
    EXPECT_EQ(sdks.calls.take(), (Calls{"isInterstitialReady(u3)", "showInterstitial(u3)"}));
    displayFailed("u3");
    displayFailed("u2");
    EXPECT_EQ(sdks.calls.take(), concat(concat({"showInterstitial(u2)"}, kLoadAll), concat({"showInterstitial(u1)"}, kLoadAll)));
    for (int i = 0; i < 3; ++i) displayFailed("u1");
    EXPECT_EQ(sdks.calls.take(), concat(concat(kLoadAll, kLoadAll), kLoadAll));
  }
}

TEST_F(AdsInterstitial, ADisplayedInterstitialWritesOneLogLineAndNothingElse) {
  sdks.primary.events().interstitialDisplayed.emit("u1", platform::AdInfo{});
  w.frames(1, kDt);
  EXPECT_EQ(w.count("Dispayeeedu1"), 1u);
  EXPECT_TRUE(sdks.calls.calls().empty());
}

TEST_F(AdsInterstitial, AHiddenInterstitialReloadsAtOnceAndKeepsTheCounter) {
  failInterstitial();
  failInterstitial();
  w.frames(1, kDt);
  sdks.calls.clear();
  sdks.primary.events().interstitialHidden.emit("u2");
  w.frames(1, kDt);
  EXPECT_EQ(sdks.calls.take(), kLoadAll);
  EXPECT_EQ(manager().interstitialRetries(), 2);
}

TEST_F(AdsInterstitial, AFallbackShowFailureRetriesTheSecondPlacementOncePerShow) {
  sdks.fallback.fireShowFailed({1, "no fill"});
  EXPECT_EQ(sdks.calls.take(), (Calls{"fallback.showInterstitial(f2)"}));
  sdks.fallback.fireShowFailed({1, "no fill"});  // the retry failed too: the chain ends
  EXPECT_TRUE(sdks.calls.take().empty());
  sdks.fallback.setInterstitialReady(true);
  manager().showInterstitial();
  sdks.calls.clear();
  sdks.fallback.fireShowFailed({1, "no fill"});
  sdks.fallback.fireShowFailed({1, "no fill"});
  EXPECT_EQ(sdks.calls.take(), (Calls{"fallback.showInterstitial(f2)"}));
}

TEST_F(AdsInterstitial, TheFallbackLoadAndAvailabilityGoToTheFallbackSdk) {
  manager().loadInters();
  sdks.fallback.setInterstitialReady(true);
  EXPECT_TRUE(manager().IsInterstitialAvailable());
  EXPECT_EQ(sdks.calls.take(), (Calls{"fallback.loadInterstitial", "fallback.isInterstitialReady"}));
}

TEST(AdsRetryArithmetic, DelaysDoubleUpToSixtyFourAndTheCounterSaturates) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::pair<std::int32_t, float>> delays = {{1, 2}, {2, 4}, {5, 32}, {6, 64}, {7, 64}, {kMax, 64}};
  for (const auto& [n, seconds] : delays) EXPECT_EQ(ads::retryDelaySeconds(n), seconds) << n;
  EXPECT_EQ(ads::nextRetryAttempt(0), 1);
  EXPECT_EQ(ads::nextRetryAttempt(kMax - 1), kMax);
  EXPECT_EQ(ads::nextRetryAttempt(kMax), kMax);
}

}  // namespace
}  // namespace fc::testing
