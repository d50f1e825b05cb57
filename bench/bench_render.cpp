// Layout and software drawing of a call-like scene: figures for the per-frame budget.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/register.h"
#include "engine/render/offscreen.h"
#include "engine/render/png_writer.h"
#include "engine/render/renderer.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/components.h"
#include "engine/ui/layout.h"


#include "support/alloc_counter.h"

namespace fc {
namespace {

// A moving picture: every frame() changes its pixels and version, as a camera does.
class MovingTexture final : public Texture {
 public:
  MovingTexture(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4, 255) {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  std::span<const std::uint8_t> pixels() const override { return px_; }
  std::uint64_t version() const override { return version_; }
  void frame() {
    ++version_;
    for (std::size_t i = 0; i < px_.size(); i += 4) {
      px_[i] = static_cast<std::uint8_t>(i / 4 + version_);
      px_[i + 1] = static_cast<std::uint8_t>(i / 2048);
    }
  }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
  std::uint64_t version_ = 1;
};

constexpr const char* kCallScene = R"({"objects": [
  {"name": "Canvas", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#101418"}], "children": [
    {"name": "Caller", "rect": {"stretch": true}, "components": [{"type": "RawImage"}, {"type": "AspectRatioFitter", "aspectMode": "envelopeParent", "aspectRatio": 0.5625}]},
    {"name": "Shade", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#00000040", "raycastTarget": false}]},
    {"name": "TopBar", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "size": [0, 260]},
     "components": [{"type": "Image", "color": "#00000080"}], "children": [
       {"name": "Name", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0.6], "size": [-80, 0]}, "components": [{"type": "Text", "text": "Incoming video call", "fontSize": 64, "bold": true, "color": "#ffffff"}]},
       {"name": "Clock", "rect": {"anchorMin": [0, 0.6], "anchorMax": [1, 1], "size": [-80, 0]}, "components": [{"type": "Text", "text": "00:12", "fontSize": 48, "color": "#d0d0d0"}]}]},
    {"name": "Preview", "rect": {"anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [0.5, 0.5], "pos": [-200, 480], "size": [400, 300], "scale": [1, -1, 1], "rotation": [0, 0, -90]},
     "components": [{"type": "RawImage", "cornerRadius": 24}, {"type": "AspectRatioFitter", "aspectMode": "widthControlsHeight", "aspectRatio": 1.7777}]},
    {"name": "Messages", "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "pos": [0, -420], "size": [-80, 600]}, "children": [
       {"name": "M1", "rect": {"anchorMin": [0, 0], "anchorMax": [0.8, 0], "pivot": [0, 0], "size": [0, 160]}, "components": [{"type": "Image", "color": "#ffffffd0", "cornerRadius": 40}, {"type": "Button"}],
        "children": [{"name": "T", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-60, -30]}, "components": [{"type": "Text", "text": "Hey! Are you there? Pick up please", "fontSize": 40, "alignment": "left", "color": "#202020"}]}]},
       {"name": "M2", "rect": {"anchorMin": [0.2, 0], "anchorMax": [1, 0], "pivot": [1, 0], "pos": [0, 200], "size": [0, 160]}, "components": [{"type": "Image", "color": "#2f80edd0", "cornerRadius": 40}],
        "children": [{"name": "T", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-60, -30]}, "components": [{"type": "Text", "text": "Yes, I can see you now", "fontSize": 40, "alignment": "right", "color": "#ffffff"}]}]},
       {"name": "M3", "rect": {"anchorMin": [0, 0], "anchorMax": [0.8, 0], "pivot": [0, 0], "pos": [0, 400], "size": [0, 160]}, "components": [{"type": "Image", "color": "#ffffffd0", "cornerRadius": 40}],
        "children": [{"name": "T", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-60, -30]}, "components": [{"type": "Text", "text": "Great, one moment", "fontSize": 40, "alignment": "left", "color": "#202020"}]}]}]},
    {"name": "Buttons", "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "pos": [0, -120], "size": [0, 220]}, "children": [
       {"name": "Decline", "rect": {"anchorMin": [0.25, 0.5], "anchorMax": [0.25, 0.5], "size": [200, 200], "scale": [1.05, 1.05, 1]},
        "components": [{"type": "Image", "color": "#e53935", "cornerRadius": 100}, {"type": "Button"}],
        "children": [{"name": "Icon", "rect": {"stretch": true}, "components": [{"type": "Text", "text": "X", "fontSize": 90, "bold": true, "color": "#ffffff"}]}]},
       {"name": "Accept", "rect": {"anchorMin": [0.75, 0.5], "anchorMax": [0.75, 0.5], "size": [200, 200]},
        "components": [{"type": "Image", "color": "#43a047", "cornerRadius": 100}, {"type": "Button"}],
        "children": [{"name": "Icon", "rect": {"stretch": true}, "components": [{"type": "Text", "text": "OK", "fontSize": 70, "bold": true, "color": "#ffffff"}]}]}]},
    {"name": "Popup", "active": false, "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#000000c0"}], "children": [
       {"name": "Box", "rect": {"size": [800, 1000]}, "components": [{"type": "RawImage"}]}]}
  ]}
]})";

