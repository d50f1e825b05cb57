#include "audio_fx/audio_spectrum.h"

#include <cmath>
#include <numbers>

#include "engine/audio/mixer.h"
#include "engine/runtime/runtime.h"

namespace fc {

namespace {

// The Hamming window over 256 points and its band scale, as the mixer's spectrum makes
// them (periodic form, coefficients rounded to float, 2 / sum(w) from the double sum).
struct HammingTable {
  std::array<float, AudioSpectrum::kSamples> w{};
  float scale = 0.0f;
  HammingTable() {
    double sum = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(w.size());
      const double v = 0.54 - 0.46 * std::cos(x);
      w[i] = static_cast<float>(v);
      sum += v;
    }
    scale = static_cast<float>(2.0 / sum);
  }
};

// Bin 0 of the real FFT of 256 windowed samples, with the additions in the order of the
// mixed-radix FFT behind the spectrum. The real transform takes the samples as 128 complex
// points (even samples real, odd ones imaginary), transformed by radix-4 stages over a last
// radix-2 one: bin 0 of each 2-point transform is z[j] + z[j + 64]; each radix-4 step adds
// its four decimated sub-transforms as (b0 + b2) + (b1 + b3). Kept as interleaved floats, a
// complex point k is x[2k], x[2k + 1], so every step works on the real and imaginary parts
// alike; the real transform's bin 0 is the sum of the two parts at the end.
float binZero(std::array<float, AudioSpectrum::kSamples>& x) {
  for (std::size_t j = 0; j < 128; ++j) x[j] = x[j] + x[j + 128];
  for (std::size_t j = 0; j < 32; ++j) x[j] = (x[j] + x[j + 64]) + (x[j + 32] + x[j + 96]);
  for (std::size_t j = 0; j < 8; ++j) x[j] = (x[j] + x[j + 16]) + (x[j + 8] + x[j + 24]);
  const float re = (x[0] + x[4]) + (x[2] + x[6]);
  const float im = (x[1] + x[5]) + (x[3] + x[7]);
  return re + im;
}

}  // namespace

float AudioSpectrum::bandZero(std::array<float, kSamples>& samples) {
  static const HammingTable table;
  for (std::size_t i = 0; i < kSamples; ++i) samples[i] *= table.w[i];
  const float re = binZero(samples);
  const float im = 0.0f;
  return std::sqrt(re * re + im * im) * table.scale * 0.5f;
}

void AudioSpectrum::start() { started_ = true; }

void AudioSpectrum::update() {
  if (!started_) return;
  // Only band 0 is read: it alone is worked out, to the same float as the whole spectrum's.
  const bool ok = runtime().audio().copyHistory(samples_, 0);
  setSpectrumValue((ok ? bandZero(samples_) : 0.0f) * 100.0f);
}

}  // namespace fc
