#include "platform/ads/ad_settings.h"

#include <cstdlib>

#include "engine/runtime/runtime.h"

namespace fc::platform {

AdSettings& adSettings(Runtime& runtime) { return runtime.services().get<AdSettings>(); }

std::string resolvePrimarySdkKey(std::string_view fromSettingsFile) {
  if (const char* env = std::getenv(kPrimarySdkKeyEnvironment); env && *env) return env;
  return std::string(fromSettingsFile);
}

}  // namespace fc::platform