struct CallScene {
  TypeRegistry types;
  std::unique_ptr<Runtime> rt;
  std::shared_ptr<MovingTexture> caller = std::make_shared<MovingTexture>(360, 640);
  std::shared_ptr<MovingTexture> camera = std::make_shared<MovingTexture>(640, 360);

  CallScene() {
    registerAllTypes(types);
    rt = std::make_unique<Runtime>(types);
    rt->log().setTerminal(nullptr);
    rt->catalog().declareText("call", kCallScene);
    if (!rt->startScene("call")) std::abort();
    rt->findPath("Canvas/Caller")->getComponent<RawImage>()->texture = caller;
    rt->findPath("Canvas/Preview")->getComponent<RawImage>()->texture = camera;
    rt->step();
  }
};

void BM_LayoutCallScene(benchmark::State& state) {
  CallScene s;
  Scene& scene = *s.rt->activeScene();
  layoutScene(scene, s.rt->canvasSize());
  const std::size_t before = bench::allocations.load();
  for (auto _ : state) {
    layoutScene(scene, s.rt->canvasSize());
    benchmark::ClobberMemory();
  }
  state.counters["allocs/frame"] =
      static_cast<double>(bench::allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["objects"] = static_cast<double>(scene.objectCount());
}
BENCHMARK(BM_LayoutCallScene);

// Software drawing at 540 x 960. Arg 0: still pictures; 1: both pictures change every frame
// (uploads) and the clock text changes every frame (glyphs rendered again).
void BM_DrawCallScene(benchmark::State& state) {
  CallScene s;
  const bool moving = state.range(0) != 0;
  OffscreenTarget target;
  std::string error;
  if (!target.create(540, 960, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Renderer r(target.renderer(), target.surface());
  if (!r.setFonts(findFonts(""), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Text* clock = s.rt->findPath("Canvas/TopBar/Clock")->getComponent<Text>().get();
  r.drawFrame(*s.rt);
  const std::size_t before = bench::allocations.load();
  int n = 0;
  for (auto _ : state) {
    if (moving) {
      state.PauseTiming();
      s.caller->frame();
      s.camera->frame();
      clock->text = (++n % 2) ? "00:13" : "00:14";
      state.ResumeTiming();
    }
    r.drawFrame(*s.rt);
  }
  state.counters["allocs/frame"] =
      static_cast<double>(bench::allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["quads"] = r.stats().quads;
  state.counters["texts"] = r.stats().texts;
}
BENCHMARK(BM_DrawCallScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same drawing with texts in several scripts (fallback fonts, a colour emoji, right to
// left). Arg 0: the texts do not change (their glyphs are kept); 1: the clock, with an emoji,
// changes every frame (its runs laid out again, each character's font already known).
void BM_DrawMixedScriptTexts(benchmark::State& state) {
  CallScene s;
  OffscreenTarget target;
  std::string error;
  if (!target.create(540, 960, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Renderer r(target.renderer(), target.surface());
  if (!r.setFonts(findFonts(""), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  s.rt->findPath("Canvas/TopBar/Name")->getComponent<Text>()->text = "Emma 😀 مرحبا שלום 你好";
  s.rt->findPath("Canvas/Messages/M1/T")->getComponent<Text>()->text = "Где ты? こんにちは 👍";
  Text* clock = s.rt->findPath("Canvas/TopBar/Clock")->getComponent<Text>().get();
  clock->text = "😀 00:12";
  r.drawFrame(*s.rt);
  const bool moving = state.range(0) != 0;
  const std::size_t before = bench::allocations.load();
  int n = 0;
  for (auto _ : state) {
    if (moving) clock->text = (++n % 2) ? "😀 00:13" : "😀 00:14";
    r.drawFrame(*s.rt);
  }
  state.counters["allocs/frame"] =
      static_cast<double>(bench::allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["texts"] = r.stats().texts;
}
BENCHMARK(BM_DrawMixedScriptTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A capture: drawing plus reading the pixels back.
void BM_CaptureCallScene(benchmark::State& state) {
  CallScene s;
  FrameCapturer c;
  std::vector<std::uint8_t> px;
  std::string error;
  if (!c.render(*s.rt, 540, 960, px, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) c.render(*s.rt, 540, 960, px, &error);
}
BENCHMARK(BM_CaptureCallScene)->Unit(benchmark::kMillisecond);

// Writing a captured 540x960 frame as a PNG file (encoding, writing, renaming into place).
void BM_WritePng540x960(benchmark::State& state) {
  CallScene s;
  FrameCapturer c;
  std::vector<std::uint8_t> px;
  std::string error;
  if (!c.render(*s.rt, 540, 960, px, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string path = (std::filesystem::temp_directory_path() / "fc_bench_capture.png").string();
  for (auto _ : state)
    if (!writePng(path, 540, 960, px, &error)) state.SkipWithError(error.c_str());
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WritePng540x960)->Unit(benchmark::kMillisecond);

// The bundled content's call scene in a runtime of its own, built before the first frame.
struct BundledCallScene {
  TypeRegistry types;
  std::unique_ptr<Runtime> rt;
  bool loaded = false;
  BundledCallScene() {
    registerAllTypes(types);
    RuntimeSettings rs;
    rs.contentDir = FAKECALL_SOURCE_CONTENT;
    rt = std::make_unique<Runtime>(types, rs);
    rt->log().setTerminal(nullptr);
    std::vector<std::string> errors;
    loaded = rt->catalog().loadSettings(rs.contentDir, errors) && rt->startScene("call");
  }
};

// The bundled call scene, answered, with a moving picture in the own camera preview
// (flipped and turned as a mirrored front camera is). Arg 1: frames run between draws, so
// the clock, the caller's video, the beat effects and the camera all change.
void BM_DrawBundledCallScene(benchmark::State& state) {
  BundledCallScene bundled;
  if (!bundled.loaded) {
    state.SkipWithError("the bundled call scene does not load");
    return;
  }
  Runtime& rt = *bundled.rt;
  installLayout(rt);
  for (int i = 0; i < 10; ++i) rt.step();
  rt.tapObject("Canvas/Incoming/Accept");
  for (int i = 0; i < 10; ++i) rt.step();
  auto camera = std::make_shared<MovingTexture>(640, 360);
  if (SceneObject* preview = rt.findPath("Canvas/Answered/SelfView/Inner/Holder/Preview")) {
    preview->getComponent<RawImage>()->texture = camera;
    preview->transform().setLocalScale({1, -1, 1});
    preview->transform().setLocalEulerAngles({0, 0, -90});
  }
  OffscreenTarget target;
  std::string error;
  if (!target.create(540, 960, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Renderer r(target.renderer(), target.surface());
  r.setFonts(findFonts(FAKECALL_SOURCE_CONTENT), &error);
  r.drawFrame(rt);
  const bool moving = state.range(0) != 0;
  const std::size_t before = bench::allocations.load();
  for (auto _ : state) {
    if (moving) {
      state.PauseTiming();
      rt.step();
      camera->frame();
      state.ResumeTiming();
    }
    r.drawFrame(rt);
  }
  if (!moving)
    state.counters["allocs/frame"] =
        static_cast<double>(bench::allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["quads"] = r.stats().quads;
  state.counters["texts"] = r.stats().texts;
  state.counters["uploads"] = r.stats().uploads;
  state.counters["objects"] = static_cast<double>(rt.activeScene()->objectCount());
}
BENCHMARK(BM_DrawBundledCallScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LayoutBundledCallScene(benchmark::State& state) {
  BundledCallScene bundled;
  if (!bundled.loaded) {
    state.SkipWithError("the bundled call scene does not load");
    return;
  }
  Runtime& rt = *bundled.rt;
  rt.step();
  Scene& scene = *rt.activeScene();
  layoutScene(scene, rt.canvasSize());
  const std::size_t before = bench::allocations.load();
  for (auto _ : state) {
    layoutScene(scene, rt.canvasSize());
    benchmark::ClobberMemory();
  }
  state.counters["allocs/frame"] =
      static_cast<double>(bench::allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["objects"] = static_cast<double>(scene.objectCount());
}
BENCHMARK(BM_LayoutBundledCallScene);

}  // namespace
}  // namespace fc

BENCHMARK_MAIN();
