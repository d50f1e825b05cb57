#pragma once
// Windowed magnitude spectrum of a block of samples, with FFT plans and buffers cached per
// band count so that repeated analysis allocates nothing.
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

struct kiss_fftr_state;

namespace fc::audio {

enum class Window { Rectangular, Triangle, Hamming, Hanning, Blackman, BlackmanHarris };
inline constexpr int kWindowCount = 6;
std::string_view toString(Window window);

// Band counts accepted by the analyser: powers of two from kMinBands to kMaxBands.
inline constexpr std::size_t kMinBands = 64;
inline constexpr std::size_t kMaxBands = 8192;
bool isValidBandCount(std::size_t bands);

// Turns 2n samples into n band magnitudes.
//
// Bands: the real FFT of N = 2n windowed samples gives bins 0..n; band k is bin k, centred on
// k * rate / N (for 128 bands at 48 kHz: 187.5 Hz apart, band 0 centred on 0 Hz, so band 0
// holds the signal's constant part and, through the window's main lobe, its lowest tones).
// The Nyquist bin is dropped.
//
// Scale: an amplitude spectrum. band 0 = |X_0| / sum(w), band k = 2 |X_k| / sum(w) for k >= 1,
// with w the window. A sine of amplitude A whose frequency is a band's centre reads A in that
// band (1.0 for a full-scale sine); a constant offset c reads |c| in band 0. Off-centre tones
// read less, by the window's scalloping loss.
//
// Windows are the periodic (DFT-even) forms over N points.
class SpectrumAnalyzer {
 public:
  SpectrumAnalyzer();
  ~SpectrumAnalyzer();
  SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
  SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

  // Allocates the plan, buffers and window tables for `bands` ahead of use. Returns false
  // for an invalid band count.
  bool prepare(std::size_t bands);

  // The input buffer for `bands`: 2 * bands floats to fill with the newest samples, oldest
  // first, before calling transform(). Empty for an invalid band count. Valid until the
  // analyser is destroyed.
  std::span<float> input(std::size_t bands);

  // Windows the input buffer of out.size() bands in place and writes the magnitudes into
  // `out`. Returns false (and writes zeros) when out.size() is not a valid band count.
  bool transform(std::span<float> out, Window window);

 private:
  struct Plan;
  Plan* plan(std::size_t bands);

  // One slot per power of two from kMinBands to kMaxBands, created on first use.
  std::array<std::unique_ptr<Plan>, 8> plans_;
};

}  // namespace fc::audio
