/*
 * The start-up routine of the ads manager is checked step by step: which SDK calls it makes, in
 * what order, and which of them depend on existing state. Most tests start a scene, run two frames
 * and compare the call log with one expected sequence, from which a skipped step is erased. Later
 * visits, two managers in a scene and a missing SDK vary the starting conditions, and the last
 * test covers where the SDK key comes from.
 */
#include <cstdlib>

#include "ads_fixture.h"
#include "platform/ads/ad_settings.h"

namespace fc::testing {
namespace {

using Calls = std::vector<std::string>;

// The full log of a first start. The sdkInitialized subscription stands before initialize(), so
// that the event cannot come before its handler, and setSdkKey is recorded without its value.
const Calls kStartUp = {
    "setSdkKey",
    "setAgeRestrictedUser(false)",
    "setDoNotSell(false)",
    "subscribe(sdkInitialized)",
    "initialize()",
    "loadInterstitial(u3)",
    "fallback.initialize(fk,[f1,f2])",
    "fallback.isInterstitialReady",
    "fallback.loadInterstitial",
    "fallback.subscribeShowFailed(onInterstitialAdShowFailed)",
};

using AdsStartUp = AdsTest;

TEST_F(AdsStartUp, TheStartCallMakesNoSdkCallAndTheResumedRoutineRunsEveryStepInOrder) {
  ASSERT_TRUE(w.start("ads"));
  w.frames(1, kDt);  // creation and start: the routine waits zero seconds
  EXPECT_TRUE(manager().started());
  EXPECT_TRUE(sdks.calls.calls().empty());
  w.frames(1, kDt);
  EXPECT_EQ(sdks.calls.take(), kStartUp);
  EXPECT_EQ(sdks.primary.sdkKey(), kConfiguredKey);
  w.frames(5, kDt);
  EXPECT_TRUE(sdks.calls.calls().empty());  // the routine never runs again
}

TEST_F(AdsStartUp, AReadyFallbackInterstitialIsNotLoadedAgain) {
  sdks.fallback.setInterstitialReady(true);
  ASSERT_TRUE(w.start("ads"));
  w.frames(2, kDt);
  // Readiness is still asked once; the answer alone decides whether the load follows.
  EXPECT_EQ(sdks.calls.count("fallback.isInterstitialReady"), 1u);
  EXPECT_EQ(sdks.calls.count("fallback.loadInterstitial"), 0u);
}

TEST_F(AdsStartUp, TheFallbackListHasTwoEntriesEvenWhenBothAreEmpty) {
  w.scene("empty", adsScene(R"(, "fallbackInter1": "", "fallbackInter2": "")"));
  ASSERT_TRUE(w.start("empty"));
  w.frames(2, kDt);
  // Empty ids are not filtered out: two empty entries print as [,] with the comma between them.
  EXPECT_EQ(sdks.calls.count("fallback.initialize(fk,[,])"), 1u);
}

TEST_F(AdsStartUp, AnExistingReceiverObjectSkipsOnlyTheFallbackInitialisation) {
  // The object's presence in the persistent scene is what marks the fallback as initialised, so
  // creating it by hand is enough to skip that step.
  w.rt->persistentScene().createObject(std::string(platform::FallbackAdSdk::kReceiverObjectName), nullptr);
  ASSERT_TRUE(w.start("ads"));
  w.frames(2, kDt);
  Calls expected = kStartUp;
  std::erase(expected, "fallback.initialize(fk,[f1,f2])");
  EXPECT_EQ(sdks.calls.take(), expected);
}

TEST_F(AdsStartUp, TheSceneMayReplaceTheConfiguredKey) {
  w.scene("keyed", adsScene(R"(, "mySdkKey": "scene-key")"));
  ASSERT_TRUE(w.start("keyed"));
  w.frames(2, kDt);
  EXPECT_EQ(sdks.primary.sdkKey(), "scene-key");
  for (const auto& line : w.infos()) EXPECT_EQ(line.find("scene-key"), std::string::npos) << line;
}

TEST_F(AdsStartUp, AManagerOfALaterVisitFindsTheReceiverAndAddsItsOwnHandlers) {
  boot();
  w.rt->loadScene("other");
  w.frames(1, kDt);
  // take also empties the log, so the comparison below holds the second visit alone.
  EXPECT_EQ(sdks.calls.take(), (Calls{"unsubscribe(sdkInitialized)", "fallback.unsubscribeShowFailed"}));
  w.rt->loadScene("ads");
  w.frames(3, kDt);
  Calls expected = kStartUp;
  std::erase(expected, "fallback.initialize(fk,[f1,f2])");
  EXPECT_EQ(sdks.calls.take(), expected);
  EXPECT_EQ(sdks.fallback.showFailedHandlerCount(), 1u);  // the first manager's left with it
}

// Both managers run the whole routine, but the first one's receiver object makes the second skip
// the fallback initialisation; hence counts of 2, 1 and 2.
TEST_F(AdsStartUp, TwoManagersInOneSceneEachStartUpAndInstanceIsTheLastCreated) {
  w.scene("two", adsScene("", 2));
  ASSERT_TRUE(w.start("two"));
  w.frames(2, kDt);
  EXPECT_EQ(AdsManger::Instance.get(), &manager("Ads2"));
  EXPECT_EQ(sdks.calls.count("setSdkKey"), 2u);
  EXPECT_EQ(sdks.calls.count("fallback.initialize(fk,[f1,f2])"), 1u);
  EXPECT_EQ(sdks.calls.count("fallback.subscribeShowFailed(onInterstitialAdShowFailed)"), 2u);
  EXPECT_EQ(sdks.fallback.showFailedHandlerCount(), 2u);
}

TEST_F(AdsStartUp, InstanceStillRefersToADestroyedManagerAndReadsAsEmpty) {
  boot();
  const Handle destroyed = manager().handle();
  w.rt->loadScene("other");
  w.frames(1, kDt);
  // The handle is kept when its manager dies, so code must ask valid() rather than expect a
  // cleared reference.
  EXPECT_EQ(AdsManger::Instance.handle(), destroyed);
  EXPECT_FALSE(AdsManger::Instance.valid());
}

TEST_F(AdsStartUp, AMissingSdkIsReportedAsOneErrorInsteadOfACrash) {
  // Removed before the start, so the routine meets the gap on its first run; the extra frame shows
  // that the error is not repeated.
  platform::of(*w.rt).primaryAds = nullptr;
  ASSERT_TRUE(w.start("ads"));
  w.frames(3, kDt);
  ASSERT_EQ(w.errors().size(), 1u);
  EXPECT_NE(w.errors()[0].find("no primary ad SDK"), std::string::npos) << w.errors()[0];
}

TEST(AdsSdkKeySetting, TheEnvironmentOverridesTheSettingsFile) {
  // A value inherited from the shell would override the file, so it is removed first, and removed
  // again at the end for the tests that follow in this process.
  unsetenv(platform::kPrimarySdkKeyEnvironment);
  EXPECT_EQ(platform::resolvePrimarySdkKey("from-file"), "from-file");
  // A variable that is set but empty counts as not set.
  setenv(platform::kPrimarySdkKeyEnvironment, "", 1);
  EXPECT_EQ(platform::resolvePrimarySdkKey("from-file"), "from-file");
  setenv(platform::kPrimarySdkKeyEnvironment, "from-env", 1);
  EXPECT_EQ(platform::resolvePrimarySdkKey("from-file"), "from-env");
  unsetenv(platform::kPrimarySdkKeyEnvironment);
}

}  // namespace
}  // namespace fc::testing
