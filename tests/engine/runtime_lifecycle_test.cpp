// Lifecycle of behaviours in the frame loop, and scene switching.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/world.h"

namespace fc {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Writes one info line per hook ("<label> <hook>"); tests add behaviour per instance.
class Recorder : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Recorder";
  static void describe(TypeBuilder<Recorder>& t) {
    t.field("label", &Recorder::label).field("count", &Recorder::count);
    t.op("ping", &Recorder::ping);
    t.routine("Tick", &Recorder::Tick);
  }
  std::string label = "?";
  int count = 0;
  std::function<void(Recorder&)> onStart, onUpdate;

  void awake() override { note("awake"); }
  void start() override {
    note("start");
    if (onStart) onStart(*this);
  }
  void update() override {
    note("update");
    if (onUpdate) onUpdate(*this);
  }
  void onDestroy() override { note("destroy"); }
  void ping() { note("ping"); }
  Routine Tick() {
    for (;;) {
      note("tick");
      co_await nextFrame();
    }
  }
  void note(const std::string& what) { log().info(label + " " + what); }
};

// Every info line as "<frame> <message>".
std::vector<std::string> trace(const testing::World& w) {
  std::vector<std::string> out;
  for (const auto& e : w.rt->log().entries())
    if (e.level == LogLevel::Info) out.push_back(std::to_string(e.frame) + " " + e.message);
  return out;
}

// The hooks of one frame with labels dropped and repeats folded: {"awake", "start", "update"}.
std::vector<std::string> phasesOf(const testing::World& w, std::int64_t frame) {
  std::vector<std::string> out;
  for (const auto& e : w.rt->log().entries()) {
    if (e.level != LogLevel::Info || e.frame != frame) continue;
    const std::string hook = e.message.substr(e.message.find(' ') + 1);
    if (out.empty() || out.back() != hook) out.push_back(hook);
  }
  return out;
}

class LifecycleTest : public ::testing::Test {
 protected:
  LifecycleTest() : w([](TypeRegistry& r) { r.add<Recorder>(); }) {}
  Recorder& recorder(const std::string& path) {
    Recorder* r = w.component<Recorder>(path);
    EXPECT_NE(r, nullptr) << path;
    return *r;
  }
  testing::World w;
};

constexpr const char* kThree = R"({"objects": [
  {"name": "A", "components": [{"type": "Recorder", "label": "a"}]},
  {"name": "B", "components": [{"type": "Recorder", "label": "b"}, {"type": "Recorder", "label": "b2"}]}
]})";

TEST_F(LifecycleTest, EveryBehaviourAwakesBeforeAnyStartsAndStartsBeforeItsFirstUpdate) {
  w.scene("s", kThree);
  ASSERT_TRUE(w.start("s"));
  EXPECT_THAT(trace(w), IsEmpty()) << "nothing runs before the first frame";
  w.frames(1);
  EXPECT_THAT(phasesOf(w, 1), ElementsAre("awake", "start", "update"));
  for (const char* label : {"a", "b", "b2"})
    for (const char* hook : {"awake", "start", "update"})
      EXPECT_EQ(w.count(std::string(label) + " " + hook), 1u) << label << " " << hook;
}

TEST_F(LifecycleTest, EachBehaviourUpdatesOncePerFrameAndNeverAwakesOrStartsAgain) {
  w.scene("s", kThree);
  ASSERT_TRUE(w.start("s"));
  w.frames(5);
  for (std::int64_t f = 2; f <= 5; ++f) EXPECT_THAT(phasesOf(w, f), ElementsAre("update")) << "frame " << f;
  for (const char* label : {"a", "b", "b2"}) {
    EXPECT_EQ(w.count(std::string(label) + " update"), 5u);
    EXPECT_EQ(w.count(std::string(label) + " awake"), 1u);
    EXPECT_EQ(w.count(std::string(label) + " start"), 1u);
  }
}

