// Spectrum of the output mix: band layout, magnitude scale, windows, channels, bad sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/mixer.h"

namespace fc::audio {
namespace {

using testing::clipOf;
using testing::constant;
using testing::sine;
using testing::stereo;

// Band k of n bands is centred on k * rate / (2n).
double bandCentre(double k, std::size_t bands) { return k * Mixer::kRate / (2.0 * bands); }

// The mixers here leave their limiter off: the analyser must read the mix as it is, and the
// limiter would turn a full-scale tone down to -1 dBTP.
// A mixer that has played `left`/`right` long enough to fill the largest analysis window.
template <typename L, typename R>
void playAndFill(Mixer& mixer, L left, R right) {
  mixer.play(clipOf(stereo(Mixer::kHistoryFrames * 2, left, right)), 1.0f, true);
  mixer.mixFrames(Mixer::kHistoryFrames + 333);  // an arbitrary phase into the signal
}

std::vector<float> spectrum(const Mixer& mixer, std::size_t bands, int channel, Window window) {
  std::vector<float> out(bands, -1.0f);
  EXPECT_TRUE(mixer.getSpectrum(out, channel, window));
  return out;
}

constexpr Window kAllWindows[] = {Window::Rectangular, Window::Triangle, Window::Hamming,
                                  Window::Hanning,     Window::Blackman, Window::BlackmanHarris};

TEST(AudioSpectrum, SilenceGivesZeroInEveryBandForEveryWindow) {
  Mixer mixer{64, Mixer::Limiter::Off};
  mixer.advance(0.5);
  for (Window w : kAllWindows) {
    const auto bands = spectrum(mixer, 128, 0, w);
    EXPECT_TRUE(std::all_of(bands.begin(), bands.end(), [](float v) { return v == 0.0f; }))
        << toString(w);
  }
}

TEST(AudioSpectrum, AFullScaleSineAtABandCentreReadsOneInThatBandForEveryWindow) {
  for (Window w : kAllWindows) {
    Mixer mixer{64, Mixer::Limiter::Off};
    playAndFill(mixer, sine(bandCentre(8, 128), 1.0f), constant(0.0f));
    const auto bands = spectrum(mixer, 128, 0, w);
    EXPECT_NEAR(bands[8], 1.0f, 1e-3f) << toString(w);
    EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), 8) << toString(w);
  }
}

TEST(AudioSpectrum, ToneAmplitudeReadsTheSameAtEveryBandCount) {
  struct Case {
    std::size_t bands;
    double band;
  };
  for (const Case c : {Case{64, 3}, Case{128, 40}, Case{1024, 100}, Case{8192, 2000}}) {
    Mixer mixer{64, Mixer::Limiter::Off};
    playAndFill(mixer, sine(bandCentre(c.band, c.bands), 0.5f), constant(0.0f));
    const auto bands = spectrum(mixer, c.bands, 0, Window::Hamming);
    EXPECT_NEAR(bands[static_cast<std::size_t>(c.band)], 0.5f, 1e-3f) << c.bands << " bands";
  }
}

TEST(AudioSpectrum, BandZeroReadsTheConstantPartOfTheSignal) {
  Mixer mixer{64, Mixer::Limiter::Off};
  playAndFill(mixer, constant(0.25f), constant(0.0f));
  const auto bands = spectrum(mixer, 128, 0, Window::Hamming);
  EXPECT_NEAR(bands[0], 0.25f, 1e-5f);
  EXPECT_NEAR(bands[1], 0.25f * 0.46f / 0.54f, 1e-5f);  // the Hamming main lobe
  EXPECT_NEAR(bands[2], 0.0f, 1e-5f);
}

TEST(AudioSpectrum, EnergyAboveBandZeroLeavesBandZeroNearZeroWithAWindow) {
  Mixer mixer{64, Mixer::Limiter::Off};
  // Two tones well above band 0, one of them between band centres.
  playAndFill(mixer,
              [a = sine(bandCentre(10, 128), 0.5f), b = sine(bandCentre(30.5, 128), 0.5f)](
                  std::size_t i) { return a(i) + b(i); },
              constant(0.0f));
  const auto bands = spectrum(mixer, 128, 0, Window::Hamming);
  EXPECT_LT(bands[0], 1e-3f);
  EXPECT_GT(bands[10], 0.49f);
}

TEST(AudioSpectrum, HammingLeaksLessThanRectangularForAnOffCentreTone) {
  Mixer mixer{64, Mixer::Limiter::Off};
  playAndFill(mixer, sine(bandCentre(20.5, 128), 1.0f), constant(0.0f));
  const auto rect = spectrum(mixer, 128, 0, Window::Rectangular);
  const auto hamming = spectrum(mixer, 128, 0, Window::Hamming);
  // The Hamming side lobes are lowest near the main lobe and fall off as slowly as the
  // rectangular ones further away, a constant factor below them.
  struct Case {
    std::size_t band;
    float factor;
  };
  for (const Case c : {Case{17, 10}, Case{23, 10}, Case{0, 5}, Case{10, 5}, Case{60, 5}}) {
    EXPECT_GT(rect[c.band], 5e-3f) << "band " << c.band;
    EXPECT_LT(hamming[c.band] * c.factor, rect[c.band]) << "band " << c.band;
  }
  // Both still see the tone in the two bands around it.
  EXPECT_GT(hamming[20], 0.3f);
  EXPECT_GT(rect[21], 0.3f);
}

TEST(AudioSpectrum, EachChannelIsAnalysedOnItsOwn) {
  Mixer mixer{64, Mixer::Limiter::Off};
  playAndFill(mixer, sine(bandCentre(5, 128), 0.8f), sine(bandCentre(12, 128), 0.3f));
  const auto left = spectrum(mixer, 128, 0, Window::Hamming);
  const auto right = spectrum(mixer, 128, 1, Window::Hamming);
  EXPECT_NEAR(left[5], 0.8f, 1e-3f);
  EXPECT_LT(left[12], 1e-4f);
  EXPECT_NEAR(right[12], 0.3f, 1e-3f);
  EXPECT_LT(right[5], 1e-4f);
}

TEST(AudioSpectrum, OnlyTheMostRecentTwoNSamplesCount) {
  Mixer mixer{64, Mixer::Limiter::Off};
  // A loud burst, then exactly 256 frames of silence: 128 bands see only the silence.
  mixer.play(clipOf(stereo(1000, constant(0.9f), constant(0.9f))), 1.0f, false);
  mixer.mixFrames(1000 + 256);
  const auto recent = spectrum(mixer, 128, 0, Window::Rectangular);
  EXPECT_EQ(recent[0], 0.0f);
  const auto longer = spectrum(mixer, 256, 0, Window::Rectangular);
  EXPECT_GT(longer[0], 0.4f);
}

TEST(AudioSpectrum, BadBandCountsAndChannelsAreRefusedWithZeros) {
  Mixer mixer{64, Mixer::Limiter::Off};
  playAndFill(mixer, constant(0.5f), constant(0.5f));
  struct Case {
    std::size_t bands;
    int channel;
  };
  for (const Case c : {Case{0, 0}, Case{32, 0}, Case{100, 0}, Case{16384, 0}, Case{128, 2},
                       Case{128, -1}}) {
    std::vector<float> out(c.bands, 7.0f);
    EXPECT_FALSE(mixer.getSpectrum(out, c.channel, Window::Hamming))
        << c.bands << " bands, channel " << c.channel;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  }
}

}  // namespace
}  // namespace fc::audio
