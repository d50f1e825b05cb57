#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

namespace fc::ads {

// The counter of consecutive load failures after one more failure. Saturates instead of
// overflowing: the delay stopped growing long before.
constexpr std::int32_t nextRetryAttempt(std::int32_t attempt) {
  return attempt < std::numeric_limits<std::int32_t>::max() ? attempt + 1 : attempt;
}

// Seconds to wait before loading again after the n-th consecutive failure: 2 to the power
// of the smaller of 6 and n, worked out in double and handed on as a float.
constexpr float retryDelaySeconds(std::int32_t attempt) {
  const int e = std::min<std::int32_t>(6, attempt);
  double delay = 1.0;
  for (int i = 0; i < e; ++i) delay *= 2.0;
  return static_cast<float>(delay);
}

}  // namespace fc::ads
