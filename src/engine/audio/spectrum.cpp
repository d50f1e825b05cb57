/*
 * Turns blocks of samples into band magnitudes with a windowed real FFT. The caller fills the span
 * from input(), then calls transform(), which multiplies that same buffer by a window table, runs
 * kiss_fftr and scales the bins. Both find their buffers through plan(), which builds a Plan on
 * first use of a band count and keeps it. As transform() overwrites the samples, the buffer has to
 * be filled again before the next call.
 */
#include "engine/audio/spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace fc::audio {

std::string_view toString(Window window) {
  switch (window) {
    case Window::Rectangular: return "Rectangular";
    case Window::Triangle: return "Triangle";
    case Window::Hamming: return "Hamming";
    case Window::Hanning: return "Hanning";
    case Window::Blackman: return "Blackman";
    case Window::BlackmanHarris: return "BlackmanHarris";
  }
  return "?";
}

bool isValidBandCount(std::size_t bands) {
  return bands >= kMinBands && bands <= kMaxBands && std::has_single_bit(bands);
}

namespace {

// Divides by n, not n - 1, which makes the window periodic. With n = 128, Triangle gives 0 at i =
// 0, 0.5 at i = 32 and 1 at i = 64.
double windowValue(Window window, std::size_t i, std::size_t n) {
  const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
  switch (window) {
    case Window::Rectangular: return 1.0;
    case Window::Triangle: {
      const double half = static_cast<double>(n) / 2.0;
      return 1.0 - std::abs((static_cast<double>(i) - half) / half);
    }
    case Window::Hamming: return 0.54 - 0.46 * std::cos(x);
    case Window::Hanning: return 0.5 - 0.5 * std::cos(x);
    case Window::Blackman: return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    case Window::BlackmanHarris:
      return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) -
             0.01168 * std::cos(3.0 * x);
  }
  return 1.0;
}

}  // namespace

struct SpectrumAnalyzer::Plan {
  std::size_t bands = 0;
  kiss_fftr_cfg cfg = nullptr;
  std::vector<float> input;             // 2 * bands samples
  std::vector<kiss_fft_cpx> bins;       // bands + 1 bins
  struct Table {
    std::vector<float> coefficients;    // empty until first use
    float scale = 0.0f;                 // 2 / sum(w)
  };
  std::array<Table, kWindowCount> windows;

  explicit Plan(std::size_t n)
      : bands(n), cfg(kiss_fftr_alloc(static_cast<int>(2 * n), 0, nullptr, nullptr)),
        input(2 * n, 0.0f), bins(n + 1) {
    // Tables for every window, so that switching windows never allocates on the frame path.
    for (int w = 0; w < kWindowCount; ++w) {
      Table& t = windows[w];
      t.coefficients.resize(2 * n);
      double sum = 0.0;
      for (std::size_t i = 0; i < 2 * n; ++i) {
        const double v = windowValue(static_cast<Window>(w), i, 2 * n);
        t.coefficients[i] = static_cast<float>(v);
        sum += v;
      }
      // Dividing by the window's sum undoes its attenuation, and the 2 folds in the mirrored
      // negative frequencies. Rectangular with 64 bands sums to 128, so the scale is 1/64; a
      // full-scale sine on a band's centre has magnitude 64 and reads 1.
      t.scale = static_cast<float>(2.0 / sum);
    }
  }
  ~Plan() { kiss_fftr_free(cfg); }
  // cfg is a raw owning pointer, so a copied Plan would free it twice.
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
};

SpectrumAnalyzer::SpectrumAnalyzer() = default;
// Defaulted here, where Plan is complete, because unique_ptr needs the full type to delete it.
SpectrumAnalyzer::~SpectrumAnalyzer() = default;

SpectrumAnalyzer::Plan* SpectrumAnalyzer::plan(std::size_t bands) {
  if (!isValidBandCount(bands)) return nullptr;
  // The bit position gives the slot: 64 is 2^6 and takes slot 0, 8192 is 2^13 and takes slot 7,
  // the last in plans_. The validity check has to come first, as other counts could share a slot
  // or fall outside the array.
  const int slot = std::countr_zero(bands) - std::countr_zero(kMinBands);
  auto& p = plans_[static_cast<std::size_t>(slot)];
  if (!p) p = std::make_unique<Plan>(bands);
  return p.get();
}

bool SpectrumAnalyzer::prepare(std::size_t bands) { return plan(bands) != nullptr; }

std::span<float> SpectrumAnalyzer::input(std::size_t bands) {
  Plan* p = plan(bands);
  return p ? std::span<float>(p->input) : std::span<float>();
}

bool SpectrumAnalyzer::transform(std::span<float> out, Window window) {
  Plan* p = plan(out.size());
  const auto w = static_cast<std::size_t>(window);
  // A Window value outside the enum is refused too, since it would index past the tables.
  if (!p || w >= kWindowCount) {
    std::fill(out.begin(), out.end(), 0.0f);
    return false;
  }
  const Plan::Table& table = p->windows[w];
  const std::size_t n = p->input.size();
  for (std::size_t i = 0; i < n; ++i) p->input[i] *= table.coefficients[i];
  kiss_fftr(p->cfg, p->input.data(), p->bins.data());
  for (std::size_t k = 0; k < out.size(); ++k) {
    const float re = p->bins[k].r, im = p->bins[k].i;
    out[k] = std::sqrt(re * re + im * im) * table.scale;
  }
  out[0] *= 0.5f;  // the constant part has no mirror image to fold in
  return true;
}

}  // namespace fc::audio
