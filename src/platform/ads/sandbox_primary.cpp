// The primary SDK facade's own operations: set-up, initialisation, banners and the
// mediation debugger (its ad units are in sandbox_units.cpp).
#include <algorithm>

#include "platform/ads/sandbox_facades.h"

namespace fc::platform::sandbox {

void SandboxPrimary::setSdkKey(std::string_view key) {
  n_.say("setSdkKey (" + std::to_string(key.size()) + " characters)");
}

void SandboxPrimary::setAgeRestrictedUser(bool restricted) {
  n_.say(withArg("setAgeRestrictedUser", restricted ? "true" : "false"));
}

void SandboxPrimary::setDoNotSell(bool doNotSell) { n_.say(withArg("setDoNotSell", doNotSell ? "true" : "false")); }

void SandboxPrimary::initialize(const std::optional<std::vector<std::string>>& ids) {
  std::string arg;
  if (ids) {
    arg = "[";
    for (std::size_t i = 0; i < ids->size(); ++i) arg += (i ? ", " : "") + shownId((*ids)[i]);
    arg += "]";
  }
  {
    std::lock_guard lock(n_.mutex);
    n_.clock.at(SandboxSchedule::Lane::Sdk, n_.clock.now() + n_.profile.initLatency, [this] {
      {
        std::lock_guard inner(n_.mutex);
        n_.initialised = true;
      }
      n_.say("event sdkInitialized");
      n_.events.sdkInitialized.emit(SdkConfiguration{"ZZ", true});
    });
  }
  n_.say(withArg("initialize", arg));
}

void SandboxPrimary::showBanner(std::string_view id) {
  {
    std::lock_guard lock(n_.mutex);
    if (std::find(n_.banners.begin(), n_.banners.end(), id) == n_.banners.end()) n_.banners.emplace_back(id);
  }
  n_.say(withArg("showBanner", shownId(id)));
}

void SandboxPrimary::hideBanner(std::string_view id) {
  {
    std::lock_guard lock(n_.mutex);
    std::erase(n_.banners, id);
  }
  n_.say(withArg("hideBanner", shownId(id)));
}

void SandboxPrimary::showMediationDebugger() {
  {
    std::lock_guard lock(n_.mutex);
    n_.debuggerOpen = true;
  }
  n_.say("showMediationDebugger");
}

}  // namespace fc::platform::sandbox
