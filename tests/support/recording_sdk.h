#pragma once
// Test doubles of the two ad SDKs: they record every call made to them and answer as a test
// tells them. Built into the test programs only, never into the app.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/fallback_ad_sdk.h"
#include "platform/ads/primary_ad_sdk.h"

namespace fc::platform {

// The calls made to the recording SDKs, in order, as readable strings such as
// "setSdkKey", "loadInterstitial(u3)", "subscribe(interstitialLoaded)" or
// "fallback.showInterstitial(p1)". Thread-safe.
class AdCallLog {
 public:
  void add(std::string call);
  std::vector<std::string> calls() const;
  // The calls so far, forgetting them.
  std::vector<std::string> take();
  void clear();
  std::size_t count(std::string_view call) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// A primary SDK for tests: records every call, answers readiness as the test sets it and
// does nothing else; the test fires events through `events()`, from any thread.
class RecordingPrimarySdk final : public PrimaryAdSdk {
 public:
  explicit RecordingPrimarySdk(AdCallLog& log);

  void setInterstitialReady(std::string_view adUnitId, bool ready);
  void setRewardedReady(std::string_view adUnitId, bool ready);
  // The last key given to setSdkKey (kept out of the call strings).
  std::string sdkKey() const;

  void setSdkKey(std::string_view key) override;
  void setAgeRestrictedUser(bool restricted) override;
  void setDoNotSell(bool doNotSell) override;
  void initialize(const std::optional<std::vector<std::string>>& adUnitIds) override;
  void loadInterstitial(std::string_view adUnitId) override;
  bool isInterstitialReady(std::string_view adUnitId) override;
  void showInterstitial(std::string_view adUnitId) override;
  void loadRewardedAd(std::string_view adUnitId) override;
  bool isRewardedAdReady(std::string_view adUnitId) override;
  void showRewardedAd(std::string_view adUnitId) override;
  void showBanner(std::string_view adUnitId) override;
  void hideBanner(std::string_view adUnitId) override;
  void showMediationDebugger() override;
  PrimaryAdEvents& events() override { return events_; }

 private:
  AdCallLog& log_;
  mutable std::mutex mutex_;
  std::string key_;
  std::map<std::string, bool, std::less<>> interstitialReady_, rewardedReady_;
  SubscriptionWatcher watcher_;
  PrimaryAdEvents events_;
};

// A fallback SDK for tests: records every call (prefixed "fallback."), answers readiness
// as the test sets it, and creates its facade (and asks for the receiver object) on the
// first facade call, as the real one does.
class RecordingFallbackSdk final : public FallbackAdSdk {
 public:
  explicit RecordingFallbackSdk(AdCallLog& log);

  void setInterstitialReady(bool ready) { ready_ = ready; }
  void setReceiverObjectFactory(std::function<void(std::string_view)> create) {
    createReceiver_ = std::move(create);
  }
  bool facadeCreated() const { return facade_; }
  void fireShowFailed(const ErrorRecord& error) { handlers_.emit(error); }
  std::size_t showFailedHandlerCount() const { return handlers_.size(); }

  void initialize(std::string_view appKey, const std::vector<std::string>& adUnits) override;
  bool isInterstitialReady() override;
  void loadInterstitial() override;
  void showInterstitial(std::string_view placement) override;
  bool subscribeShowFailed(std::uint64_t owner, std::string_view handlerName,
                           ShowFailedHandler handler) override;
  void unsubscribeShowFailed(std::uint64_t owner) override;

 private:
  void useFacade();

  AdCallLog& log_;
  bool ready_ = false;
  bool facade_ = false;
  std::function<void(std::string_view)> createReceiver_;
  ShowFailedHandlers handlers_;
};

// Both doubles over one call log, so tests see the order of calls across the two SDKs.
struct RecordingAdSdks {
  AdCallLog calls;
  RecordingPrimarySdk primary{calls};
  RecordingFallbackSdk fallback{calls};
};

// Runs `work` on a new thread and waits for it: for firing events from a foreign thread.
void runOnOtherThread(const std::function<void()>& work);

}  // namespace fc::platform
