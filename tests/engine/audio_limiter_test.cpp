// The output limiter: true peak under -1 dBTP, quiet mixes untouched, gain moving smoothly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/mixer.h"

namespace fc::audio {
namespace {

using testing::clipOf;
using testing::Capture;
using testing::constant;
using testing::sine;
using testing::stereo;

constexpr float kMinusOneDbtp = 0.891251f;

// The true peak of interleaved stereo as a meter reads it, written apart from the mixer's:
// 8x oversampling by a Hann-windowed sinc of 32 taps on each side.
float truePeak(const std::vector<float>& interleaved) {
  constexpr int kUp = 8, kHalf = 32;
  const long frames = static_cast<long>(interleaved.size() / 2);
  double taps[kUp][2 * kHalf];
  for (int p = 0; p < kUp; ++p)
    for (int t = 0; t < 2 * kHalf; ++t) {
      const double d = static_cast<double>(p) / kUp - (t - kHalf + 1);
      taps[p][t] = d == 0.0 ? 1.0
                            : std::sin(std::numbers::pi * d) / (std::numbers::pi * d) *
                                  (0.5 + 0.5 * std::cos(std::numbers::pi * d / kHalf));
    }
  double peak = 0.0;
  for (int c = 0; c < 2; ++c)
    for (long i = 0; i < frames; ++i)
      for (int p = 0; p < kUp; ++p) {
        double v = 0.0;
        for (int t = 0; t < 2 * kHalf; ++t) {
          const long j = i + t - kHalf + 1;
          if (j >= 0 && j < frames) v += taps[p][t] * interleaved[static_cast<std::size_t>(2 * j + c)];
        }
        peak = std::max(peak, std::fabs(v));
      }
  return static_cast<float>(peak);
}

float samplePeak(const std::vector<float>& interleaved) {
  float peak = 0.0f;
  for (float v : interleaved) peak = std::max(peak, std::fabs(v));
  return peak;
}

std::shared_ptr<const AudioClip> answer(int n) {
  std::string error;
  auto clip = AudioClip::load(std::string(FAKECALL_SOURCE_CONTENT) + "/callers/emma/answer" + std::to_string(n) + ".wav",
                              &error);
  EXPECT_TRUE(clip) << error;
  return clip;
}

// Uniform noise in [-1, 1), the same every run.
auto noise(std::uint32_t seed) {
  return [state = seed](std::size_t) mutable {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  };
}

// A mix played from start to end, with the limiter (the output) and without it (the raw sum).
struct Played {
  std::vector<float> limited, raw;
};
Played play(const std::function<void(Mixer&)>& script) {
  Played p;
  for (auto limiter : {Mixer::Limiter::On, Mixer::Limiter::Off}) {
    Mixer m{64, limiter};
    Capture cap;
    m.setSink(&cap);
    script(m);
    (limiter == Mixer::Limiter::On ? p.limited : p.raw) = std::move(cap.samples);
  }
  return p;
}

TEST(MixerLimiter, LoudMixesStayUnderMinusOneDbtpMeasuredBetweenTheSamples) {
  struct Case {
    const char* name;
    std::function<void(Mixer&)> script;
  };
  const auto tones = clipOf(stereo(24000, sine(220.0, 0.9f), sine(330.0, 0.9f)));
  const auto high = clipOf(stereo(24000, sine(5000.0, 0.9f), sine(7000.0, 0.9f)));
  // A tone at a quarter of the rate, sampled 45 degrees off its crests: every sample reads
  // 0.71 (-3 dBFS) while the wave between them reaches 1.0.
  const auto between = clipOf(stereo(
      24000, [](std::size_t i) { return std::sin(std::numbers::pi * (0.5 * static_cast<double>(i) + 0.25)) * 1.0f; },
      constant(0.0f)));
  const auto square = clipOf(stereo(
      24000, [](std::size_t i) { return (i / 24) % 2 ? -0.95f : 0.95f; }, [](std::size_t i) { return (i / 17) % 2 ? -0.9f : 0.9f; }));
  // Noise as a 44.1 kHz recording holds it: everything up to 20 kHz (the resampler keeps no more).
  const auto hiss = AudioClip::fromSamples("hiss", stereo(22050, noise(1), noise(2)), 2, 44100);
  const Case cases[] = {
      {"four answers started together", [](Mixer& m) {
         for (int n = 1; n <= 4; ++n) m.play(answer(n), 1.0f, false);
         m.advance(4.0);
       }},
      {"four answers 7 ms apart", [](Mixer& m) {
         for (int n = 1; n <= 4; ++n) {
           m.play(answer(n), 1.0f, false);
           m.advance(0.007);
         }
         m.advance(4.0);
       }},
      {"two full-scale tone pairs", [&](Mixer& m) {
         m.play(tones, 1.0f, false);
         m.play(high, 1.0f, false);
         m.advance(0.6);
       }},
      {"a peak between the samples", [&](Mixer& m) {
         m.play(between, 1.0f, false);
         m.advance(0.6);
       }},
      {"square waves", [&](Mixer& m) {
         m.play(square, 1.0f, false);
         m.advance(0.6);
       }},
      {"full-scale noise, and a tone started over it", [&](Mixer& m) {
         m.play(hiss, 1.0f, false);
         m.advance(0.25);
         m.play(tones, 0.5f, false);
         m.advance(0.35);
       }},
  };
  for (const Case& c : cases) {
    const Played p = play(c.script);
    ASSERT_GT(p.limited.size(), 24000u) << c.name;
    EXPECT_GT(truePeak(p.raw), 0.99f) << c.name << ": the raw mix must pass the ceiling for the case to tell";
    const float peak = truePeak(p.limited);
    EXPECT_LE(peak, kMinusOneDbtp) << c.name;
    EXPECT_GT(peak, 0.80f) << c.name << ": turned down far more than the ceiling asks";
  }
}

// Tones whose samples all stay under the limiter's aim (-1.3 dBFS) while the wave between
// them passes the ceiling: the crests fall half a frame off the samples. An estimate passed
// over for looking smooth or quiet would let them through.
TEST(MixerLimiter, TonesPeakingOnlyBetweenTheSamplesAreTurnedDown) {
  struct Case {
    double hz;
    float sampleCrest;  // the loudest sample, for the case to tell
  };
  const Case cases[] = {{6000.0, 0.8315f}, {8000.0, 0.7795f}, {3000.0, 0.8827f}};
  for (const Case& c : cases) {
    const double period = 48000.0 / c.hz;
    const auto offCrest = [&](std::size_t i) {
      return static_cast<float>(0.9 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) / period));
    };
    const Played p = play([&](Mixer& m) {
      m.play(clipOf(stereo(24000, offCrest, offCrest)), 1.0f, false);
      m.advance(0.5);
    });
    EXPECT_NEAR(samplePeak(p.raw), c.sampleCrest, 0.0005f) << c.hz;
    EXPECT_GT(truePeak(p.raw), 0.899f) << c.hz;
    const float peak = truePeak(p.limited);
    EXPECT_LE(peak, kMinusOneDbtp) << c.hz;
    EXPECT_GT(peak, 0.84f) << c.hz;
  }
}

