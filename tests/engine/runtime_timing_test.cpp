// Delayed calls and resumable routines: when they run, in which order, and when they end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/world.h"

namespace fc {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Counts the routine frames alive (one guard lives in each running Pulse routine).
int gGuards = 0;
struct Guard {
  Guard() { ++gGuards; }
  ~Guard() { --gGuards; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// Set when a Clockwork is freed while one of its routines still holds it (see Hold).
bool gFreedWhileHeld = false;

class Clockwork : public Behaviour {
 public:
  ~Clockwork() override {
    if (holding_) gFreedWhileHeld = true;
  }
  static constexpr const char* kTypeName = "Clockwork";
  static void describe(TypeBuilder<Clockwork>& t) {
    t.field("label", &Clockwork::label).field("missing", &Clockwork::missing);
    t.op("a", &Clockwork::a).op("b", &Clockwork::b).op("c", &Clockwork::c).op("again", &Clockwork::again);
    t.op("withArgument", &Clockwork::withArgument);
    t.routine("Steps", &Clockwork::Steps).routine("Loop", &Clockwork::Loop).routine("Pulse", &Clockwork::Pulse);
    t.routine("Broken", &Clockwork::Broken).routine("Hold", &Clockwork::Hold);
    t.routine("WithColor", &Clockwork::WithColor).routine("WithVec3", &Clockwork::WithVec3);
    t.routine("WithInt", &Clockwork::WithInt).routine("WithFloat", &Clockwork::WithFloat);
    t.routine("WithBool", &Clockwork::WithBool).routine("WithText", &Clockwork::WithText);
  }
  std::string label = "w";
  Ref<SceneObject> missing;  // never assigned
  std::function<void(Clockwork&)> onStart, onUpdate;

  void start() override {
    if (onStart) onStart(*this);
  }
  void update() override {
    if (onUpdate) onUpdate(*this);
  }
  void a() { note("a"); }
  void b() { note("b"); }
  void c() { note("c"); }
  void again() {
    note("again");
    invoke("a", 0.0f);
  }
  void withArgument(int) {}

  Routine Steps() {
    note("step 1");
    co_await nextFrame();
    note("step 2");
    co_await waitSeconds(0.0f);
    note("step 3");
    co_await waitSeconds(0.5f);
    note("step 4");
  }
  Routine Loop() {
    for (;;) {
      note("loop");
      co_await nextFrame();
    }
  }
  Routine Pulse() {
    Guard guard;
    for (;;) co_await waitSeconds(0.25f);
  }
  // A scope guard on a member, as routines that keep a flag up while they run do.
  Routine Hold() {
    struct Up {
      bool& flag;
      explicit Up(bool& f) : flag(f) { flag = true; }
      ~Up() { flag = false; }
    } up(holding_);
    for (;;) co_await nextFrame();
  }
  Routine Broken() {
    note("broken 1");
    co_await nextFrame();
    note("broken 2");
    missing->setActive(true);
    note("broken 3");
    co_await nextFrame();
    note("broken 4");
  }
  Routine WithColor(Color c) { return said("color", c.r, c.g, c.b, c.a); }
  Routine WithVec3(Vec3 v) { return said("vec3", v.x, v.y, v.z); }
  Routine WithInt(int i) { return said("int", i); }
  Routine WithFloat(float f) { return said("float", f); }
  Routine WithBool(bool b) { return said("bool", b); }
  Routine WithText(std::string s) { return said("text", s); }

  void note(const std::string& what) { log().info(label + " " + what); }

 private:
  bool holding_ = false;
  template <class... A>
  Routine said(std::string what, A... values) {
    std::ostringstream s;
    s << what;
    ((s << ' ' << values), ...);
    note(s.str());
    co_await nextFrame();
    note(what + " resumed");
  }
};

std::vector<std::string> trace(const testing::World& w) {
  std::vector<std::string> out;
  for (const auto& e : w.rt->log().entries())
    if (e.level == LogLevel::Info) out.push_back(std::to_string(e.frame) + " " + e.message);
  return out;
}

// Frames of 0.25 s (exact in binary), so due times fall on frames without rounding doubt.
constexpr float kDt = 0.25f;

class TimingTest : public ::testing::Test {
 protected:
  TimingTest() : w([](TypeRegistry& r) { r.add<Clockwork>(); }) {
    w.scene("s", R"({"objects": [
      {"name": "One", "components": [{"type": "Clockwork", "label": "one"}]},
      {"name": "Two", "components": [{"type": "Clockwork", "label": "two"}]}]})");
    w.scene("other", R"({"objects": []})");
    EXPECT_TRUE(w.start("s"));
  }
  Clockwork& one() { return *w.component<Clockwork>("One"); }
  Clockwork& two() { return *w.component<Clockwork>("Two"); }
  testing::World w;
};

// ---- delayed calls

TEST_F(TimingTest, DelayedCallsRunByDueTimeThenByRequestOrder) {
  one().onStart = [](Clockwork& c) {
    c.invoke("c", 0.75f);
    c.invoke("a", 0.5f);
    c.invoke("b", 0.5f);
    c.invoke("a", 0.5f);
    c.invoke("b", 0.25f);
  };
  w.frames(4, kDt);  // times 0.25 .. 1.0
  EXPECT_THAT(trace(w), ElementsAre("2 one b", "3 one a", "3 one b", "3 one a", "4 one c"));
}

TEST_F(TimingTest, CallsDueAtTheSameTimeRunInRequestOrderWhateverTheirNumberOrOwner) {
  // Enough calls of one due time that an order kept by the queue's shape alone would show;
  // requested from two behaviours and in two frames (0.5 asked at 0, 0.25 asked at 0.25).
  std::vector<std::string> expected;
  const char* ops[] = {"c", "a", "b"};
  one().onStart = [&](Clockwork& c) {
    for (int i = 0; i < 12; ++i) c.invoke(ops[i % 3], 0.5f);
  };
  two().onUpdate = [&](Clockwork& c) {
    if (w.rt->clock().frame != 2) return;
    for (int i = 0; i < 12; ++i) c.invoke(ops[(i + 1) % 3], 0.25f);
  };
  for (int i = 0; i < 12; ++i) expected.push_back(std::string("3 one ") + ops[i % 3]);
  for (int i = 0; i < 12; ++i) expected.push_back(std::string("3 two ") + ops[(i + 1) % 3]);
  w.frames(4, kDt);
  EXPECT_EQ(trace(w), expected);
}

TEST_F(TimingTest, EveryRequestIsSeparateAndALaterOneCancelsNothing) {
  one().onStart = [](Clockwork& c) {
    c.invoke("a", 1.0f);
    c.invoke("a", 0.5f);  // same operation again, sooner: both still run
    c.invoke("a", 0.5f);
  };
  w.frames(1, kDt);
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 3u);
  w.frames(4, kDt);
  EXPECT_THAT(trace(w), ElementsAre("3 one a", "3 one a", "5 one a"));
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 0u);
}

