#pragma once
#include <string>
#include <string_view>

namespace fc {
class Runtime;
}

namespace fc::platform {

// Ad settings that come from the app's configuration rather than from scenes. The
// primary SDK key is a secret: it is never logged or shown.
struct AdSettings {
  std::string primarySdkKey;
};

// The run's; the app fills it before the first scene is built, on the main thread.
AdSettings& adSettings(Runtime& runtime);

// The key of the settings file ("settings" table) and the environment variable that
// overrides it.
inline constexpr std::string_view kPrimarySdkKeySetting = "primarySdkKey";
inline constexpr const char* kPrimarySdkKeyEnvironment = "FAKECALL_PRIMARY_SDK_KEY";

// The environment's value when it is set and not empty, else `fromSettingsFile`.
std::string resolvePrimarySdkKey(std::string_view fromSettingsFile);

}  // namespace fc::platform
