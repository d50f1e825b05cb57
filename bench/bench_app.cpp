// Frames of whole runs as `fakecall run --headless` makes them: every default service (the
// sandbox ad network and its thread, the synthetic cameras, permissions, share sheet) is
// up. Counts heap allocations of every thread per frame, apart for frames with a beat.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app.h"


#include "support/alloc_counter.h"

namespace fc {
namespace {

constexpr float kDt = 1.0f / 60.0f;

enum class Run { Empty, Model, AnsweredCall, AnsweredCallWithoutVideo };

// The first bundled caller as a profile folder of its own without its video: the answered
// call then costs only our own work (clock, chat, camera preview, mixer, spectrum).
std::string callerWithoutVideo() {
  namespace fs = std::filesystem;
  static const std::string dir = [] {
    const fs::path from = fs::path(FAKECALL_SOURCE_CONTENT) / "callers" / "emma";
    const fs::path to = fs::temp_directory_path() / ("fakecall-bench-novideo-" + std::to_string(getpid()));
    fs::remove_all(to);
    fs::create_directories(to);
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(from / "caller.json"));
    for (const auto& entry : fs::directory_iterator(from))
      if (entry.path().filename() != doc.value("video", "") && entry.path().filename() != "caller.json")
        fs::copy_file(entry.path(), to / entry.path().filename());
    doc.erase("video");
    std::ofstream(to / "caller.json") << doc.dump(1);
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("fakecall-bench-novideo-" + std::to_string(getpid()))); });
    return to.string();
  }();
  return dir;
}

// One frame a step; the model's messages are tapped three times a second (each tap asks
// for a reveal two seconds later), the bundled call is answered before timing starts.
void BM_AppFrame(benchmark::State& state) {
  const auto run = static_cast<Run>(state.range(0));
  RunOptions o;
  o.headless = true;
  o.quiet = true;
  const bool call = run == Run::AnsweredCall || run == Run::AnsweredCallWithoutVideo;
  if (call) {
    o.scene = "call";
    if (run == Run::AnsweredCallWithoutVideo) o.caller = callerWithoutVideo();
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
  if (call) {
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
BENCHMARK(BM_AppFrame)->ArgName("empty0_model1_call2_novideo3")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
}  // namespace fc

BENCHMARK_MAIN();
