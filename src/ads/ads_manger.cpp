#include "ads/ads_manger.h"

#include <algorithm>
#include <atomic>
#include <tuple>
#include <type_traits>

#include "ads/retry.h"
#include "engine/runtime/runtime.h"
#include "platform/platform.h"

namespace fc {

namespace {
std::uint64_t nextOwnerKey() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}
}  // namespace

void AdsManger::describe(TypeBuilder<AdsManger>& t) {
  t.field("mySdkKey", &AdsManger::mySdkKey)
      .field("maxInter1", &AdsManger::maxInter1)
      .field("maxInter2", &AdsManger::maxInter2)
      .field("maxInter3", &AdsManger::maxInter3)
      .field("RewardedadUnitId", &AdsManger::RewardedadUnitId)
      .field("BanneradUnitId", &AdsManger::BanneradUnitId)
      .field("fallbackAppKey", &AdsManger::fallbackAppKey)
      .field("fallbackInter1", &AdsManger::fallbackInter1)
      .field("fallbackInter2", &AdsManger::fallbackInter2)
      .field("conex", &AdsManger::conex);
  t.op("InitializeInterstitialAds", &AdsManger::InitializeInterstitialAds)
      .op("showInterstitial", &AdsManger::showInterstitial)
      .op("loadInters", &AdsManger::loadInters)
      .op("IsInterstitialAvailable", &AdsManger::isInterstitialAvailableOp)
      .op("InitializeRewardedAds", &AdsManger::InitializeRewardedAds)
      .op("ShowRewardedVideo", &AdsManger::ShowRewardedVideo)
      .op("ShowBanner", &AdsManger::ShowBanner)
      .op("HideBanner", &AdsManger::HideBanner)
      .op("TestIntegration", &AdsManger::TestIntegration)
      .op("loadPrimaryInters", &AdsManger::loadPrimaryInters)
      .op("loadRewarded", &AdsManger::loadRewarded);
  t.routine("initializeSdks", &AdsManger::initializeSdks);
}

AdsManger::AdsManger() : ownerKey(nextOwnerKey()) {}

// The run's key is the default; a scene's own `mySdkKey` is applied after this. A run with no
// platform (`check` building a scene) has no key to give.
void AdsManger::attached() {
  if (const auto* p = runtime().services().find<platform::Platform>()) mySdkKey = p->primarySdkKey;
}

AdsManger::~AdsManger() {
  for (auto& s : subscriptions) s.reset();
  if (subscribedFallback) subscribedFallback->unsubscribeShowFailed(ownerKey);
}

platform::PrimaryAdSdk& AdsManger::primary() {
  platform::PrimaryAdSdk* sdk = platform::of(runtime()).primaryAds;
  if (!sdk) throw MissingReference("no primary ad SDK is available in this run");
  return *sdk;
}

platform::FallbackAdSdk& AdsManger::fallback() {
  platform::FallbackAdSdk* sdk = platform::of(runtime()).fallbackAds;
  if (!sdk) throw MissingReference("no fallback ad SDK is available in this run");
  return *sdk;
}

template <class... Args>
void AdsManger::listen(platform::AdEvent<Args...>& event, const char* name, void (AdsManger::*handler)(Args...)) {
  const MainQueue::Poster poster = runtime().mainQueue().poster();
  const Ref<AdsManger> self(this, "ad manager");
  // Runs on the SDK's thread: only copies the arguments and posts them, through a poster
  // that drops the work once the runtime's queue is gone. The Ref is checked on the main
  // thread, where the handle table lives.
  subscriptions.push_back(event.listen([poster, self, name, handler](Args... args) {
    poster.post([self, name, handler, copies = std::make_tuple(std::decay_t<Args>(args)...)] {
      AdsManger* manager = self.get();
      if (!manager) return;  // destroyed since the event was sent
      manager->runtime().guarded(manager, name, [&] {
        std::apply([&](const auto&... a) { (manager->*handler)(a...); }, copies);
      });
    });
  }));
}

template <class... Args>
void AdsManger::ignore(platform::AdEvent<Args...>& event) {
  subscriptions.push_back(event.listen([](Args...) {}));
}

// ---- start-up ----

void AdsManger::awake() { Instance = Ref<AdsManger>(this, "AdsManger.Instance"); }

