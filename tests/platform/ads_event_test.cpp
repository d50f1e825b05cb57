/*
 * Checks the order and removal rules of AdEvent, and that the recording SDK doubles used by tests
 * report faithfully what was done to them. Handlers append to a local list or store a value, and
 * the tests compare that with what was emitted. The doubles write their calls into one shared
 * list, so the order across the primary and the fallback SDK can be compared too.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/recording_sdk.h"

namespace fc::platform {
namespace {

// The same handler is added twice, around another one. Its second place must be kept and not
// merged with the first, hence a, b, a.
TEST(AdEvent, CallsEveryAdditionOnceInSubscriptionOrderEvenOfTheSameHandler) {
  AdEvent<const std::string&> event("e");
  std::vector<std::string> seen;
  const auto a = [&](const std::string& id) { seen.push_back("a:" + id); };
  event.subscribe(a);
  event.subscribe([&](const std::string& id) { seen.push_back("b:" + id); });
  event.subscribe(a);
  event.emit("u1");
  EXPECT_EQ(seen, (std::vector<std::string>{"a:u1", "b:u1", "a:u1"}));
}

TEST(AdEvent, UnsubscribeRemovesOnlyThatAdditionAndMayRunInsideAHandler) {
  AdEvent<int> event("e");
  std::vector<int> seen;
  SubscriptionToken self = 0;
  // The handler captures self by reference because the token exists only once subscribe() has
  // returned; it is assigned before the first emit.
  self = event.subscribe([&](int v) {
    seen.push_back(v);
    event.unsubscribe(self);
  });
  const auto other = event.subscribe([&](int v) { seen.push_back(10 * v); });
  event.emit(1);
  event.emit(2);
  // The first emission gives 1 and then 10, so a handler that removes itself does not make the
  // next one miss its turn. The second gives only 20.
  EXPECT_EQ(seen, (std::vector<int>{1, 10, 20}));
  EXPECT_TRUE(event.unsubscribe(other));
  EXPECT_FALSE(event.unsubscribe(other));
  EXPECT_EQ(event.size(), 0u);
}

TEST(RecordingSdks, RecordCallsAndSubscriptionsInOrderAndAnswerReadinessAsSet) {
  RecordingAdSdks sdks;
  sdks.primary.setSdkKey("secret");
  sdks.primary.events().interstitialLoaded.subscribe([](const std::string&) {});
  sdks.primary.initialize(std::nullopt);
  sdks.primary.setInterstitialReady("u3", true);
  EXPECT_TRUE(sdks.primary.isInterstitialReady("u3"));
  EXPECT_FALSE(sdks.primary.isInterstitialReady("u2"));
  sdks.fallback.initialize("k", {"", "b"});
  // The key is left out of the recorded call and checked separately below. Setting the readiness
  // leaves no entry, while asking for it does. The empty unit id stays in the list as nothing
  // before the comma.
  EXPECT_EQ(sdks.calls.calls(),
            (std::vector<std::string>{"setSdkKey", "subscribe(interstitialLoaded)", "initialize()",
                                      "isInterstitialReady(u3)", "isInterstitialReady(u2)",
                                      "fallback.initialize(k,[,b])"}));
  EXPECT_EQ(sdks.primary.sdkKey(), "secret");
}

// The same number and name together count as a duplicate; the same name under another number is
// accepted. Removing number 1 therefore leaves one handler.
TEST(RecordingSdks, FallbackFacadeAsksForTheReceiverOnceAndRefusesADuplicateHandler) {
  RecordingAdSdks sdks;
  std::vector<std::string> created;
  sdks.fallback.setReceiverObjectFactory([&](std::string_view name) { created.emplace_back(name); });
  EXPECT_TRUE(sdks.fallback.subscribeShowFailed(1, "h", [](const ErrorRecord&) {}));
  EXPECT_FALSE(sdks.fallback.subscribeShowFailed(1, "h", [](const ErrorRecord&) {}));
  EXPECT_TRUE(sdks.fallback.subscribeShowFailed(2, "h", [](const ErrorRecord&) {}));
  // Neither setting the factory nor subscribing creates the receiver. The first SDK call does, and
  // the second must not ask again.
  EXPECT_TRUE(created.empty());
  sdks.fallback.loadInterstitial();
  sdks.fallback.isInterstitialReady();
  EXPECT_EQ(created, (std::vector<std::string>{"FallbackAdsReceiver"}));
  sdks.fallback.unsubscribeShowFailed(1);
  EXPECT_EQ(sdks.fallback.showFailedHandlerCount(), 1u);
}

TEST(RecordingSdks, EventsFiredFromAnotherThreadRunOnThatThread) {
  RecordingAdSdks sdks;
  std::thread::id seen;
  sdks.primary.events().rewardedLoaded.subscribe([&](const std::string&) { seen = std::this_thread::get_id(); });
  runOnOtherThread([&] { sdks.primary.events().rewardedLoaded.emit("r"); });
  // A default id belongs to no thread, so this shows that the handler ran at all. Without it the
  // next check would pass on an untouched value.
  EXPECT_NE(seen, std::thread::id{});
  EXPECT_NE(seen, std::this_thread::get_id());
}

}  // namespace
}  // namespace fc::platform
