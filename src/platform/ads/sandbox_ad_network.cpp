// The sandbox ad network's assembly: its parts, its start and end, and what the app and
// its scripts ask of it. The work is in the files beside this one: sandbox_schedule (the
// clock, its queues and the SDK thread), sandbox_units (the primary SDK's ad units),
// sandbox_primary and sandbox_fallback (the SDK facades), sandbox_overlays (drawing, taps).
#include "platform/ads/sandbox_ad_network.h"

#include <algorithm>

#include "platform/ads/sandbox_facades.h"
#include "platform/ads/sandbox_overlays.h"

namespace fc::platform {

// Every part is built on a reference to the same Impl, so the Impl must exist before the parts.
struct SandboxAdNetwork::Parts {
  explicit Parts(Impl& n) : primary(n), fallback(n), banner(n), fullScreen(n), debugger(n) {}
  sandbox::SandboxPrimary primary;
  sandbox::SandboxFallback fallback;
  sandbox::BannerOverlay banner;
  sandbox::FullScreenOverlay fullScreen;
  sandbox::DebuggerOverlay debugger;
};

SandboxAdNetwork::SandboxAdNetwork(AdProfile profile, Log& log, SandboxOptions options)
    : impl_(std::make_unique<Impl>(std::move(profile), log, options)), parts_(std::make_unique<Parts>(*impl_)) {
  Impl& n = *impl_;
  n.say("network up: profile " + n.profile.name + (n.profile.offline ? " (offline)" : "") + ", seed " +
        std::to_string(n.profile.seed));
  // Comes last, so the parts exist and the opening line is logged before the clock starts.
  n.clock.start();
}

// A destructor's body runs before the members go, so the clock is stopped while the Impl and the
// parts still exist.
SandboxAdNetwork::~SandboxAdNetwork() { impl_->clock.stop(); }

PrimaryAdSdk& SandboxAdNetwork::primary() { return parts_->primary; }
FallbackAdSdk& SandboxAdNetwork::fallback() { return parts_->fallback; }
const AdProfile& SandboxAdNetwork::profile() const { return impl_->profile; }

void SandboxAdNetwork::setReceiverObjectFactory(std::function<void(std::string_view)> create) {
  std::lock_guard lock(impl_->mutex);
  impl_->createReceiver = std::move(create);
}

// Takes no lock of its own, unlike now().
void SandboxAdNetwork::advanceTo(double simTime) { impl_->clock.advanceTo(simTime); }

double SandboxAdNetwork::now() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->clock.now();
}

std::array<Overlay*, 3> SandboxAdNetwork::overlays() {
  // The pointers lead into parts_, so they are valid only while the network lives.
  return {&parts_->banner, &parts_->fullScreen, &parts_->debugger};
}

// Closes one thing per call, the debugger ahead of the advert: with both open, the first call
// closes the debugger and the second reaches the screen. An empty line means that nothing was
// closed, and gives false.
bool SandboxAdNetwork::closeAd() {
  Impl& n = *impl_;
  std::string line;
  {
    std::lock_guard lock(n.mutex);
    if (n.debuggerOpen) {
      n.debuggerOpen = false;
      line = "mediation debugger closed";
    } else {
      line = n.closeScreen(true);
    }
  }
  if (line.empty()) return false;
  // Logged after the block above has released the mutex.
  n.say(line);
  return true;
}

bool SandboxAdNetwork::adShowing() const {
  std::lock_guard lock(impl_->mutex);
  // An open debugger counts as an advert showing; banners do not.
  return impl_->debuggerOpen || impl_->screen.kind != Impl::Screen::None;
}

SandboxAdNetwork::UnitState SandboxAdNetwork::interstitialState(std::string_view id) const {
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->interstitialUnits.find(id);
  // A unit with no entry reads as Idle, and asking about it adds no entry.
  return it == impl_->interstitialUnits.end() ? UnitState::Idle : it->second.state;
}

SandboxAdNetwork::UnitState SandboxAdNetwork::rewardedState(std::string_view id) const {
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->rewardedUnits.find(id);
  return it == impl_->rewardedUnits.end() ? UnitState::Idle : it->second.state;
}

bool SandboxAdNetwork::bannerShown(std::string_view id) const {
  std::lock_guard lock(impl_->mutex);
  // An id counts as shown for as long as it is in the banner list.
  return std::find(impl_->banners.begin(), impl_->banners.end(), id) != impl_->banners.end();
}

std::uint64_t SandboxAdNetwork::sdkThreadDeliveries() const {
  std::lock_guard lock(impl_->mutex);
  // A snapshot: the count may have grown by the time the caller looks at it.
  return impl_->clock.deliveries();
}

std::thread::id SandboxAdNetwork::sdkThreadId() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->clock.threadId();
}

}  // namespace fc::platform
