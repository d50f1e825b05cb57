#pragma once
#include <cstdint>

namespace fc {

// The runtime's shared random generator (xoshiro128**-style, portable, reproducible).
// The app never seeds it; a headless run's setting does, so runs repeat exactly.
class Random {
 public:
  explicit Random(std::uint64_t seed = 0x5eed) { seed64(seed); }
  void seed64(std::uint64_t seed);
  std::uint32_t next();
  // Uniform over [lo, hi), hi excluded; lo when hi <= lo.
  int range(int lo, int hi);
  float value01();

 private:
  std::uint32_t s_[4];
};

}  // namespace fc