void AdsManger::start() { startRoutine("initializeSdks"); }

Routine AdsManger::initializeSdks() {
  co_await waitSeconds(0.0f);
  platform::PrimaryAdSdk& sdk = primary();
  sdk.setSdkKey(mySdkKey);
  sdk.setAgeRestrictedUser(false);
  sdk.setDoNotSell(false);
  listen(sdk.events().sdkInitialized, "onSdkInitialized", &AdsManger::onSdkInitialized);
  sdk.initialize(std::nullopt);
  sdk.loadInterstitial(maxInter3);
  // The receiver object exists once any manager of this run has used the fallback SDK (it
  // outlives scenes), so only the run's first manager initialises it.
  platform::FallbackAdSdk& backup = fallback();
  if (!runtime().findObject(platform::FallbackAdSdk::kReceiverObjectName))
    backup.initialize(fallbackAppKey, {fallbackInter1, fallbackInter2});
  if (!backup.isInterstitialReady()) backup.loadInterstitial();
  const Ref<AdsManger> self(this, "ad manager");
  subscribedFallback = &backup;
  backup.subscribeShowFailed(ownerKey, "onInterstitialAdShowFailed", [self](const platform::ErrorRecord& error) {
    // Fallback events arrive on the main thread, through the receiver object.
    if (AdsManger* manager = self.get())
      manager->runtime().guarded(manager, "onInterstitialAdShowFailed",
                                 [&] { manager->onInterstitialAdShowFailed(error); });
  });
}

void AdsManger::onSdkInitialized(const platform::SdkConfiguration&) { InitializeInterstitialAds(); }

// ---- interstitials ----

void AdsManger::InitializeInterstitialAds() {
  platform::PrimaryAdSdk& sdk = primary();
  if (!interstitialHandlersSubscribed) {
    interstitialHandlersSubscribed = true;
    auto& e = sdk.events();
    listen(e.interstitialLoaded, "onInterstitialLoaded", &AdsManger::onInterstitialLoaded);
    listen(e.interstitialLoadFailed, "onInterstitialLoadFailed", &AdsManger::onInterstitialLoadFailed);
    listen(e.interstitialDisplayed, "onInterstitialDisplayed", &AdsManger::onInterstitialDisplayed);
    listen(e.interstitialDisplayFailed, "onInterstitialDisplayFailed", &AdsManger::onInterstitialDisplayFailed);
    ignore(e.rewardReceivedWithInfo);
    listen(e.interstitialHidden, "onInterstitialHidden", &AdsManger::onInterstitialHidden);
  }
  loadPrimaryInters();
}

void AdsManger::loadPrimaryInters() {
  // The pending retry is this call, or is made redundant by it.
  if (interstitialRetryPending && runtime().clock().time >= interstitialRetryDue) interstitialRetryPending = false;
  platform::PrimaryAdSdk& sdk = primary();
  sdk.loadInterstitial(maxInter3);
  sdk.loadInterstitial(maxInter2);
  sdk.loadInterstitial(maxInter1);
}

void AdsManger::showInterstitial() {
  platform::PrimaryAdSdk& sdk = primary();
  fallenThrough.clear();  // a new show starts a new display-failure chain
  for (const std::string* unit : {&maxInter3, &maxInter2, &maxInter1}) {
    if (sdk.isInterstitialReady(*unit)) {
      sdk.showInterstitial(*unit);
      return;
    }
  }
  if (IsInterstitialAvailable()) {
    fallbackRetryUsed = false;
    fallback().showInterstitial(fallbackInter1);
    sdk.loadInterstitial(maxInter3);
  }
}

void AdsManger::loadInters() { fallback().loadInterstitial(); }

bool AdsManger::IsInterstitialAvailable() { return fallback().isInterstitialReady(); }

void AdsManger::onInterstitialAdShowFailed(const platform::ErrorRecord&) {
  // One retry per fallback show, so an SDK that fails every show cannot loop forever.
  if (fallbackRetryUsed) return;
  fallbackRetryUsed = true;
  fallback().showInterstitial(fallbackInter2);
}

void AdsManger::forgetLoaded(const std::string& adUnitId) {
  std::erase(loadedInterstitials, adUnitId);
}

