#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ad_event.h"

namespace fc::platform {

// What the primary SDK reports when its initialisation is complete.
struct SdkConfiguration {
  std::string countryCode;
  bool testMode = false;
};

// Describes the advert behind an event.
struct AdInfo {
  std::string adUnitId;
  std::string format;  // "INTER", "REWARDED"
  std::string networkName;
  std::string placement;
  double revenue = 0.0;
};

struct ErrorInfo {
  int code = 0;
  std::string message;
};

struct Reward {
  std::string label;
  std::int32_t amount = 0;
};

// Every event of the primary SDK. The SDK delivers them on a thread of its own choosing,
// not necessarily the main thread: a handler that touches app state must hand over to the
// main thread first.
struct PrimaryAdEvents {
  // Lifetime: `watcher` must outlive the events.
  explicit PrimaryAdEvents(const SubscriptionWatcher* watcher = nullptr)
      : sdkInitialized("sdkInitialized", watcher),
        interstitialLoaded("interstitialLoaded", watcher),
        interstitialLoadFailed("interstitialLoadFailed", watcher),
        interstitialDisplayed("interstitialDisplayed", watcher),
        interstitialDisplayFailed("interstitialDisplayFailed", watcher),
        interstitialHidden("interstitialHidden", watcher),
        rewardReceivedWithInfo("rewardReceivedWithInfo", watcher),
        rewardedLoaded("rewardedLoaded", watcher),
        rewardedLoadFailed("rewardedLoadFailed", watcher),
        rewardedDisplayFailed("rewardedDisplayFailed", watcher),
        rewardedDisplayed("rewardedDisplayed", watcher),
        rewardedClicked("rewardedClicked", watcher),
        rewardedHidden("rewardedHidden", watcher),
        rewardReceived("rewardReceived", watcher) {}

  AdEvent<const SdkConfiguration&> sdkInitialized;
  AdEvent<const std::string& /*adUnitId*/> interstitialLoaded;
  AdEvent<const std::string&, int /*errorCode*/> interstitialLoadFailed;
  AdEvent<const std::string&, const AdInfo&> interstitialDisplayed;
  AdEvent<const std::string&, const ErrorInfo&, const AdInfo&> interstitialDisplayFailed;
  AdEvent<const std::string&> interstitialHidden;
  // The reward event that also brings the ad information.
  AdEvent<const std::string&, const Reward&, const AdInfo&> rewardReceivedWithInfo;
  AdEvent<const std::string&> rewardedLoaded;
  AdEvent<const std::string&, int /*errorCode*/> rewardedLoadFailed;
  AdEvent<const std::string&, int /*errorCode*/> rewardedDisplayFailed;
  AdEvent<const std::string&> rewardedDisplayed;
  AdEvent<const std::string&> rewardedClicked;
  AdEvent<const std::string&> rewardedHidden;
  AdEvent<const std::string&, const Reward&> rewardReceived;
};

// The ad mediation SDK: one per app. Every operation returns at once and may be called
// from any thread; outcomes arrive later as events. Ad unit ids are passed on as given,
// empty or not.
class PrimaryAdSdk {
 public:
  virtual ~PrimaryAdSdk() = default;

  // Used by the initialisation that follows. Implementations never log or show the key.
  virtual void setSdkKey(std::string_view key) = 0;
  virtual void setAgeRestrictedUser(bool restricted) = 0;
  virtual void setDoNotSell(bool doNotSell) = 0;
  // Completion is reported by `events().sdkInitialized`. std::nullopt: no list of units.
  virtual void initialize(const std::optional<std::vector<std::string>>& adUnitIds) = 0;

  virtual void loadInterstitial(std::string_view adUnitId) = 0;
  virtual bool isInterstitialReady(std::string_view adUnitId) = 0;
  // Shows nothing, and no event follows, for a unit that is not ready.
  virtual void showInterstitial(std::string_view adUnitId) = 0;

  virtual void loadRewardedAd(std::string_view adUnitId) = 0;
  virtual bool isRewardedAdReady(std::string_view adUnitId) = 0;
  virtual void showRewardedAd(std::string_view adUnitId) = 0;

  virtual void showBanner(std::string_view adUnitId) = 0;
  virtual void hideBanner(std::string_view adUnitId) = 0;

  virtual void showMediationDebugger() = 0;

  // Valid for the life of the SDK object.
  virtual PrimaryAdEvents& events() = 0;
};

}  // namespace fc::platform
