// The listening path's work per 10 ms of microphone sound: the voice detector (echo
// canceller, noise suppression, voice activity detection) on a frame of speech-like sound
// with the loudspeaker's frame beside it, and the turn-taking on its verdict.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "listen/turns.h"
#include "listen/voice_detector.h"
#include "support/alloc_counter.h"

namespace {

using fc::listen::kFrameSamples;

// A second of a voiced sound: a 140 Hz buzz with formant-like harmonics, its loudness
// rising and falling four times a second.
std::vector<std::int16_t> buzz(double level) {
  std::vector<std::int16_t> s(16000);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    double v = 0.0;
    for (int h = 1; h <= 20; ++h) v += std::sin(2.0 * M_PI * 140.0 * h * t) / h * (h == 4 || h == 8 ? 3.0 : 1.0);
    v *= 0.5 + 0.5 * std::sin(2.0 * M_PI * 4.0 * t);
    s[i] = static_cast<std::int16_t>(std::lround(std::clamp(v * level, -1.0, 1.0) * 32767.0));
  }
  return s;
}

void BM_DetectorPer10ms(benchmark::State& state) {
  std::string why;
  auto detector = fc::listen::makeVoiceDetector(why);
  if (!detector) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::vector<std::int16_t> mic = buzz(0.1), out = buzz(0.3);
  fc::listen::TurnTaker taker;
  std::size_t at = 0, voiced = 0;
  double t = 0.0;
  const std::size_t before = fc::bench::allocations.load();
  for (auto _ : state) {
    detector->play(std::span<const std::int16_t, kFrameSamples>(out.data() + at, kFrameSamples));
    const bool v = detector->hear(std::span<const std::int16_t, kFrameSamples>(mic.data() + at, kFrameSamples));
    t += 0.01;
    benchmark::DoNotOptimize(taker.frame(t, v, false));
    voiced += v;
    at = (at + kFrameSamples) % (mic.size() - kFrameSamples);
  }
  const auto allocations = fc::bench::allocations.load() - before;
  state.counters["voiced"] = benchmark::Counter(static_cast<double>(voiced), benchmark::Counter::kAvgIterations);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DetectorPer10ms)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
