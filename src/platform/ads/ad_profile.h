#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fc::platform {

// How one ad unit of the sandbox ad network behaves. Times are simulated seconds.
struct AdUnitProfile {
  double fillRate = 1.0;            // chance that a load succeeds, 0..1
  double loadLatency = 1.0;         // seconds from a load request to its outcome
  double displayFailureRate = 0.0;  // chance that showing a ready advert fails, 0..1
  std::string rewardLabel = "coins";
  std::int32_t rewardAmount = 10;
  double rewardedSeconds = 5.0;     // countdown of a rewarded advert before it can be closed
};

// A behaviour profile of the sandbox ad network: the file content/ads/NAME.json, e.g.
//   {"seed": 7, "offline": false, "initLatency": 0.5,
//    "units": {"*": {"fillRate": 0.8, "loadLatency": 2}, "inter-high": {"fillRate": 0.3}},
//    "fallback": {"fillRate": 1}}
// Unit "*" is the default of every unit; a named unit starts from "*" and overrides the
// fields it gives, and so does "fallback" (the fallback SDK's interstitial).
struct AdProfile {
  std::string name;
  std::uint64_t seed = 1;
  bool offline = false;      // every load fails with kNoNetworkError
  double initLatency = 0.5;  // seconds from initialise to the initialisation-complete event
  AdUnitProfile defaults;    // unit "*"
  std::map<std::string, AdUnitProfile, std::less<>> units;
  AdUnitProfile fallback;

  // Lifetime: a part of this profile: valid while the profile lives unchanged.
  const AdUnitProfile& unit(std::string_view adUnitId) const {
    const auto it = units.find(adUnitId);
    return it == units.end() ? defaults : it->second;
  }
};

inline constexpr int kNoNetworkError = -1009;
inline constexpr int kNoFillError = 204;

// Parses a profile. On error returns nothing and, when `error` is given, sets it to one
// line naming the file and the field, e.g. "x.json: units.a.fillRate: must be between 0
// and 1, got 1.5". Never throws.
std::optional<AdProfile> parseAdProfile(std::string_view text, std::string_view fileName,
                                        std::string* error);

// `nameOrFile` is a bundled profile name ("default", "offline": contentDir/ads/NAME.json)
// or, when it ends in ".json", a file path.
std::optional<AdProfile> loadAdProfile(std::string_view nameOrFile, std::string_view contentDir,
                                       std::string* error);

}  // namespace fc::platform
