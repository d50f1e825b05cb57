// The spectrum sampler: the published level, silence, energy above band 0, persistence.
#include "audio_fx/audio_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/audio/mixer.h"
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

}  // namespace
}  // namespace fc
