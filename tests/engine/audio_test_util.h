#pragma once
// Signal builders shared by the audio tests.
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/clip.h"

namespace fc::audio::testing {

// Interleaved stereo samples: left(i), right(i) for i in [0, frames).
template <typename Left, typename Right>
std::vector<float> stereo(std::size_t frames, Left left, Right right) {
  std::vector<float> s(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    s[2 * i] = left(i);
    s[2 * i + 1] = right(i);
  }
  return s;
}

inline auto sine(double hz, float amplitude, int rate = AudioClip::kRate) {
  return [=](std::size_t i) {
    return amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                   static_cast<double>(i) / rate));
  };
}
inline auto constant(float value) {
  return [=](std::size_t) { return value; };
}

inline std::shared_ptr<const AudioClip> clipOf(const std::vector<float>& interleaved,
                                               std::string name = "test") {
  return AudioClip::fromSamples(std::move(name), interleaved, 2, AudioClip::kRate);
}

}  // namespace fc::audio::testing
