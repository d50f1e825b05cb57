#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/mixer.h"

namespace fc::audio {
namespace {

using testing::clipOf;
using testing::constant;
using testing::sine;
using testing::stereo;

// The peak of the most recent history of both channels.
float peakOfHistory(const Mixer& m, std::size_t n) {
  std::vector<float> h(n);
  float peak = 0.0f;
  for (int ch = 0; ch < 2; ++ch) {
    m.copyHistory(h, ch);
    for (float v : h) peak = std::max(peak, std::fabs(v));
  }
  return peak;
}

TEST(MixerLimiter, OverlappingVoicesNeverPassFullScale) {
  // Four loud voices started a few milliseconds apart, as quick taps on messages do.
  Mixer m;
  const auto voice = clipOf(stereo(48000, sine(220.0, 0.8f), sine(330.0, 0.8f)));
  float peak = 0.0f;
  for (int k = 0; k < 4; ++k) {
    m.play(voice, 1.0f, false);
    for (int f = 0; f < 30; ++f) {
      m.advance(1.0 / 60.0);
      peak = std::max(peak, peakOfHistory(m, 800));
    }
  }
  EXPECT_LE(peak, Mixer::kLimiterCeiling);
  EXPECT_GT(peak, 0.9f);  // turned down to the ceiling, not far below it
  EXPECT_GT(m.limitedSamples(), 0u);
}

TEST(MixerLimiter, AMixBelowFullScalePassesBitForBitAndTheGainRecovers) {
  Mixer limited, raw{64, Mixer::Limiter::Off};
  for (Mixer* m : {&limited, &raw}) m->play(clipOf(stereo(9600, sine(440.0, 0.5f), sine(440.0, 0.4f))), 1.0f, false);
  limited.advance(0.1);
  raw.advance(0.1);
  std::vector<float> a(4096), b(4096);
  limited.copyHistory(a, 0);
  raw.copyHistory(b, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(limited.limitedSamples(), 0u);

  // After a burst above full scale the gain returns to exactly 1.
  // (three voices at full scale: a clip itself holds 16-bit samples, at most full scale)
  for (int i = 0; i < 3; ++i) limited.play(clipOf(stereo(480, constant(1.0f), constant(1.0f))), 1.0f, false);
  limited.advance(0.01);
  EXPECT_LT(limited.limiterGain(), 0.5f);
  limited.advance(2.0);
  EXPECT_EQ(limited.limiterGain(), 1.0f);
}

TEST(MixerDucking, MusicIsTurnedDownWhileSpeechPlaysAndComesBackAfter) {
  Mixer m;
  m.play(clipOf(stereo(48000 * 4, constant(0.5f), constant(0.5f))), 1.0f, true, Bus::Music);
  m.advance(0.2);
  std::vector<float> last(1);
  m.copyHistory(last, 0);
  EXPECT_FLOAT_EQ(last[0], 0.5f);

  const auto speech = clipOf(stereo(48000, constant(0.0f), constant(0.0f)));  // silent: shows the music alone
  m.play(speech, 1.0f, false, Bus::Speech);
  m.advance(0.2);
  m.copyHistory(last, 0);
  EXPECT_NEAR(last[0], 0.5f * Mixer::kDuckLevel, 1e-4f);
  // A sound on no bus is never ducked.
  Mixer other;
  other.play(clipOf(stereo(48000, constant(0.5f), constant(0.5f))), 1.0f, false);
  other.play(speech, 1.0f, false, Bus::Speech);
  other.advance(0.2);
  other.copyHistory(last, 0);
  EXPECT_FLOAT_EQ(last[0], 0.5f);

  m.advance(1.0 + Mixer::kDuckRelease + 0.05);  // the speech ended a while ago
  m.copyHistory(last, 0);
  EXPECT_FLOAT_EQ(last[0], 0.5f);
  EXPECT_EQ(m.duckGain(), 1.0f);
}

}  // namespace
}  // namespace fc::audio
