#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "engine/core/log.h"
#include "engine/ui/overlay.h"
#include "platform/ads/ad_profile.h"
#include "platform/ads/fallback_ad_sdk.h"
#include "platform/ads/primary_ad_sdk.h"

namespace fc::platform {

// How the sandbox keeps time.
struct SandboxOptions {
  // Off (the default): time is the runtime's simulated clock, handed over by advanceTo, and
  // the SDK thread delivers only while advanceTo waits for it: a run is deterministic.
  // On: time is real (a steady clock started with the network) and the SDK thread delivers
  // each primary event when it is due, whatever the main thread is doing, as a real SDK
  // does. advanceTo then ignores its argument and only delivers the fallback SDK's due
  // events. Event lines are then logged from the SDK thread (any log may be written from
  // there), in real-time order rather than frame by frame.
  bool freeRunning = false;
  // Free-running only: simulated seconds per real second, so that a test can run the
  // profile's latencies faster. Must be above 0.
  double speed = 1.0;
};

// The ad network the app runs with when no real one is present: both ad SDKs, behaving as
// the profile says. Loads take time, fills and display failures are drawn from a seeded
// generator, and the primary SDK delivers its events on its own thread.
//
// Time is the runtime's simulated clock (unless free-running, see SandboxOptions): the app
// calls `advanceTo(time)` at the start of every frame, before it drains its main queue.
// When primary events are due by that time, the SDK thread delivers them while the caller
// waits; otherwise the thread is left asleep (an idle frame makes no system call). The
// fallback SDK's events follow on the caller's thread. Requests are logged when they
// arrive and events when they are delivered, one line each under the prefix "ads: ", so a
// headless run logs the same lines every time. The SDK key is never logged.
class SandboxAdNetwork {
 public:
  // Lifetime: `log` must outlive the network (its SDK thread writes to it until the end).
  SandboxAdNetwork(AdProfile profile, Log& log, SandboxOptions options = {});
  ~SandboxAdNetwork();  // stops the SDK thread; undelivered events are dropped
  SandboxAdNetwork(const SandboxAdNetwork&) = delete;
  SandboxAdNetwork& operator=(const SandboxAdNetwork&) = delete;

  // Lifetime: primary(), fallback() and profile() live as long as the network.
  PrimaryAdSdk& primary();
  FallbackAdSdk& fallback();
  const AdProfile& profile() const;

  // Called with FallbackAdSdk::kReceiverObjectName the first time the fallback facade is
  // used, on the thread of that use (the main thread). The runtime creates the receiver
  // object in its persistent scene.
  // Lifetime: `create` and what it captures are kept for the network's life.
  void setReceiverObjectFactory(std::function<void(std::string_view)> create);

  // Main thread, once at the start of every frame. Time never goes back: an earlier time
  // counts as the latest one. Ignored when called from inside a primary SDK handler.
  // Free-running: `simTime` is ignored; the fallback SDK's events due by now are delivered.
  void advanceTo(double simTime);
  double now() const;

  // What the app adds to its overlays, in drawing order: the banner strip (takes only taps
  // on itself), the full-screen advert and the mediation debugger (both modal).
  // Lifetime: the overlays are the network's: nothing may draw or tap them once it is gone.
  std::array<Overlay*, 3> overlays();

  // Script support. `closeAd` is a tap on the close control of the top-most modal overlay;
  // a rewarded advert whose countdown is still running closes as soon as it completes.
  // False when nothing modal is shown. `adShowing` is true while a full-screen advert or
  // the mediation debugger is open (also while such a deferred close is pending).
  bool closeAd();
  bool adShowing() const;

  enum class UnitState { Idle, Loading, Ready };
  UnitState interstitialState(std::string_view adUnitId) const;
  UnitState rewardedState(std::string_view adUnitId) const;
  bool bannerShown(std::string_view adUnitId) const;
  std::thread::id sdkThreadId() const;
  // How many times the SDK thread woke to deliver due primary events (woken by advanceTo,
  // or by its own clock when free-running).
  std::uint64_t sdkThreadDeliveries() const;

  // Layout shared by drawing, taps and tests (canvas units).
  static RectF closeButtonRect(Vec2 canvas);
  static RectF bannerRect(Vec2 canvas);

  struct Impl;
  struct Parts;

 private:
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<Parts> parts_;  // the SDK facades and overlays over impl_
};

}  // namespace fc::platform
