#include "engine/runtime/random.h"

namespace fc {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
std::uint32_t rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void Random::seed64(std::uint64_t seed) {
  std::uint64_t a = splitmix(seed), b = splitmix(seed);
  s_[0] = static_cast<std::uint32_t>(a);
  s_[1] = static_cast<std::uint32_t>(a >> 32);
  s_[2] = static_cast<std::uint32_t>(b);
  s_[3] = static_cast<std::uint32_t>(b >> 32) | 1u;
}

std::uint32_t Random::next() {
  const std::uint32_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 11);
  return result;
}

int Random::range(int lo, int hi) {
  if (hi <= lo) return lo;
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
  // Rejection sampling keeps every value equally likely.
  const std::uint64_t limit = (0x100000000ull / span) * span;
  std::uint64_t r;
  do r = next();
  while (r >= limit);
  return static_cast<int>(lo + static_cast<std::int64_t>(r % span));
}

float Random::value01() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

}  // namespace fc
