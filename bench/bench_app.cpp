// Frames of whole runs as `fakecall run --headless` makes them: every default service (the
// sandbox ad network and its thread, the synthetic cameras, permissions, share sheet) is
// up. Counts heap allocations of every thread per frame, apart for frames with a beat.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "app/app.h"


#include "support/alloc_counter.h"

namespace fc {
namespace {

constexpr float kDt = 1.0f / 60.0f;

enum class Run { Empty, Model, AnsweredCall };

// One frame a step; the model's messages are tapped three times a second (each tap asks
// for a reveal two seconds later), the bundled call is answered before timing starts.
void BM_AppFrame(benchmark::State& state) {
  const auto run = static_cast<Run>(state.range(0));
  RunOptions o;
  o.headless = true;
  o.quiet = true;
  if (run == Run::AnsweredCall) {
    o.scene = "call";
  } else {
    o.contentDir = FAKECALL_SOURCE_CONTENT "/../bench/content";
    o.scene = run == Run::Empty ? "empty" : "model";
  }
  App app(o);
  if (!app.init()) {
    state.SkipWithError("the run does not start");
    return;
  }
  Runtime& rt = app.runtime();
  std::size_t beats = 0;
  rt.log().setObserver([&](const LogEntry& e) { beats += e.message == "beat"; });
  for (int i = 0; i < 30; ++i) rt.step(kDt);
  if (run == Run::AnsweredCall) {
    rt.tapObject("Canvas/Incoming/Accept");
    for (int i = 0; i < 120; ++i) rt.step(kDt);
  }

  std::size_t frames = 0, quietFrames = 0, quietAllocs = 0, beatFrames = 0, beatAllocs = 0;
  for (auto _ : state) {
    const bool tap = run == Run::Model && frames % 20 == 0;
    if (tap) rt.tapObject("Canvas/Message" + std::to_string(frames / 20 % 3 + 1));
    const std::size_t a0 = bench::allocations.load(std::memory_order_relaxed), b0 = beats;
    rt.step(kDt);
    const std::size_t made = bench::allocations.load(std::memory_order_relaxed) - a0;
    ++frames;
    if (beats != b0) {
      ++beatFrames;
      beatAllocs += made;
    } else {
      ++quietFrames;
      quietAllocs += made;
    }
  }
  rt.log().setObserver({});
  state.counters["allocs/frame without a beat"] =
      quietFrames ? static_cast<double>(quietAllocs) / static_cast<double>(quietFrames) : 0.0;
  state.counters["allocs/frame with a beat"] =
      beatFrames ? static_cast<double>(beatAllocs) / static_cast<double>(beatFrames) : 0.0;
  state.counters["beat frames %"] = 100.0 * static_cast<double>(beatFrames) / static_cast<double>(frames ? frames : 1);
}
BENCHMARK(BM_AppFrame)->ArgName("empty0_model1_call2")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace fc

BENCHMARK_MAIN();
