/*
 * Chooses the SDK key; an environment variable that is set but empty counts as unset.
 */
#include "platform/ads/ad_settings.h"

#include <cstdlib>

namespace fc::platform {

std::string resolvePrimarySdkKey(std::string_view fromSettingsFile) {
  if (const char* env = std::getenv(kPrimarySdkKeyEnvironment); env && *env) return env;
  return std::string(fromSettingsFile);
}

}  // namespace fc::platform