// A smooth low tone is judged by its samples: just under the aim it passes bit for bit,
// just over it is turned down to it.
TEST(MixerLimiter, ALowToneIsTurnedDownOnlyOverTheAim) {
  struct Case {
    float amplitude;
    bool turnedDown;
  };
  const Case cases[] = {{0.855f, false}, {0.87f, true}, {0.95f, true}};
  for (const Case& c : cases) {
    const auto tone = clipOf(stereo(48000, sine(90.0, c.amplitude), sine(90.0, c.amplitude)));
    const Played p = play([&](Mixer& m) {
      m.play(tone, 1.0f, false);
      m.advance(0.5);
    });
    ASSERT_EQ(p.limited.size(), 24000u * 2);
    EXPECT_NEAR(samplePeak(p.raw), c.amplitude, 1e-4f);
    if (c.turnedDown) {
      EXPECT_LE(samplePeak(p.limited), 0.8615f) << c.amplitude;
      EXPECT_GT(samplePeak(p.limited), 0.85f) << c.amplitude;
    } else {
      EXPECT_TRUE(p.limited == p.raw) << c.amplitude;
    }
  }
}

TEST(MixerLimiter, ATonePeakingUnderTheCeilingPassesBitForBit) {
  // 0.8 is -1.9 dBFS: loud enough for the limiter to estimate its true peak, under the ceiling.
  const auto tone = clipOf(stereo(30000, sine(440.0, 0.8f), sine(3000.0, 0.8f)));
  const Played p = play([&](Mixer& m) {
    m.play(tone, 1.0f, false);
    for (int f = 0; f < 50; ++f) m.advance(1.0 / 60.0);
  });
  ASSERT_EQ(p.limited.size(), 40000u * 2);
  EXPECT_TRUE(p.limited == p.raw);
}

