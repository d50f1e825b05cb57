// The spectrum sampler: the published level, silence, energy above band 0, persistence.
#include "audio_fx/audio_spectrum.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "engine/content/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/audio/spectrum.h"
#include "fx_support.h"

namespace fc {
namespace {

// Read before main(), so before any sampler of this program has run.
const float levelAtProgramStart = AudioSpectrum::spectrumValue();

TEST(AudioSpectrum, TheLevelIsZeroBeforeAnySamplerHasRun) { EXPECT_EQ(levelAtProgramStart, 0.0f); }

// A sampler, and a looping source whose clip the test chooses.
class SamplerWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    w.scene("s", R"({"objects": [
      {"name": "Sampler", "components": [{"type": "AudioSpectrum"}]},
      {"name": "Music", "components": [{"type": "AudioSource", "loop": true, "playOnAwake": true}]}]})");
    w.scene("other", R"({"objects": [{"name": "Nothing"}]})");
    ASSERT_TRUE(w.start("s"));
  }
  // 1 s of `sample(i)` on both channels as the source's clip, before its first frame.
  template <class F>
  void music(F sample) {
    std::vector<float> s(2 * 48000);
    for (std::size_t i = 0; i < 48000; ++i) s[2 * i] = s[2 * i + 1] = sample(i);
    w.component<audio::AudioSource>("Music")->clip = audio::AudioClip::fromSamples("music", s, 2, 48000);
  }
  // Band 0 of the spectrum the sampler asks for, from the current output.
  float bandZero() {
    std::vector<float> bands(128);
    w.rt->audio().getSpectrum(bands, 0, audio::Window::Hamming);
    return bands[0];
  }

  testing::World w;
};

TEST_F(SamplerWorld, ALevelOfAQuarterInBandZeroPublishesTwentyFive) {
  music([](std::size_t) { return 0.25f; });
  w.frames(3);
  // The output is constant, so the spectrum now equals the one the sampler took.
  EXPECT_EQ(AudioSpectrum::spectrumValue(), bandZero() * 100.0f);
  EXPECT_NEAR(AudioSpectrum::spectrumValue(), 25.0f, 1e-4f);
}

TEST_F(SamplerWorld, SilencePublishesZero) {
  AudioSpectrumTestAccess::setLevel(7.0f);
  w.frames(2);
  EXPECT_EQ(AudioSpectrum::spectrumValue(), 0.0f);
}

TEST_F(SamplerWorld, EnergyAboveBandZeroAloneLeavesTheLevelAtBandZero) {
  // A loud tone at the centre of band 10 (1875 Hz): nothing reaches band 0 through the window.
  music([](std::size_t i) {
    return 0.9f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1875.0 * static_cast<double>(i) / 48000.0));
  });
  w.frames(3);
  EXPECT_LT(AudioSpectrum::spectrumValue(), 0.01f);
}

TEST_F(SamplerWorld, TheLevelOutlivesTheSamplerAndItsScene) {
  music([](std::size_t) { return 0.125f; });
  w.frames(3);
  const float published = AudioSpectrum::spectrumValue();
  ASSERT_GT(published, 10.0f);
  w.rt->loadScene("other");
  w.frames(5);
  EXPECT_EQ(w.rt->activeSceneName(), "other");
  EXPECT_EQ(AudioSpectrum::spectrumValue(), published);
}

// Band 0 worked out alone must be the float the whole 128-band spectrum gives, bit for bit:
// a level one unit off in its last place can move a beat across its threshold. The signals
// mix the kinds a mix holds: full scale, 16-bit steps, wide exponents, tiny values whose
// square underflows, constants, silence and negative zeros.
TEST(AudioSpectrumBandZero, EqualsBandZeroOfTheWholeSpectrumToTheBit) {
  audio::SpectrumAnalyzer analyzer;
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-140, 2);
  const auto signal = [&](int kind, std::size_t i) -> float {
    const float u = unit(rng);
    switch (kind) {
      case 0: return u;
      case 1: return std::round(u * 32767.0f) / 32768.0f;
      case 2: return std::ldexp(u, exponent(rng));
      case 3: return std::ldexp(u, -75);
      case 4: return 0.3f;
      case 5: return i % 2 ? -0.0f : 0.0f;
      default: return u * (i < 128 ? 1.0f : 1e-6f);
    }
  };
  int mismatches = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int kind = trial % 7;
    std::array<float, 256> samples;
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = signal(kind, i);
    const std::span<float> input = analyzer.input(128);
    std::copy(samples.begin(), samples.end(), input.begin());
    std::vector<float> bands(128);
    ASSERT_TRUE(analyzer.transform(bands, audio::Window::Hamming));
    const float alone = AudioSpectrum::bandZero(samples);
    if (std::bit_cast<std::uint32_t>(alone) != std::bit_cast<std::uint32_t>(bands[0]) && ++mismatches <= 3)
      ADD_FAILURE() << "signal kind " << kind << " trial " << trial << ": " << alone << " against " << bands[0];
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(AudioSpectrumBandZero, AConstantReadsItsValueAndSilenceReadsPositiveZero) {
  std::array<float, 256> quarter;
  quarter.fill(0.25f);
  EXPECT_NEAR(AudioSpectrum::bandZero(quarter), 0.25f, 1e-6f);
  std::array<float, 256> silence;
  silence.fill(-0.0f);
  const float zero = AudioSpectrum::bandZero(silence);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(zero), 0u);
}

}  // namespace
}  // namespace fc