TEST_F(TimingTest, AZeroDelayRunsInTheNextFrameWhereverItWasAskedFor) {
  one().onStart = [](Clockwork& c) { c.invoke("a", 0.0f); };
  two().onUpdate = [](Clockwork& c) {
    if (c.runtime().clock().frame == 2) c.invoke("again", 0.0f);  // which asks for "a" again
  };
  w.frames(5, kDt);
  EXPECT_THAT(trace(w), ElementsAre("2 one a", "3 two again", "4 two a"));
}

TEST_F(TimingTest, ANegativeDelayCountsAsZero) {
  one().onStart = [](Clockwork& c) {
    c.invoke("b", 0.0f);
    c.invoke("a", -5.0f);
  };
  w.frames(2, kDt);
  EXPECT_THAT(trace(w), ElementsAre("2 one b", "2 one a"));
}

TEST_F(TimingTest, DelayedCallsAreDroppedWithTheirBehaviourOnASceneSwitch) {
  one().onStart = [](Clockwork& c) {
    c.invoke("a", 0.5f);
    c.invoke("b", 5.0f);
  };
  w.frames(1, kDt);
  w.rt->loadScene("other");
  w.frames(40, kDt);
  EXPECT_THAT(trace(w), ::testing::IsEmpty());
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 0u);
}

