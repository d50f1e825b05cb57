// Feeds any text to the ad profile parser: a profile, or one clear error naming the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ads/ad_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto profile = fc::platform::parseAdProfile(text, "fuzz.json", &error);
  if (!profile && error.rfind("fuzz.json", 0) != 0) std::abort();
  return 0;
}
