// The frame loop allocates nothing in steady state: updates, delayed calls coming due and
// being asked for again, routine steps. Only starting a routine (its frame) may allocate.
//
// Counting happens in malloc itself: this program already replaces operator new (in the
// audio allocation test), and both that one and the library's end up here. The count is
// opt-in per scope and per thread, so other tests are unaffected. Sanitizer builds bring
// their own malloc, so there the test is skipped.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "support/world.h"

namespace {
thread_local bool tCounting = false;
thread_local std::size_t tAllocations = 0;

// Counts the allocations of this thread while alive.
class CountAllocations {
 public:
  CountAllocations() {
    tAllocations = 0;
    tCounting = true;
  }
  ~CountAllocations() { tCounting = false; }
  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;
  std::size_t count() const { return tAllocations; }
};
}  // namespace

#ifndef FAKECALL_SANITIZED
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) noexcept {
  if (tCounting) ++tAllocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) noexcept {
  if (tCounting) ++tAllocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  if (tCounting) ++tAllocations;
  return __libc_realloc(p, size);
}
}
#endif

namespace fc {
namespace {

// Frames in which some behaviour started a short routine (its frame is allocated then), or
// in which one finished.
std::vector<bool> gRoutineStarted, gRoutineEnded;

void mark(std::vector<bool>& frames, std::int64_t frame) {
  if (frames.size() <= static_cast<std::size_t>(frame)) frames.resize(static_cast<std::size_t>(frame) + 1);
  frames[static_cast<std::size_t>(frame)] = true;
}

// Updates every frame, keeps a delayed call in flight (asking for the next when it runs),
// runs a routine forever and, now and then, a short one.
class Busy : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Busy";
  static void describe(TypeBuilder<Busy>& t) {
    t.field("index", &Busy::index);
    t.op("tick", &Busy::tick);
    t.routine("Forever", &Busy::Forever);
  }
  int index = 0;
  int updates = 0, ticks = 0, steps = 0;

  void start() override {
    startRoutine("Forever");
    invoke("tick", 0.01f * static_cast<float>(index % 10 + 1));
  }
  void update() override {
    ++updates;
    // One behaviour in fifty starts a short routine every 97 frames.
    const std::int64_t frame = runtime().clock().frame;
    if (index % 50 == 0 && frame % 97 == index % 97) {
      mark(gRoutineStarted, frame);
      startRoutine(Short(), "short");
    }
  }
  void tick() {
    ++ticks;
    invoke("tick", 0.05f);
  }
  Routine Forever() {
    for (;;) {
      co_await nextFrame();
      ++steps;
      co_await waitSeconds(0.1f);
      ++steps;
    }
  }
  Routine Short() {
    co_await nextFrame();
    co_await waitSeconds(0.05f);
    mark(gRoutineEnded, runtime().clock().frame);
  }
};

TEST(RuntimeAllocations, AThousandFramesOfTwoHundredBusyBehavioursAllocateOnlyWhenARoutineStarts) {
#ifdef FAKECALL_SANITIZED
  GTEST_SKIP() << "sanitizers replace malloc";
#endif
  testing::World w([](TypeRegistry& r) { r.add<Busy>(); });
  std::string objects;
  for (int i = 0; i < 200; ++i)
    objects += (i ? "," : "") + std::string(R"({"name": "B)") + std::to_string(i) +
               R"(", "components": [{"type": "Busy", "index": )" + std::to_string(i) + "}]}";
  w.scene("busy", R"({"objects": [)" + objects + "]}");
  ASSERT_TRUE(w.start("busy"));
  gRoutineStarted.assign(2000, false);
  gRoutineEnded.assign(2000, false);
  w.frames(200);  // warm up: every queue has reached its working size

  std::vector<std::size_t> perFrame(1201, 0);
  for (int f = 201; f <= 1200; ++f) {
    CountAllocations counter;
    w.rt->step();
    perFrame[static_cast<std::size_t>(f)] = counter.count();
  }

  std::vector<int> unexpected;
  std::size_t inStartFrames = 0;
  for (int f = 201; f <= 1200; ++f) {
    const auto i = static_cast<std::size_t>(f);
    if (gRoutineStarted[i]) inStartFrames += perFrame[i];
    else if (!gRoutineEnded[i] && perFrame[i] != 0) unexpected.push_back(f);
  }
  EXPECT_TRUE(unexpected.empty()) << "frames that allocated: " << ::testing::PrintToString(unexpected);
  EXPECT_GT(inStartFrames, 0u) << "the counter sees a routine's frame being allocated";
  EXPECT_TRUE(w.errors().empty());
  const Busy& some = *w.component<Busy>("B7");
  EXPECT_EQ(some.updates, 1200);
  EXPECT_GT(some.ticks, 200);
  EXPECT_GT(some.steps, 200);
  EXPECT_GE(w.rt->pendingDelayedCalls(), 200u);
}

}  // namespace
}  // namespace fc