TEST_F(TimingTest, AskingForAnUnknownOrArgumentTakingOperationIsAnErrorLine) {
  one().onStart = [](Clockwork& c) {
    c.invoke("nothing", 0.5f);
    c.invoke("withArgument", 0.5f);
  };
  w.frames(4, kDt);
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 0u);
  ASSERT_EQ(w.errors().size(), 2u);
  EXPECT_THAT(w.errors()[0], HasSubstr("Clockwork on 'One'"));
  EXPECT_THAT(w.errors()[0], HasSubstr("'nothing'"));
  EXPECT_THAT(w.errors()[1], HasSubstr("'withArgument'"));
}

// ---- routines

TEST_F(TimingTest, ARoutineRunsItsFirstStepInsideTheStartingCallAndThenWaitsAsAsked) {
  one().onStart = [](Clockwork& c) {
    c.note("before");
    c.startRoutine(c.Steps(), "steps");
    c.note("after");
  };
  w.frames(6, kDt);
  // nextFrame -> frame 2; waitSeconds(0) -> frame 3 (t=0.75); waitSeconds(0.5) -> t=1.25, frame 5.
  EXPECT_THAT(trace(w), ElementsAre("1 one before", "1 one step 1", "1 one after", "2 one step 2", "3 one step 3",
                                    "5 one step 4"));
  EXPECT_EQ(w.rt->runningRoutines(), 0u);
}

TEST_F(TimingTest, ARoutineStartedInAnUpdateTakesItsNextStepInTheNextFrame) {
  one().onUpdate = [](Clockwork& c) {
    if (c.runtime().clock().frame == 2) c.startRoutine("Steps");
  };
  w.frames(4, kDt);
  EXPECT_THAT(trace(w), ElementsAre("2 one step 1", "3 one step 2", "4 one step 3"));
}

TEST_F(TimingTest, StoppingByNameEndsOnlyThatNamesRoutinesOfThatBehaviour) {
  for (Clockwork* c : {&one(), &two()})
    c->onStart = [](Clockwork& k) {
      k.startRoutine(k.Loop(), "loop");
      k.startRoutine(k.Loop(), "loop");
      k.startRoutine(k.Loop(), "other");
    };
  one().onUpdate = [](Clockwork& c) {
    if (c.runtime().clock().frame == 2) c.stopRoutines("loop");
  };
  w.frames(1, kDt);
  EXPECT_EQ(w.rt->runningRoutines(), 6u);
  w.frames(1, kDt);  // frame 2: one's "loop" routines are stopped before the routine phase
  EXPECT_EQ(w.rt->runningRoutines(), 4u);
  w.frames(2, kDt);
  EXPECT_EQ(w.count("one loop"), 6u);  // frame 1: both loops and the "other"; then only "other"
  EXPECT_EQ(w.count("two loop"), 12u);
}

TEST_F(TimingTest, RoutinesStartedByNameAreStoppedByThatName) {
  one().onStart = [](Clockwork& c) {
    c.startRoutine("Loop");
    c.stopRoutines("Loop");
  };
  w.frames(3, kDt);
  EXPECT_THAT(trace(w), ElementsAre("1 one loop"));
  EXPECT_EQ(w.rt->runningRoutines(), 0u);
}

TEST_F(TimingTest, RoutinesAreDestroyedWithTheirBehaviour) {
  one().onStart = [](Clockwork& c) {
    c.startRoutine("Pulse");
    c.startRoutine(c.Loop(), "loop");
  };
  w.frames(2, kDt);
  EXPECT_EQ(gGuards, 1);
  w.rt->loadScene("other");
  w.frames(1, kDt);
  EXPECT_EQ(gGuards, 0) << "the routine's frame was freed";
  EXPECT_EQ(w.rt->runningRoutines(), 0u);
  w.frames(5, kDt);
  EXPECT_EQ(w.count("one loop"), 2u);
}

