#pragma once
// The two SDK facades of the sandbox ad network over its shared state. Internal to the
// sandbox's files.
#include "platform/ads/sandbox_state.h"

namespace fc::platform::sandbox {

class SandboxPrimary final : public PrimaryAdSdk {
 public:
  // Lifetime: `n` must outlive the facade (the network owns both).
  explicit SandboxPrimary(SandboxAdNetwork::Impl& n) : n_(n) {}

  void setSdkKey(std::string_view key) override;
  void setAgeRestrictedUser(bool restricted) override;
  void setDoNotSell(bool doNotSell) override;
  void initialize(const std::optional<std::vector<std::string>>& ids) override;
  void loadInterstitial(std::string_view id) override { n_.load(id, false); }
  bool isInterstitialReady(std::string_view id) override { return n_.isReady(id, false); }
  void showInterstitial(std::string_view id) override { n_.show(id, false); }
  void loadRewardedAd(std::string_view id) override { n_.load(id, true); }
  bool isRewardedAdReady(std::string_view id) override { return n_.isReady(id, true); }
  void showRewardedAd(std::string_view id) override { n_.show(id, true); }
  void showBanner(std::string_view id) override;
  void hideBanner(std::string_view id) override;
  void showMediationDebugger() override;
  PrimaryAdEvents& events() override { return n_.events; }

 private:
  SandboxAdNetwork::Impl& n_;
};

// Its one interstitial is the network's `fallbackUnit`; its events run on the main lane.
class SandboxFallback final : public FallbackAdSdk {
 public:
  // Lifetime: `n` must outlive the facade (the network owns both).
  explicit SandboxFallback(SandboxAdNetwork::Impl& n) : n_(n) {}

  void initialize(std::string_view appKey, const std::vector<std::string>& adUnits) override;
  bool isInterstitialReady() override;
  void loadInterstitial() override;
  void showInterstitial(std::string_view placement) override;
  bool subscribeShowFailed(std::uint64_t owner, std::string_view handlerName, ShowFailedHandler handler) override {
    return n_.showFailed.add(owner, handlerName, std::move(handler));
  }
  void unsubscribeShowFailed(std::uint64_t owner) override { n_.showFailed.removeOwner(owner); }

 private:
  // Under the lock: queues the outcome of a load that was asked for.
  void queueLoaded(bool filled);
  SandboxAdNetwork::Impl& n_;
};

}  // namespace fc::platform::sandbox
