// The caller's video decoded and drawn at 540x960, switching callers on the menu, and the
// allocations of a playing video's frames.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/register.h"
#include "caller/session.h"
#include "engine/content/video_player.h"
#include "engine/render/offscreen.h"
#include "engine/render/renderer.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/layout.h"
#include "engine/video/video_file.h"


#include "support/alloc_counter.h"

namespace fc {
namespace {

const std::string kContent = FAKECALL_SOURCE_CONTENT;

// Videos to measure: the bundled ones, and any listed in FAKECALL_BENCH_VIDEOS (colon-separated).
std::vector<std::string> videos() {
  std::vector<std::string> v = {kContent + "/callers/emma/video.webm", kContent + "/callers/leo/video.mp4"};
  if (const char* extra = std::getenv("FAKECALL_BENCH_VIDEOS")) {
    std::string s = extra;
    for (std::size_t at = 0; at <= s.size();) {
      const std::size_t end = s.find(':', at);
      const std::string one = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!one.empty()) v.push_back(one);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return v;
}

// One new video frame decoded, cover-fitted, uploaded and drawn full screen each iteration.
void BM_VideoDecodeAndDraw(benchmark::State& state) {
  const std::string file = videos()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(file.substr(file.find_last_of('/') + 1));
  RuntimeSettings rs;
  rs.contentDir = kContent;
  rs.screenWidth = 540;
  rs.screenHeight = 960;
  Runtime rt(appTypes(), rs);
  rt.log().setTerminal(nullptr);
  rt.setDrawsOnCpu(true);  // every step is drawn by the software renderer, as in such a window
  rt.catalog().declareText("v", R"({"objects": [{"name": "V", "rect": {"stretch": true},
      "components": [{"type": "RawImage"}, {"type": "VideoPlayer"}]}]})");
  rt.startScene("v");
  rt.step(0.0f);
  auto* player = rt.findPath("V")->getComponent<VideoPlayer>().get();
  std::string error;
  if (!player->open(file, 540, 960, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  player->Play();
  OffscreenTarget target;
  target.create(540, 960, &error);
  Renderer renderer(target.renderer(), target.surface());
  renderer.setFonts(findFonts(kContent), &error);
  const float dt = static_cast<float>(1.0 / player->file()->frameRate());
  for (int i = 0; i < 30; ++i) {  // warm up: buffers, textures, the first pass
    rt.step(dt);
    renderer.drawFrame(rt);
  }
  const std::size_t before = bench::allocations.load();
  const long framesBefore = player->framesShown();
  for (auto _ : state) {
    rt.step(dt);
    renderer.drawFrame(rt);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["allocs/frame"] = static_cast<double>(bench::allocations.load() - before) / n;
  state.counters["videoFrames/iter"] = static_cast<double>(player->framesShown() - framesBefore) / n;
  state.counters["source"] = player->file()->sourceWidth() * 10000.0 + player->file()->sourceHeight();
}
BENCHMARK(BM_VideoDecodeAndDraw)->DenseRange(0, static_cast<int>(videos().size()) - 1)->Unit(benchmark::kMillisecond);

// Decoding and cover-fitting alone, without drawing.
void BM_VideoDecodeOnly(benchmark::State& state) {
  const std::string file = videos()[static_cast<std::size_t>(state.range(0))];
  std::string label = file.substr(file.find_last_of('/') + 1);
  std::string error;
  auto v = VideoFile::open(file, 540, 960, &error);
  if (!v) {
    state.SkipWithError(error.c_str());
    return;
  }
  const bool convert = state.range(1) != 0;
  state.SetLabel(label + (convert ? " decode+fit" : " decode"));
  for (auto _ : state) benchmark::DoNotOptimize(convert ? v->next(true) : v->decode(true));
}
BENCHMARK(BM_VideoDecodeOnly)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(videos().size()) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// "Next caller" on the bundled menu: the session switches and every binding applies the
// new caller (name texts, the round photo) in the next frame. The first switch to a caller
// shapes its photo; later ones reuse it.
void BM_CallerSwitch(benchmark::State& state) {
  RuntimeSettings rs;
  rs.contentDir = kContent;
  Runtime rt(appTypes(), rs);
  rt.log().setTerminal(nullptr);
  std::vector<std::string> errors;
  rt.catalog().loadSettings(kContent, errors);
  installLayout(rt);
  rt.startScene("menu");
  for (int i = 0; i < 5; ++i) rt.step(1.0f / 60.0f);
  auto& session = caller::CallSession::in(rt);
  // The first switch to each caller, with the shaping of its photo.
  const auto t0 = std::chrono::steady_clock::now();
  session.next();
  rt.step(1.0f / 60.0f);
  state.counters["first_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  for (auto _ : state) {
    session.next();
    rt.step(1.0f / 60.0f);
  }
}
BENCHMARK(BM_CallerSwitch)->Unit(benchmark::kMillisecond);

// The frame a bundled call scene starts in (ringing): the chosen caller's sounds decoded and
// resampled to the mix rate, its photo shaped; its video opens later, on Accept. The menu
// before it decodes none of them.
void BM_CallSceneStart(benchmark::State& state) {
  RuntimeSettings rs;
  rs.contentDir = kContent;
  Runtime rt(appTypes(), rs);
  rt.log().setTerminal(nullptr);
  std::vector<std::string> errors;
  rt.catalog().loadSettings(kContent, errors);
  installLayout(rt);
  rt.startScene("menu");
  for (int i = 0; i < 5; ++i) rt.step(1.0f / 60.0f);
  auto& session = caller::CallSession::in(rt);
  for (auto _ : state) {
    state.PauseTiming();
    rt.loadScene("menu");
    for (int i = 0; i < 3; ++i) rt.step(1.0f / 60.0f);  // the media go in the frame after the call
    if (session.mediaOpen()) state.SkipWithError("the menu holds the caller's media");
    rt.loadScene("call");
    state.ResumeTiming();
    rt.step(1.0f / 60.0f);
  }
  if (!session.mediaOpen()) state.SkipWithError("the call scene did not open the caller's media");
}
BENCHMARK(BM_CallSceneStart)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fc

BENCHMARK_MAIN();
