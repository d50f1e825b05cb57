// The audio work of one frame: mixing 1/60 s of output and taking its spectrum.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/register.h"
#include "engine/content/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"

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

// A whole runtime frame of a scene with a sampler and 16 beat effects (8 colour, 8 scale)
// over music: arg 0 keeps the level under the bias (easing only), arg 1 beats twice a second.
void BM_FrameOfSixteenBeatEffects(benchmark::State& state) {
  const bool beats = state.range(0) != 0;
  fc::TypeRegistry types;
  fc::registerAllTypes(types);
  fc::Runtime rt(types);
  rt.log().setTerminal(nullptr);
  std::string objects = R"({"name": "Sampler", "components": [{"type": "AudioSpectrum"}]},
    {"name": "Music", "components": [{"type": "AudioSource", "loop": true, "playOnAwake": true}]})";
  const std::string bias = beats ? "10" : "100000";
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    objects += R"(, {"name": "Tint)" + n + R"(", "components": [{"type": "Image"}, {"type": "AudioSyncColor",
      "bias": )" + bias + R"(, "timeStep": 0.2, "timeToBeat": 0.1, "restSmoothTime": 4,
      "restColor": [0.1, 0.1, 0.1, 1], "beatColors": [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1]]}]},
      {"name": "Pulse)" + n + R"(", "components": [{"type": "AudioSyncScale", "bias": )" + bias +
               R"(, "timeStep": 0.2, "timeToBeat": 0.1, "restSmoothTime": 4, "beatScale": [1.2, 1.2, 1],
      "restScale": [1, 1, 1]}]})";
  }
  rt.catalog().declareText("bench", R"({"objects": [)" + objects + "]}");
  if (!rt.startScene("bench")) {
    state.SkipWithError("scene did not load");
    return;
  }
  // Half a second of a decaying kick (band 0 reads about 0.5 at its start) and a quiet tone.
  std::vector<float> s(2 * 24000);
  for (std::size_t i = 0; i < 24000; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    const float v = static_cast<float>(0.6 * std::exp(-t * 30.0) * std::sin(2.0 * std::numbers::pi * 50.0 * t) +
                                       0.1 * std::sin(2.0 * std::numbers::pi * 440.0 * t));
    s[2 * i] = s[2 * i + 1] = v;
  }
  rt.findObject("Music")->getComponent<fc::audio::AudioSource>()->clip = AudioClip::fromSamples("kick", s, 2, 48000);
  for (int i = 0; i < 120; ++i) rt.step(1.0f / 60.0f);
  const std::size_t before = rt.log().count(fc::LogLevel::Info);
  for (auto _ : state) rt.step(1.0f / 60.0f);
  state.counters["beats/frame"] = benchmark::Counter(
      static_cast<double>(rt.log().count(fc::LogLevel::Info) - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameOfSixteenBeatEffects)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
