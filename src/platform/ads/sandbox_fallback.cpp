// The fallback SDK: its facade and receiver object, its one interstitial and the events
// of it, which run on the main lane.
#include "platform/ads/sandbox_facades.h"

namespace fc::platform {

using namespace sandbox;

namespace {
constexpr int kFallbackNoAdsError = 509;
constexpr int kFallbackShowFailedError = 520;
}  // namespace

void SandboxAdNetwork::Impl::useFacade() {
  std::function<void(std::string_view)> create;
  {
    std::lock_guard lock(mutex);
    if (facade) return;
    facade = true;
    create = createReceiver;
  }
  say("fallback facade created, receiver object " + std::string(FallbackAdSdk::kReceiverObjectName));
  if (create) create(FallbackAdSdk::kReceiverObjectName);
}

void SandboxAdNetwork::Impl::fallbackShowFailed(const std::string& placement, int code, std::string description) {
  clock.at(Lane::Main, clock.now(), [this, placement, code, description = std::move(description)] {
    say("fallback event " + withArg("interstitialShowFailed", shownId(placement) + ", " +
                                                             std::to_string(code) + " " + description));
    showFailed.emit(ErrorRecord{code, description});
  });
}

namespace sandbox {

using UnitState = SandboxAdNetwork::UnitState;

void SandboxFallback::initialize(std::string_view appKey, const std::vector<std::string>& adUnits) {
  n_.useFacade();
  std::string units;
  for (std::size_t i = 0; i < adUnits.size(); ++i) units += (i ? ", " : "") + shownId(adUnits[i]);
  {
    std::lock_guard lock(n_.mutex);
    n_.fallbackInitialised = true;
  }
  n_.say("fallback initialize (app key of " + std::to_string(appKey.size()) + " characters, ad units [" + units +
         "])");
}

bool SandboxFallback::isInterstitialReady() {
  n_.useFacade();
  bool ready;
  {
    std::lock_guard lock(n_.mutex);
    ready = n_.fallbackUnit.state == UnitState::Ready;
  }
  n_.say(std::string("fallback isInterstitialReady -> ") + (ready ? "true" : "false"));
  return ready;
}

void SandboxFallback::loadInterstitial() {
  n_.useFacade();
  std::string line = "fallback loadInterstitial";
  {
    std::lock_guard lock(n_.mutex);
    auto& u = n_.fallbackUnit;
    if (!n_.fallbackInitialised) {
      line += ": not initialised, ignored";
    } else if (u.state == UnitState::Loading) {
      line += ": already loading";
    } else if (u.state == UnitState::Ready) {
      line += ": already loaded";
    } else {
      u.state = UnitState::Loading;
      queueLoaded(!n_.profile.offline && n_.draw() < n_.profile.fallback.fillRate);
    }
  }
  n_.say(line);
}

void SandboxFallback::queueLoaded(bool filled) {
  n_.clock.at(SandboxSchedule::Lane::Main, n_.clock.now() + n_.profile.fallback.loadLatency, [this, filled] {
    const int code = filled ? 0 : (n_.profile.offline ? kNoNetworkError : kNoFillError);
    {
      std::lock_guard inner(n_.mutex);
      n_.fallbackUnit.state = filled ? UnitState::Ready : UnitState::Idle;
      n_.fallbackUnit.lastError = code;
    }
    n_.say(filled ? std::string("fallback event interstitialLoaded")
                  : "fallback event interstitialLoadFailed(" + loadError(code) + ")");
  });
}

void SandboxFallback::showInterstitial(std::string_view placementView) {
  n_.useFacade();
  const std::string placement(placementView);
  {
    std::lock_guard lock(n_.mutex);
    auto& u = n_.fallbackUnit;
    if (u.state != UnitState::Ready) {
      n_.fallbackShowFailed(placement, kFallbackNoAdsError, "no ads to show");
    } else if (n_.screen.kind != SandboxAdNetwork::Impl::Screen::None) {
      n_.fallbackShowFailed(placement, kFallbackShowFailedError, "another advert is showing");
    } else if (n_.draw() < n_.profile.fallback.displayFailureRate) {
      u.state = UnitState::Idle;
      n_.fallbackShowFailed(placement, kFallbackShowFailedError, "the advert failed to display");
    } else {
      u.state = UnitState::Idle;
      n_.screen = SandboxAdNetwork::Impl::FullScreen{SandboxAdNetwork::Impl::Screen::Fallback, placement,
                                                     ++n_.showCount, n_.clock.now(), true, false};
    }
  }
  n_.say(withArg("fallback showInterstitial", shownId(placement)));
}

}  // namespace sandbox

}  // namespace fc::platform
