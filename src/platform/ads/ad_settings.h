#pragma once
#include <string>
#include <string_view>

namespace fc::platform {

// Where the primary SDK key of a run comes from (the run keeps it in Platform::primarySdkKey,
// a secret: never logged or shown). The key of the settings file ("settings" table) and the environment variable that
// overrides it.
inline constexpr std::string_view kPrimarySdkKeySetting = "primarySdkKey";
inline constexpr const char* kPrimarySdkKeyEnvironment = "FAKECALL_PRIMARY_SDK_KEY";

// The environment's value when it is set and not empty, else `fromSettingsFile`.
std::string resolvePrimarySdkKey(std::string_view fromSettingsFile);

}  // namespace fc::platform
