// The audio work of one frame: mixing 1/60 s of output and taking its spectrum.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/mixer.h"

namespace {

using fc::audio::AudioClip;
using fc::audio::Mixer;
using fc::audio::Window;

std::shared_ptr<const AudioClip> tone(double hz, std::size_t frames) {
  std::vector<float> s(frames * 2);
  for (std::size_t i = 0; i < frames; ++i)
    s[2 * i] = s[2 * i + 1] =
        0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0));
  return AudioClip::fromSamples("tone", s, 2, 48000);
}

void playEight(Mixer& mixer) {
  for (int i = 0; i < 8; ++i) mixer.play(tone(110.0 * (i + 1), 48000 + 1000 * static_cast<std::size_t>(i)), 0.5f, true);
}

void BM_Spectrum128Hamming(benchmark::State& state) {
  Mixer mixer;
  playEight(mixer);
  mixer.advance(0.5);
  std::vector<float> bands(128);
  for (auto _ : state) {
    mixer.getSpectrum(bands, 0, Window::Hamming);
    benchmark::DoNotOptimize(bands.data());
  }
}
BENCHMARK(BM_Spectrum128Hamming);

void BM_MixFrameEightVoices(benchmark::State& state) {
  Mixer mixer;
  playEight(mixer);
  for (auto _ : state) mixer.advance(1.0f / 60.0f);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(mixer.framesMixed()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixFrameEightVoices);

// What the runtime does for audio every frame in headless mode.
void BM_AudioFrameEightVoicesAndSpectrum(benchmark::State& state) {
  Mixer mixer;
  playEight(mixer);
  std::vector<float> bands(128);
  for (auto _ : state) {
    mixer.advance(1.0f / 60.0f);
    mixer.getSpectrum(bands, 0, Window::Hamming);
    benchmark::DoNotOptimize(bands.data());
  }
}
BENCHMARK(BM_AudioFrameEightVoicesAndSpectrum);

}  // namespace

BENCHMARK_MAIN();
