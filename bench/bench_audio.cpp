// The audio work of one frame: mixing 1/60 s of output and taking its spectrum.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "app/register.h"
#include "engine/content/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "support/alloc_counter.h"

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

// A minute of a stereo tune written once to a temporary file: 16-bit 48 kHz WAV (read as it
// is) or 44.1 kHz FLAC (decoded and resampled as it plays).
std::string minuteFile(bool flac) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("fc_bench_minute_" + std::to_string(::getpid()) + (flac ? ".flac" : ".wav"));
  if (std::filesystem::exists(path)) return path.string();
  SF_INFO info{};
  info.samplerate = flac ? 44100 : 48000;
  info.channels = 2;
  info.format = flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> s(2 * static_cast<std::size_t>(info.samplerate));
  for (int second = 0; f && second < 60; ++second) {
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
      const double t = second + static_cast<double>(i) / info.samplerate;
      s[2 * i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * t));
      s[2 * i + 1] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 331.0 * t));
    }
    sf_writef_float(f, s.data(), info.samplerate);
  }
  if (f) sf_close(f);
  return path.string();
}

// One voice of a minute-long clip, looping: arg 0 decoded whole, 1 streamed; arg 2 (0 WAV at
// 48 kHz, 1 FLAC at 44.1 kHz). Reports the allocations of a frame once it plays.
void BM_MixFrameOneLongVoice(benchmark::State& state) {
  const bool streamed = state.range(0) != 0;
  const std::string path = minuteFile(state.range(1) != 0);
  std::string error;
  const auto clip = AudioClip::load(path, &error, streamed ? AudioClip::Decode::StreamLong : AudioClip::Decode::Whole);
  if (!clip || clip->streamed() != streamed) {
    state.SkipWithError(("no clip: " + error).c_str());
    return;
  }
  Mixer mixer;
  mixer.play(clip, 0.5f, true);
  mixer.advance(1.0f / 60.0f);
  const std::size_t before = fc::bench::allocations.load();
  for (auto _ : state) mixer.advance(1.0f / 60.0f);
  state.counters["allocs/frame"] =
      static_cast<double>(fc::bench::allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MixFrameOneLongVoice)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

}  // namespace

BENCHMARK_MAIN();