TEST_F(LifecycleTest, BehavioursOnInactiveObjectsWaitUntilTheirObjectIsActiveInItsHierarchy) {
  w.scene("s", R"({"objects": [
    {"name": "Switcher", "components": [{"type": "Recorder", "label": "switcher"}]},
    {"name": "Off", "active": false, "components": [{"type": "Recorder", "label": "off"}]},
    {"name": "Parent", "active": false, "children": [
      {"name": "Child", "components": [{"type": "Recorder", "label": "child"}]}]}
  ]})");
  ASSERT_TRUE(w.start("s"));
  // The switcher comes first, so the others are still ahead of it in the frame it turns them on.
  recorder("Switcher").onUpdate = [this](Recorder&) {
    if (w.rt->clock().frame == 3) {
      w.find("Off")->setActive(true);
      w.find("Parent")->setActive(true);
    }
  };
  w.frames(3);
  for (const char* label : {"off", "child"})
    for (const char* hook : {"awake", "start", "update"})
      EXPECT_EQ(w.count(std::string(label) + " " + hook), 0u) << label << " " << hook;

  w.frames(2);
  EXPECT_THAT(trace(w), ::testing::IsSupersetOf({"4 off awake", "4 off start", "4 off update", "4 child awake",
                                                 "4 child start", "4 child update", "5 off update"}));
  EXPECT_THAT(phasesOf(w, 4), ElementsAre("awake", "start", "update"));
  EXPECT_EQ(w.count("off update"), 2u);
}

TEST_F(LifecycleTest, ADeactivatedBehaviourStopsUpdatingAndResumesWithoutAwakingOrStartingAgain) {
  w.scene("s", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "label": "a"}]}]})");
  ASSERT_TRUE(w.start("s"));
  w.frames(2);
  w.find("A")->setActive(false);
  w.find("A")->setActive(false);  // switching it off twice changes nothing more
  w.frames(3);
  EXPECT_EQ(w.count("a update"), 2u);
  w.find("A")->setActive(true);
  w.frames(1);
  EXPECT_EQ(w.count("a update"), 3u);
  EXPECT_EQ(w.count("a awake"), 1u);
  EXPECT_EQ(w.count("a start"), 1u);
}

TEST_F(LifecycleTest, NothingOfADestroyedBehaviourRunsAgainNeitherDelayedCallsNorRoutineSteps) {
  w.scene("one", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "label": "a"}]}]})");
  w.scene("two", R"({"objects": [{"name": "B", "components": [{"type": "Recorder", "label": "b"}]}]})");
  ASSERT_TRUE(w.start("one"));
  recorder("A").onStart = [](Recorder& r) {
    r.invoke("ping", 0.5f);
    r.invoke("ping", 10.0f);
    r.startRoutine("Tick");
  };
  w.frames(2, 0.25f);
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 2u);
  EXPECT_EQ(w.rt->runningRoutines(), 1u);

  w.rt->loadScene("two");
  w.frames(1, 0.25f);  // frame 3: switch; "ping" would have been due now
  EXPECT_EQ(w.rt->activeSceneName(), "two");
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 0u);
  EXPECT_EQ(w.rt->runningRoutines(), 0u);
  w.frames(60, 0.25f);
  EXPECT_EQ(w.count("a destroy"), 1u);
  EXPECT_EQ(w.count("a ping"), 0u);
  EXPECT_EQ(w.count("a tick"), 2u);  // frames 1 and 2 only
  EXPECT_EQ(w.count("a update"), 2u);
}

TEST_F(LifecycleTest, OnlyBehavioursThatAwokeAreToldTheyAreDestroyed) {
  w.scene("one", R"({"objects": [
    {"name": "On", "components": [{"type": "Recorder", "label": "on"}]},
    {"name": "Off", "active": false, "components": [{"type": "Recorder", "label": "off"}]}]})");
  w.scene("two", R"({"objects": []})");
  ASSERT_TRUE(w.start("one"));
  w.frames(1);
  w.rt->loadScene("two");
  w.frames(1);
  EXPECT_EQ(w.count("on destroy"), 1u);
  EXPECT_EQ(w.count("off destroy"), 0u);
}

