// The primary SDK's ad units: loads and their outcomes, shows and their failures, the
// rewarded countdown and the closing of the full-screen advert.
#include "platform/ads/sandbox_state.h"

namespace fc::platform {

using namespace sandbox;

namespace {
constexpr int kAlreadyShowingError = -23;
constexpr int kDisplayFailedError = -4205;

AdInfo info(const std::string& id, const char* format) { return AdInfo{id, format, "Sandbox", "", 0.001}; }
}  // namespace

using Impl = SandboxAdNetwork::Impl;

// Finds the unit or adds it as Idle, so an id needs no registration before its first use.
// Interstitial and rewarded units live in separate maps, so one id may exist in both with
// independent states. The reference stays valid while other units are added, because std::map
// doesn't move its nodes.
Impl::Unit& Impl::unit(bool rewarded, std::string_view id) {
  Units& units = rewarded ? rewardedUnits : interstitialUnits;
  auto it = units.find(id);
  if (it == units.end()) it = units.emplace(std::string(id), Unit{}).first;
  return it->second;
}

// Load of an interstitial (rewarded == false) or a rewarded advert.
void Impl::load(std::string_view id, bool rewarded) {
  std::string line = withArg(rewarded ? "loadRewardedAd" : "loadInterstitial", shownId(id));
  {
    std::lock_guard lock(mutex);
    Unit& u = unit(rewarded, id);
    const AdUnitProfile& p = profile.unit(id);
    if (u.state == UnitState::Loading) {
      line += ": already loading";
    } else if (u.state == UnitState::Ready) {
      line += ": already loaded";
      // A loaded unit reports success again without a new draw. The event goes through the clock
      // rather than being emitted here, because the lock is held and handlers must run without it.
      clock.at(Lane::Sdk, clock.now(), [this, key = std::string(id), rewarded] { finishLoad(key, rewarded, true); });
    } else {
      // The outcome is decided now and only delivered after the latency. As draw() lies in [0, 1),
      // a fillRate of 1 fills whenever the profile is online and 0 never does; at 0.8 a draw of
      // 0.79 fills and 0.8 doesn't. Offline skips the draw, leaving the random sequence untouched.
      const bool filled = !profile.offline && draw() < p.fillRate;
      u.state = UnitState::Loading;
      clock.at(Lane::Sdk, clock.now() + p.loadLatency,
               [this, key = std::string(id), rewarded, filled] { finishLoad(key, rewarded, filled); });
    }
  }
  say(line);
}

// Runs as clock work. The unit's state is settled before the event goes out, so a handler that
// calls isReady or show sees the result. The lock must be gone by then: the mutex isn't recursive,
// and a handler calling load would block on it.
void Impl::finishLoad(const std::string& id, bool rewarded, bool filled) {
  const int code = filled ? 0 : (profile.offline ? kNoNetworkError : kNoFillError);
  {
    std::lock_guard lock(mutex);
    Unit& u = unit(rewarded, id);
    u.state = filled ? UnitState::Ready : UnitState::Idle;
    u.lastError = code;
  }
  if (rewarded) {
    if (filled) {
      say("event " + withArg("rewardedLoaded", shownId(id)));
      events.rewardedLoaded.emit(id);
    } else {
      say("event " + withArg("rewardedLoadFailed", shownId(id) + ", " + loadError(code)));
      events.rewardedLoadFailed.emit(id, code);
    }
  } else {
    if (filled) {
      say("event " + withArg("interstitialLoaded", shownId(id)));
      events.interstitialLoaded.emit(id);
    } else {
      say("event " + withArg("interstitialLoadFailed", shownId(id) + ", " + loadError(code)));
      events.interstitialLoadFailed.emit(id, code);
    }
  }
}

bool Impl::isReady(std::string_view id, bool rewarded) {
  bool ready;
  {
    std::lock_guard lock(mutex);
    ready = unit(rewarded, id).state == UnitState::Ready;
  }
  say(withArg(rewarded ? "isRewardedAdReady" : "isInterstitialReady", shownId(id)) + (ready ? " -> true" : " -> false"));
  return ready;
}

// The checks run in order, and the order decides what happens to the unit. One that isn't Ready
// gives only a log line, no event. The failure draw is spent only when the unit is Ready and the
// screen is free.
void Impl::show(std::string_view idView, bool rewarded) {
  const std::string id(idView);
  std::string line = withArg(rewarded ? "showRewardedAd" : "showInterstitial", shownId(id));
  {
    std::lock_guard lock(mutex);
    Unit& u = unit(rewarded, id);
    const AdUnitProfile& p = profile.unit(id);
    if (u.state != UnitState::Ready) {
      line += ": not ready, nothing shown";
    } else if (screen.kind != Screen::None) {
      // The unit stays Ready here, so it can be shown once the other advert has gone. The two
      // branches below use the loaded advert up.
      scheduleDisplayFailed(id, rewarded, kAlreadyShowingError, "another advert is showing");
    } else if (draw() < p.displayFailureRate) {
      u.state = UnitState::Idle;
      scheduleDisplayFailed(id, rewarded, kDisplayFailedError, "the advert failed to display");
    } else {
      u.state = UnitState::Idle;
      openScreen(id, rewarded, p);
    }
  }
  say(line);
}

// Show numbers start at 1, which leaves 0 to mean an empty screen. A rewarded advert with 5
// rewardedSeconds opened at 12.0 ends its countdown at 17.0; an interstitial starts with
// countdownDone set, so it can be closed at once.
void Impl::openScreen(const std::string& id, bool rewarded, const AdUnitProfile& p) {
  screen = FullScreen{rewarded ? Screen::Rewarded : Screen::Interstitial, id, ++showCount,
                      clock.now() + p.rewardedSeconds, !rewarded, false};
  if (rewarded) {
    clock.at(Lane::Sdk, clock.now(), [this, id] {
      say("event " + withArg("rewardedDisplayed", shownId(id)));
      events.rewardedDisplayed.emit(id);
    });
    // The show number ties this countdown to its own advert, so it can't finish a later one. The
    // reward is copied into the work, which runs after this call has returned.
    clock.at(Lane::Sdk, screen.countdownEnds,
             [this, id, showId = screen.showId, reward = Reward{p.rewardLabel, p.rewardAmount}] {
               finishCountdown(id, showId, reward);
             });
  } else {
    clock.at(Lane::Sdk, clock.now(), [this, id] {
      say("event " + withArg("interstitialDisplayed", shownId(id)));
      events.interstitialDisplayed.emit(id, info(id, "INTER"));
    });
  }
}

void Impl::scheduleDisplayFailed(const std::string& id, bool rewarded, int code, std::string message) {
  clock.at(Lane::Sdk, clock.now(), [this, id, rewarded, code, message = std::move(message)] {
    say("event " + withArg(rewarded ? "rewardedDisplayFailed" : "interstitialDisplayFailed",
                           shownId(id) + ", " + std::to_string(code) + " " + message));
    if (rewarded)
      events.rewardedDisplayFailed.emit(id, code);
    else
      events.interstitialDisplayFailed.emit(id, ErrorInfo{code, message}, info(id, "INTER"));
  });
}

// A default FullScreen has show number 0, so a countdown that finds the screen empty or reused
// gives no reward. The screen is cleared under the lock, before any handler runs. Handlers then
// see both reward events first and the hidden event last.
void Impl::finishCountdown(const std::string& id, std::uint64_t showId, const Reward& reward) {
  bool closeNow = false;
  {
    std::lock_guard lock(mutex);
    if (screen.showId != showId) return;
    screen.countdownDone = true;
    closeNow = screen.closeRequested;
    if (closeNow) screen = FullScreen{};
  }
  const std::string amount = std::to_string(reward.amount) + " " + reward.label;
  say("event " + withArg("rewardReceived", shownId(id) + ", " + amount));
  events.rewardReceived.emit(id, reward);
  say("event " + withArg("rewardReceivedWithInfo", shownId(id) + ", " + amount));
  events.rewardReceivedWithInfo.emit(id, reward, info(id, "REWARDED"));
  if (closeNow) deliverHidden(id, true);
}

// Both callers clear the screen before this event, so a handler can show the next advert from it.
void Impl::deliverHidden(const std::string& id, bool rewarded) {
  if (rewarded) {
    say("event " + withArg("rewardedHidden", shownId(id)));
    events.rewardedHidden.emit(id);
  } else {
    say("event " + withArg("interstitialHidden", shownId(id)));
    events.interstitialHidden.emit(id);
  }
}

std::string Impl::closeScreen(bool deferred) {
  // A copy, because the branches below reset the screen and still need its unit and kind.
  const FullScreen s = screen;
  switch (s.kind) {
    case Screen::None: return {};
    case Screen::Rewarded:
      if (!s.countdownDone) {
        // A direct close during the countdown is ignored. A deferred one is only recorded, and
        // finishCountdown carries it out.
        if (!deferred) return {};
        screen.closeRequested = true;
        return "close requested for " + shownId(s.unit) + ": closes when the countdown ends";
      }
      [[fallthrough]];
    case Screen::Interstitial:
      screen = FullScreen{};
      clock.at(Lane::Sdk, clock.now(),
               [this, id = s.unit, rewarded = s.kind == Screen::Rewarded] { deliverHidden(id, rewarded); });
      return "advert closed: " + shownId(s.unit);
    case Screen::Fallback:
      screen = FullScreen{};
      return "fallback advert closed: " + shownId(s.unit);
  }
  return {};
}

// Takes the lock itself, unlike closeScreen, and reacts only to a rewarded advert. The id is
// copied out so that the log line can be written after the lock is released.
void Impl::clicked() {
  std::string id;
  {
    std::lock_guard lock(mutex);
    if (screen.kind != Screen::Rewarded) return;
    id = screen.unit;
    clock.at(Lane::Sdk, clock.now(), [this, id] {
      say("event " + withArg("rewardedClicked", shownId(id)));
      events.rewardedClicked.emit(id);
    });
  }
  say("advert tapped: " + shownId(id));
}

}  // namespace fc::platform
