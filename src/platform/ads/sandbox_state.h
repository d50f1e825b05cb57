#pragma once
// What every part of the sandbox ad network shares: its state under one lock, the text of
// its log lines, and the operations of its ad units. Internal to the sandbox's files.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/sandbox_ad_network.h"
#include "platform/ads/sandbox_schedule.h"

namespace fc::platform {

namespace sandbox {

// An ad unit as log lines show it.
inline std::string shownId(std::string_view id) { return id.empty() ? std::string("(empty)") : std::string(id); }

inline std::string withArg(std::string_view name, std::string_view arg) {
  std::string s(name);
  s += '(';
  s += arg;
  s += ')';
  return s;
}

inline std::string loadError(int code) {
  return std::to_string(code) + (code == kNoNetworkError ? " no network" : " no fill");
}

}  // namespace sandbox

// All state is guarded by `mutex`. Handlers and log writes run with it released, so a
// handler may call back into either SDK. Members marked "under the lock" expect it held.
struct SandboxAdNetwork::Impl {
  struct Unit {
    UnitState state = UnitState::Idle;
    int lastError = 0;
  };
  using Units = std::map<std::string, Unit, std::less<>>;
  enum class Screen { None, Interstitial, Rewarded, Fallback };
  struct FullScreen {
    Screen kind = Screen::None;
    std::string unit;  // ad unit id, or placement of the fallback SDK
    std::uint64_t showId = 0;
    double countdownEnds = 0.0;
    bool countdownDone = true;
    bool closeRequested = false;
  };
  using Lane = SandboxSchedule::Lane;

  Impl(AdProfile p, Log& l, SandboxOptions o)
      : profile(std::move(p)), log(l), rng(profile.seed), clock(mutex, o.freeRunning, o.speed) {}

  // Under the lock: the next number of the seeded generator, in [0, 1).
  double draw() { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }
  void say(const std::string& line) { log.info("ads: " + line); }

  // ---- primary SDK units (sandbox_units.cpp) ----
  Unit& unit(bool rewarded, std::string_view id);  // under the lock
  void load(std::string_view id, bool rewarded);
  void finishLoad(const std::string& id, bool rewarded, bool filled);
  bool isReady(std::string_view id, bool rewarded);
  void show(std::string_view id, bool rewarded);
  void openScreen(const std::string& id, bool rewarded, const AdUnitProfile& p);  // under the lock
  void scheduleDisplayFailed(const std::string& id, bool rewarded, int code, std::string message);  // under the lock
  void finishCountdown(const std::string& id, std::uint64_t showId, const Reward& reward);
  void deliverHidden(const std::string& id, bool rewarded);
  // The close control of the full-screen advert was used. `deferred`: a script close that
  // waits for a running countdown. Under the lock; returns the log line, if any.
  std::string closeScreen(bool deferred);
  void clicked();

  // ---- fallback SDK (sandbox_fallback.cpp) ----
  void useFacade();
  void fallbackShowFailed(const std::string& placement, int code, std::string description);  // under the lock

  AdProfile profile;
  Log& log;
  std::mt19937_64 rng;

  mutable std::mutex mutex;

  PrimaryAdEvents events;
  Units interstitialUnits, rewardedUnits;
  std::vector<std::string> banners;  // shown banner units, oldest first
  bool initialised = false;
  bool debuggerOpen = false;
  FullScreen screen;
  std::uint64_t showCount = 0;

  bool facade = false;
  bool fallbackInitialised = false;
  Unit fallbackUnit;
  std::function<void(std::string_view)> createReceiver;
  ShowFailedHandlers showFailed;  // main thread only

  // Last, so that its thread stops before any state it runs work on goes.
  SandboxSchedule clock;
};

}  // namespace fc::platform
