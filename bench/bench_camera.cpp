// The synthetic camera: its first picture (the whole room drawn), and a second of pictures
// after it (the head band copied when the sway changes).
#include <benchmark/benchmark.h>

#include "platform/camera/synthetic_camera.h"

namespace {

using namespace fc::platform;

SyntheticCameraSystem frontCamera(const char* setting = "front:1280x720:rot=270:mirror") {
  auto list = parseSyntheticCameras(setting);
  return SyntheticCameraSystem(std::move(list.devices));
}

// A new camera system each time, so nothing drawn before is reused.
void BM_CameraFirstPicture(benchmark::State& state) {
  for (auto _ : state) {
    auto cams = frontCamera();
    auto tex = cams.createTexture("Front Camera", 1280, 720);
    tex->start();
    cams.tick(0.0);
    benchmark::DoNotOptimize(tex->pixels().data());
  }
}
BENCHMARK(BM_CameraFirstPicture)->Unit(benchmark::kMillisecond);

// The test card's first picture, for comparison.
void BM_BarsFirstPicture(benchmark::State& state) {
  for (auto _ : state) {
    auto cams = frontCamera("front:1280x720:rot=270:mirror:pattern=bars");
    auto tex = cams.createTexture("Front Camera", 1280, 720);
    tex->start();
    cams.tick(0.0);
    benchmark::DoNotOptimize(tex->pixels().data());
  }
}
BENCHMARK(BM_BarsFirstPicture)->Unit(benchmark::kMillisecond);

// A camera opened again in the same system (a scene restarted): the room is reused.
void BM_CameraReopenedFirstPicture(benchmark::State& state) {
  auto cams = frontCamera();
  for (auto _ : state) {
    auto tex = cams.createTexture("Front Camera", 1280, 720);
    tex->start();
    cams.tick(0.0);
    benchmark::DoNotOptimize(tex->pixels().data());
  }
}
BENCHMARK(BM_CameraReopenedFirstPicture)->Unit(benchmark::kMicrosecond);

// One second of 60 ticks (30 pictures) of a running camera.
void BM_CameraOneSecond(benchmark::State& state) {
  auto cams = frontCamera();
  auto tex = cams.createTexture("Front Camera", 1280, 720);
  tex->start();
  double t = 0.0;
  cams.tick(t);
  for (auto _ : state)
    for (int i = 0; i < 60; ++i) cams.tick(t += 1.0 / 60.0);
  state.counters["pictures/s"] = static_cast<double>(tex->version()) / (t ? t : 1.0);
}
BENCHMARK(BM_CameraOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
