// Costs of the frame loop: an empty frame, one behaviour's update, one delayed call, one
// routine step, and building a scene of 1,000 objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/register.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"

namespace {

using namespace fc;

// What each benchmark measures is switched on per behaviour.
class Work : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Work";
  static void describe(TypeBuilder<Work>& t) {
    t.field("updates", &Work::updates).field("calls", &Work::calls).field("steps", &Work::steps);
    t.op("call", &Work::call);
  }
  bool updates = false, calls = false, steps = false;
  std::uint64_t n = 0;

  void start() override {
    if (calls) invoke("call", 0.0f);
    if (steps) startRoutine(Loop(), "loop");
  }
  void update() override {
    if (updates) benchmark::DoNotOptimize(++n);
  }
  void call() {
    benchmark::DoNotOptimize(++n);
    invoke("call", 0.0f);  // due again next frame
  }
  Routine Loop() {
    for (;;) {
      benchmark::DoNotOptimize(++n);
      co_await nextFrame();
    }
  }
};

const TypeRegistry& types() {
  static const TypeRegistry r = [] {
    TypeRegistry t;
    registerAllTypes(t);
    t.add<Work>();
    return t;
  }();
  return r;
}

// `count` objects under one root, each with a Work switched on for `what`.
std::string workScene(int count, const char* what) {
  std::string s = R"({"objects": [{"name": "Root", "children": [)";
  for (int i = 0; i < count; ++i) {
    s += i ? "," : "";
    s += R"({"name": "W)" + std::to_string(i) + R"(", "components": [{"type": "Work")";
    if (*what) s += std::string(", \"") + what + "\": true";
    s += "}]}";
  }
  return s + "]}]}";
}

std::unique_ptr<Runtime> running(int count, const char* what) {
  auto rt = std::make_unique<Runtime>(types());
  rt->log().setTerminal(nullptr);
  rt->catalog().declareText("bench", workScene(count, what));
  if (!rt->startScene("bench")) std::abort();
  for (int i = 0; i < 3; ++i) rt->step();
  return rt;
}

// The frame loop itself: clock, hooks, queue, lifecycle walk, timers, mixer, on an empty scene.
void BM_EmptyFrame(benchmark::State& state) {
  auto rt = running(0, "");
  for (auto _ : state) rt->step();
}
BENCHMARK(BM_EmptyFrame);

// Frames of N behaviours; "per_item" is the time of one frame divided by N.
void frames(benchmark::State& state, const char* what) {
  const int n = static_cast<int>(state.range(0));
  auto rt = running(n, what);
  for (auto _ : state) rt->step();
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Behaviours present but idle: the walk over the scene (active checks, virtual calls).
void BM_IdleBehaviours(benchmark::State& state) { frames(state, ""); }
void BM_UpdatePerBehaviour(benchmark::State& state) { frames(state, "updates"); }
// Each behaviour has one delayed call due every frame, which asks for the next.
void BM_DelayedCallPerCall(benchmark::State& state) { frames(state, "calls"); }
// Each behaviour has one routine that steps every frame.
void BM_RoutineStepPerStep(benchmark::State& state) { frames(state, "steps"); }
BENCHMARK(BM_IdleBehaviours)->Arg(200)->Arg(10000);
BENCHMARK(BM_UpdatePerBehaviour)->Arg(200)->Arg(10000);
BENCHMARK(BM_DelayedCallPerCall)->Arg(200)->Arg(10000);
BENCHMARK(BM_RoutineStepPerStep)->Arg(200)->Arg(10000);

// A scene of 1,000 objects. Heavy: rects, an Image each, a Text on every other one (a scene
// holds at most 512), a Button calling an object and a behaviour (about 330 KB of JSON). Lean: a rect and an Image each (80 KB).
std::string thousandObjects(bool heavy) {
  std::string s = R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "children": [)";
  for (int g = 0; g < 100; ++g) {
    s += g ? "," : "";
    s += R"({"name": "G)" + std::to_string(g) + R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "size": [0, 90]}, "children": [)";
    for (int i = 0; i < 9; ++i) {
      const std::string name = "I" + std::to_string(i);
      s += i ? "," : "";
      if (!heavy) {
        s += R"({"name": ")" + name + R"(", "rect": {"pos": [10, 20], "size": [100, 80]}, "components": [{"type": "Image", "color": "#336699"}]})";
        continue;
      }
      s += R"({"name": ")" + name + R"(", "active": )" + (i % 3 ? "true" : "false") +
           R"(, "rect": {"pos": [10, 20], "size": [100, 80], "pivot": [0.5, 0.5]}, "components": [
             {"type": "Image", "color": "#336699"},
             )" + (i % 2 ? std::string() : R"({"type": "Text", "text": "label )" + name + R"(", "fontSize": 32, "color": [1, 1, 1, 1]},)") + R"(
             {"type": "Button", "onClick": [{"target": {"ref": "Canvas/G)" + std::to_string(g) + "/" + name +
           R"("}, "op": "SetActive", "arg": false}]},
             {"type": "Work", "updates": true}]})";
    }
    s += "]}";
  }
  return s + "]}]}";
}

void sceneLoad(benchmark::State& state, bool parse, bool heavy) {
  Runtime rt(types());
  rt.log().setTerminal(nullptr);
  rt.catalog().declareText("big", thousandObjects(heavy));
  std::vector<std::string> errors;
  std::size_t objects = 0;
  for (auto _ : state) {
    if (parse) rt.catalog().clearCache();
    auto scene = rt.catalog().build("big", errors);
    if (!scene) {
      state.SkipWithError(errors.empty() ? "the scene did not build" : errors.front().c_str());
      return;
    }
    objects = scene->objectCount();
  }
  state.counters["objects"] = static_cast<double>(objects);
}
// From text: JSON parse and build (and the scene freed again).
void BM_SceneLoad1000Objects(benchmark::State& state) { sceneLoad(state, true, state.range(0) != 0); }
// From the parsed document (a reload of a scene already read).
void BM_SceneRebuild1000Objects(benchmark::State& state) { sceneLoad(state, false, state.range(0) != 0); }
BENCHMARK(BM_SceneLoad1000Objects)->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneRebuild1000Objects)->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