void AdsManger::onInterstitialLoaded(const std::string& adUnitId) {
  if (std::find(loadedInterstitials.begin(), loadedInterstitials.end(), adUnitId) != loadedInterstitials.end()) return;
  loadedInterstitials.push_back(adUnitId);
  interstitialRetryAttempt = 0;
}

void AdsManger::onInterstitialLoadFailed(const std::string& adUnitId, int) {
  forgetLoaded(adUnitId);
  interstitialRetryAttempt = ads::nextRetryAttempt(interstitialRetryAttempt);
  // One retry reloads all three units, so a failure while one waits asks for no other.
  if (interstitialRetryPending) return;
  const float delay = ads::retryDelaySeconds(interstitialRetryAttempt);
  interstitialRetryPending = true;
  interstitialRetryDue = runtime().clock().time + static_cast<double>(delay);
  invoke("loadPrimaryInters", delay);
}

void AdsManger::onInterstitialDisplayed(const std::string& adUnitId, const platform::AdInfo&) {
  fallenThrough.clear();
  forgetLoaded(adUnitId);
  log().info("Dispayeeed" + adUnitId);
}

void AdsManger::onInterstitialDisplayFailed(const std::string& adUnitId, const platform::ErrorInfo&,
                                            const platform::AdInfo&) {
  forgetLoaded(adUnitId);
  const std::string& next = adUnitId == maxInter3 ? maxInter2 : maxInter1;
  // Each unit is fallen through to at most once per chain, which ends the chain when the
  // SDK fails every show.
  if (std::find(fallenThrough.begin(), fallenThrough.end(), next) == fallenThrough.end()) {
    fallenThrough.push_back(next);
    primary().showInterstitial(next);
  }
  loadPrimaryInters();
}

void AdsManger::onInterstitialHidden(const std::string& adUnitId) {
  forgetLoaded(adUnitId);
  loadPrimaryInters();
}

// ---- rewarded, banner, debugger ----

void AdsManger::InitializeRewardedAds() {
  platform::PrimaryAdSdk& sdk = primary();
  if (!rewardedHandlersSubscribed) {
    rewardedHandlersSubscribed = true;
    auto& e = sdk.events();
    listen(e.rewardedLoaded, "onRewardedLoaded", &AdsManger::onRewardedLoaded);
    listen(e.rewardedLoadFailed, "onRewardedLoadFailed", &AdsManger::onRewardedLoadFailed);
    listen(e.rewardedDisplayFailed, "onRewardedDisplayFailed", &AdsManger::onRewardedDisplayFailed);
    ignore(e.rewardedDisplayed);
    ignore(e.rewardedClicked);
    ignore(e.rewardedHidden);
    ignore(e.rewardReceived);
  }
  loadRewarded();
}

void AdsManger::loadRewarded() {
  if (rewardedRetryPending && runtime().clock().time >= rewardedRetryDue) rewardedRetryPending = false;
  primary().loadRewardedAd(RewardedadUnitId);
}

void AdsManger::ShowRewardedVideo() {
  platform::PrimaryAdSdk& sdk = primary();
  if (sdk.isRewardedAdReady(RewardedadUnitId))
    sdk.showRewardedAd(RewardedadUnitId);
  else
    loadRewarded();
}

void AdsManger::onRewardedLoaded(const std::string&) { rewardedRetryAttempt = 0; }

void AdsManger::onRewardedLoadFailed(const std::string&, int) {
  rewardedRetryAttempt = ads::nextRetryAttempt(rewardedRetryAttempt);
  if (rewardedRetryPending) return;
  const float delay = ads::retryDelaySeconds(rewardedRetryAttempt);
  rewardedRetryPending = true;
  rewardedRetryDue = runtime().clock().time + static_cast<double>(delay);
  invoke("loadRewarded", delay);
}

void AdsManger::onRewardedDisplayFailed(const std::string&, int) { loadRewarded(); }

void AdsManger::ShowBanner() {
  primary().showBanner(BanneradUnitId);
  log().info("show banner");
}

void AdsManger::HideBanner() {
  primary().hideBanner(BanneradUnitId);
  log().info("hide banner");
}

void AdsManger::TestIntegration() { primary().showMediationDebugger(); }

}  // namespace fc
