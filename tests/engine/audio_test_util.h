#pragma once
// Signal builders shared by the audio tests.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/mixer.h"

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

// Keeps every mixed sample.
struct Capture : MixSink {
  std::vector<float> samples;
  void consume(std::span<const float> s) override { samples.insert(samples.end(), s.begin(), s.end()); }
  float left(std::size_t frame) const { return samples.at(frame * 2); }
  float right(std::size_t frame) const { return samples.at(frame * 2 + 1); }
  std::size_t frames() const { return samples.size() / 2; }
};

// Writes `interleaved` samples of `channels` channels at `rate` Hz to `path` in libsndfile's
// `format` (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...); false, with a test failure, when it cannot.
inline bool writeSoundFile(const std::string& path, int format, int rate, int channels,
                           const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!f) return false;
  sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels)));
  sf_close(f);
  return true;
}

}  // namespace fc::audio::testing