TEST_F(TimingTest, RoutinesAndDelayedCallsOfThePersistentSceneOutliveASceneSwitch) {
  Runtime& rt = *w.rt;
  SceneObject& keeper = rt.persistentScene().createObject("Keeper", nullptr);
  const TypeInfo& type = *w.types.find("Clockwork");
  auto& kept = static_cast<Clockwork&>(rt.persistentScene().addComponent(keeper, type, w.types.create(type), rt));
  kept.label = "kept";
  kept.onStart = [](Clockwork& c) {
    c.startRoutine(c.Loop(), "loop");
    c.invoke("a", 1.0f);
  };
  one().onStart = [](Clockwork& c) { c.startRoutine(c.Loop(), "loop"); };
  w.frames(2, kDt);
  rt.loadScene("other");
  w.frames(3, kDt);  // frames 3..5; "a" is due at 1.25
  EXPECT_EQ(w.count("kept loop"), 5u);
  EXPECT_EQ(w.count("one loop"), 2u);
  EXPECT_EQ(w.count("kept a"), 1u);
  EXPECT_EQ(rt.runningRoutines(), 1u);
}

TEST_F(TimingTest, ARoutinesFrameEndsBeforeItsBehaviourIsFreed) {
  one().onStart = [](Clockwork& c) { c.startRoutine("Hold"); };
  w.frames(2, kDt);
  gFreedWhileHeld = false;
  w.rt->loadScene("other");
  w.frames(1, kDt);
  EXPECT_FALSE(gFreedWhileHeld) << "the routine's locals outlived the behaviour they point into";
}

TEST_F(TimingTest, AMissingReferenceInALaterStepLogsOneErrorAndEndsTheRoutine) {
  one().onStart = [](Clockwork& c) { c.startRoutine("Broken"); };
  w.frames(5, kDt);
  EXPECT_THAT(trace(w), ElementsAre("1 one broken 1", "2 one broken 2"));
  ASSERT_EQ(w.errors().size(), 1u);
  EXPECT_THAT(w.errors()[0], HasSubstr("Clockwork on 'One' (routine 'Broken')"));
  EXPECT_THAT(w.errors()[0], HasSubstr("'missing'"));
  EXPECT_EQ(w.rt->runningRoutines(), 0u);
}

struct NamedStart {
  const char* routine;
  Value arg;
  const char* said;  // first step's line, or "" when the start is refused
  const char* error;  // substring of the error line, or ""
};

class RoutineByNameTest : public TimingTest, public ::testing::WithParamInterface<NamedStart> {};

TEST_P(RoutineByNameTest, StartsWithItsOneArgumentOrRefusesAWrongOne) {
  const NamedStart& p = GetParam();
  one().onStart = [&p](Clockwork& c) { c.startRoutine(p.routine, p.arg); };
  w.frames(2, kDt);
  if (*p.said) {
    EXPECT_THAT(trace(w), ElementsAre(std::string("1 one ") + p.said,
                                      std::string("2 one ") + std::string(p.said).substr(0, std::string(p.said).find(' ')) +
                                          " resumed"));
    EXPECT_TRUE(w.errors().empty());
  } else {
    EXPECT_THAT(trace(w), ::testing::IsEmpty());
    ASSERT_EQ(w.errors().size(), 1u);
    EXPECT_THAT(w.errors()[0], HasSubstr("Clockwork on 'One'"));
    EXPECT_THAT(w.errors()[0], HasSubstr(p.error));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RoutineByNameTest,
    ::testing::Values(NamedStart{"WithColor", Value{Color{1.0f, 0.5f, 0.25f, 1.0f}}, "color 1 0.5 0.25 1", ""},
                      NamedStart{"WithVec3", Value{Vec3{1.0f, 2.0f, 3.0f}}, "vec3 1 2 3", ""},
                      NamedStart{"WithInt", Value{42}, "int 42", ""},
                      NamedStart{"WithFloat", Value{2.5f}, "float 2.5", ""},
                      NamedStart{"WithBool", Value{true}, "bool 1", ""},
                      NamedStart{"WithText", Value{std::string("hi")}, "text hi", ""},
                      NamedStart{"WithColor", Value{3}, "", "routine 'WithColor' takes a colour, was given an integer"},
                      NamedStart{"WithInt", Value{}, "", "routine 'WithInt' takes an integer, was given nothing"},
                      NamedStart{"Loop", Value{1.0f}, "", "routine 'Loop' takes no argument, was given a number"},
                      NamedStart{"Nowhere", Value{}, "", "no routine 'Nowhere'"}));

}  // namespace
}  // namespace fc