TEST(MixerLimiter, OverlappingVoicesNeverPassTheCeilingAndCountTheFramesTurnedDown) {
  // Four loud voices started a few milliseconds apart, as quick taps on messages do.
  Mixer m;
  Capture cap;
  m.setSink(&cap);
  const auto voice = clipOf(stereo(48000, sine(220.0, 0.8f), sine(330.0, 0.8f)));
  for (int k = 0; k < 4; ++k) {
    m.play(voice, 1.0f, false);
    for (int f = 0; f < 30; ++f) m.advance(1.0 / 60.0);
  }
  EXPECT_LE(samplePeak(cap.samples), kMinusOneDbtp);
  EXPECT_GT(samplePeak(cap.samples), 0.84f);  // turned down to the ceiling, not far below it
  EXPECT_GT(m.limitedSamples(), 0u);
}

// A steady 0.6 on both channels; at frame 3000 a second voice on the left raises it to 1.2
// for 0.1 s. The gain is read on the right, frame by frame, as output / input.
std::vector<float> gainsAroundALoudStretch(std::size_t quietAfter) {
  const auto steady = clipOf(stereo(3000 + 4800 + quietAfter, constant(0.6f), constant(0.6f)));
  const auto loud = clipOf(stereo(3000 + 4800, [](std::size_t i) { return i < 3000 ? 0.0f : 0.6f; }, constant(0.0f)));
  const Played p = play([&](Mixer& m) {
    m.play(steady, 1.0f, false);
    m.play(loud, 1.0f, false);
    m.mixFrames(3000 + 4800 + quietAfter);
  });
  std::vector<float> gains(p.raw.size() / 2);
  for (std::size_t i = 0; i < gains.size(); ++i) gains[i] = p.limited[2 * i + 1] / p.raw[2 * i + 1];
  return gains;
}

TEST(MixerLimiter, TheGainRampsDownBeforeALoudStretchWithoutAStep) {
  const std::vector<float> g = gainsAroundALoudStretch(0);
  float steepest = 0.0f;
  for (std::size_t i = 1; i < g.size(); ++i) steepest = std::max(steepest, std::fabs(g[i] - g[i - 1]));
  EXPECT_LT(steepest, 0.01f);  // a third of the gain over 64 frames, not at once
  EXPECT_EQ(g[2900], 1.0f);    // untouched well before it
  EXPECT_LT(g[2999], 0.70f);   // down already the frame before it
  EXPECT_LE(1.2f * g[3000], kMinusOneDbtp);
  EXPECT_GT(1.2f * g[3000], 0.78f);
  EXPECT_NEAR(1.2f * g[5000], 0.86f, 0.005f);  // in the middle, at 0.3 dB under the ceiling
}

TEST(MixerLimiter, TheGainRecoversOverAbout150msAfterTheLoudStretch) {
  const std::vector<float> g = gainsAroundALoudStretch(96000);
  const std::size_t end = 3000 + 4800;  // first frame back at 0.6
  const float during = g[end - 1];
  EXPECT_GT(during, 0.66f);
  EXPECT_LT(during, 0.69f);
  // Each case: seconds after the stretch, and the range the gain must be in.
  struct Case {
    double seconds;
    float low, high;
  };
  const Case cases[] = {{0.01, 0.68f, 0.71f}, {0.05, 0.75f, 0.78f}, {0.15, 0.87f, 0.90f}, {0.5, 0.99f, 1.0f}};
  for (const Case& c : cases) {
    const float at = g[end + static_cast<std::size_t>(c.seconds * 48000)];
    EXPECT_GE(at, c.low) << c.seconds << " s after";
    EXPECT_LE(at, c.high) << c.seconds << " s after";
  }
  EXPECT_EQ(g[end + 2 * 48000 - 1], 1.0f);  // and exactly 1 again, so quiet mixes pass bit for bit
}

TEST(MixerLimiter, AMixBelowTheCeilingPassesBitForBitAndTheGainRecovers) {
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
  EXPECT_NEAR(last[0], 0.175f, 1e-4f);  // 0.5 at -9 dB
  // A sound on no bus is never ducked.
  Mixer other;
  other.play(clipOf(stereo(48000, constant(0.5f), constant(0.5f))), 1.0f, false);
  other.play(speech, 1.0f, false, Bus::Speech);
  other.advance(0.2);
  other.copyHistory(last, 0);
  EXPECT_FLOAT_EQ(last[0], 0.5f);

  m.advance(1.0 + 0.4 + 0.05);  // the speech ended a while ago, and the 0.4 s release with it
  m.copyHistory(last, 0);
  EXPECT_FLOAT_EQ(last[0], 0.5f);
  EXPECT_EQ(m.duckGain(), 1.0f);
}

}  // namespace
}  // namespace fc::audio
