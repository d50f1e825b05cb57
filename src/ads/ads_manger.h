#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/scene/routine.h"
#include "engine/scene/types.h"
#include "platform/ads/fallback_ad_sdk.h"
#include "platform/ads/primary_ad_sdk.h"

namespace fc {

// The ad manager: sets up the primary and the fallback ad SDKs once it starts, keeps three
// interstitial units and one rewarded unit loaded with retries, shows the best ready
// interstitial and shows or hides the banner. Its public operations are meant for scene
// events (buttons).
//
// Threads: every SDK event is handed to the main thread (the runtime's main queue) before
// it touches this object; an event that arrives after the manager is gone is dropped.
// The manager unsubscribes all its handlers when it is destroyed.
class AdsManger : public Behaviour {
 public:
  static constexpr const char* kTypeName = "AdsManger";
  static void describe(TypeBuilder<AdsManger>& t);

  // The most recently created ad manager. A checked handle: it keeps referring to that
  // manager after its destruction, and then reads as empty instead of dangling.
  static inline Ref<AdsManger> Instance{nullptr, "AdsManger.Instance"};

  // The primary SDK key comes from the app's configuration (settings file or environment);
  // the scene may replace it. Never logged or shown.
  AdsManger();
  ~AdsManger() override;

  std::string mySdkKey;
  std::string maxInter1;  // interstitial ad unit ids, lowest priority first
  std::string maxInter2;
  std::string maxInter3;
  std::string RewardedadUnitId;
  std::string BanneradUnitId = "";
  std::string fallbackAppKey;
  std::string fallbackInter1;  // first fallback ad unit; the placement the waterfall shows
  std::string fallbackInter2;  // second one; the placement shown after a fallback show failure
  bool conex = false;          // configured, read by nothing

  // Interstitials.
  void InitializeInterstitialAds();
  void showInterstitial();
  void loadInters();
  bool IsInterstitialAvailable();
  void onInterstitialAdShowFailed(const platform::ErrorRecord& error);
  // Rewarded adverts, banner and the mediation debugger.
  void InitializeRewardedAds();
  void ShowRewardedVideo();
  void ShowBanner();
  void HideBanner();
  void TestIntegration();

  // Working state, for inspection.
  std::int32_t rewardedRetries() const { return rewardedRetryAttempt; }
  std::int32_t interstitialRetries() const { return interstitialRetryAttempt; }

 private:
  // When the component joins its object, before the scene's values: the SDK key from the
  // run's settings (a scene may still set mySdkKey).
  void attached() override;
  // Once, in the first frame the object is active, before start: sets Instance.
  void awake() override;
  // Start: starts `initializeSdks`, whose first step only waits, so no SDK is touched
  // before start returns.
  void start() override;
  Routine initializeSdks();

  void onSdkInitialized(const platform::SdkConfiguration& configuration);
  void loadPrimaryInters();
  void loadRewarded();
  void isInterstitialAvailableOp() { IsInterstitialAvailable(); }

  void onInterstitialLoaded(const std::string& adUnitId);
  void onInterstitialLoadFailed(const std::string& adUnitId, int errorCode);
  void onInterstitialDisplayed(const std::string& adUnitId, const platform::AdInfo& info);
  void onInterstitialDisplayFailed(const std::string& adUnitId, const platform::ErrorInfo& error,
                                   const platform::AdInfo& info);
  void onInterstitialHidden(const std::string& adUnitId);
  void onRewardedLoaded(const std::string& adUnitId);
  void onRewardedLoadFailed(const std::string& adUnitId, int errorCode);
  void onRewardedDisplayFailed(const std::string& adUnitId, int errorCode);

  // Subscribes `handler` to `event` so that it runs on the main thread, on this manager if
  // it still exists.
  template <class... Args>
  void listen(platform::AdEvent<Args...>& event, const char* name, void (AdsManger::*handler)(Args...));
  // Subscribes a handler that does nothing.
  template <class... Args>
  void ignore(platform::AdEvent<Args...>& event);

  platform::PrimaryAdSdk& primary();
  platform::FallbackAdSdk& fallback();

  std::int32_t rewardedRetryAttempt = 0;
  std::int32_t interstitialRetryAttempt = 0;

  // At most one retry of each kind waits at a time; due is the runtime time it runs at.
  bool interstitialRetryPending = false;
  double interstitialRetryDue = 0.0;
  bool rewardedRetryPending = false;
  double rewardedRetryDue = 0.0;

  // Interstitial units the SDK has reported loaded and not shown, hidden or failed since.
  // A report for a unit already in it is no new success, so it does not reset the counter:
  // otherwise one unit that fills would hold the retries of the failing ones at 2 s.
  std::vector<std::string> loadedInterstitials;
  void forgetLoaded(const std::string& adUnitId);

  bool interstitialHandlersSubscribed = false;
  bool rewardedHandlersSubscribed = false;

  // Bounds of the show chains: the units a display-failure chain has already fallen through
  // to, and whether the fallback show-failed retry of the latest fallback show is used.
  std::vector<std::string> fallenThrough;
  bool fallbackRetryUsed = false;

  // Key of this manager's fallback subscriptions; never reused in the process.
  std::uint64_t ownerKey;
  platform::FallbackAdSdk* subscribedFallback = nullptr;
  std::vector<platform::Subscription> subscriptions;  // ended in subscription order
};

}  // namespace fc