// ---- scene switching

class SceneSwitchTest : public LifecycleTest {
 protected:
  SceneSwitchTest() {
    w.scene("one", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "label": "a", "count": 7}]}]})");
    w.scene("two", R"({"objects": [{"name": "B", "components": [{"type": "Recorder", "label": "b"}]}]})");
    w.scene("broken", R"({"objects": [{"name": "C", "components": [{"type": "NoSuchType"}]}]})");
  }
};

TEST_F(SceneSwitchTest, ALoadRequestedDuringAFrameIsAppliedAtTheStartOfTheNextFrame) {
  ASSERT_TRUE(w.start("one"));
  recorder("A").onUpdate = [](Recorder& r) {
    if (r.runtime().clock().frame == 2) {
      r.runtime().loadScene("two");
      r.invoke("ping", 0.0f);
    }
  };
  w.frames(2);
  EXPECT_EQ(w.rt->activeSceneName(), "one") << "the current frame finishes in the old scene";
  w.frames(1);
  EXPECT_EQ(w.rt->activeSceneName(), "two");
  EXPECT_EQ(w.find("A"), nullptr);
  EXPECT_THAT(trace(w), ElementsAre("1 a awake", "1 a start", "1 a update", "2 a update", "3 a destroy",
                                    "3 b awake", "3 b start", "3 b update"));
}

TEST_F(SceneSwitchTest, AnUnknownSceneNameIsAClearErrorAndTheCurrentSceneKeepsRunning) {
  ASSERT_TRUE(w.start("one"));
  w.frames(1);
  w.rt->loadScene("nowhere");
  w.frames(2);
  ASSERT_EQ(w.errors().size(), 1u);
  EXPECT_THAT(w.errors()[0], HasSubstr("'nowhere' is not declared"));
  EXPECT_THAT(w.errors()[0], HasSubstr("one, two"));  // says which names exist
  EXPECT_EQ(w.rt->activeSceneName(), "one");
  EXPECT_EQ(w.count("a update"), 3u);
  EXPECT_EQ(w.count("a destroy"), 0u);
}

TEST_F(SceneSwitchTest, ASceneWithErrorsIsNotLoadedAndTheCurrentSceneKeepsRunning) {
  ASSERT_TRUE(w.start("one"));
  w.frames(1);
  w.rt->loadScene("broken");
  w.frames(2);
  EXPECT_EQ(w.rt->activeSceneName(), "one");
  EXPECT_EQ(w.count("a update"), 3u);
  EXPECT_EQ(w.count("a destroy"), 0u);
  ASSERT_EQ(w.errors().size(), 2u);
  EXPECT_THAT(w.errors()[0], HasSubstr("unknown component type 'NoSuchType'"));
  EXPECT_THAT(w.errors()[1], HasSubstr("'broken' was not loaded; 'one' keeps running"));
}

TEST_F(SceneSwitchTest, ReloadingTheActiveSceneByItsOwnNameBuildsItAfresh) {
  ASSERT_TRUE(w.start("one"));
  w.frames(1);
  Recorder& old = recorder("A");
  old.count = 99;
  Ref<SceneObject> oldObject(w.find("A"));
  w.rt->loadScene(w.rt->activeSceneName());
  w.frames(1);
  EXPECT_FALSE(oldObject.valid());
  EXPECT_EQ(recorder("A").count, 7) << "field values come from the scene again";
  EXPECT_THAT(trace(w), ElementsAre("1 a awake", "1 a start", "1 a update", "2 a destroy", "2 a awake",
                                    "2 a start", "2 a update"));
}

}  // namespace
}  // namespace fc
