// The long press: held still on its object for its time, it runs its calls once and its
// release taps nothing; let go early, moved away or started elsewhere, it does nothing.
#include "engine/input/long_press.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/layout.h"
#include "support/world.h"

namespace fc {
namespace {

// A title of 200 x 100 canvas units at (100, 100) that opens an inactive panel when held for
// 0.8 s, and another object below it.
class LongPressTest : public ::testing::Test {
 protected:
  LongPressTest() {
    w.scene("menu", R"({"objects": [
      {"name": "Title", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 100],
                                 "size": [200, 100]},
       "components": [{"type": "LongPress", "seconds": 0.8,
                       "onLongPress": [{"target": {"ref": "Panel"}, "op": "SetActive", "arg": true}]}]},
      {"name": "Other", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 400],
                                 "size": [200, 100]},
       "components": [{"type": "Image"}]},
      {"name": "Panel", "active": false}]})");
    installLayout(*w.rt);
    installPointer(*w.rt);
    EXPECT_TRUE(w.start("menu"));
    w.frames(1);
  }
  bool panelOpen() { return w.find("Panel")->activeSelf(); }
  // Presses at p, moves to `to` on the next frame, holds for `frames` frames of 1/60 s in all.
  void hold(Vec2 p, int frames, Vec2 to) {
    pointerDown(*w.rt, p);
    w.frames(1);
    pointerMove(*w.rt, to);
    w.frames(frames - 1);
  }

  testing::World w;
};

TEST_F(LongPressTest, HeldStillForItsTimeItRunsItsCallsAndItsReleaseIsNoTap) {
  pointerDown(*w.rt, {150, 150});
  w.frames(47);  // 0.783 s
  EXPECT_FALSE(panelOpen());
  w.frames(1);  // 0.800 s
  EXPECT_TRUE(panelOpen());
  EXPECT_TRUE(pointerUp(*w.rt));
}

TEST_F(LongPressTest, ItRunsOncePerPress) {
  pointerDown(*w.rt, {150, 150});
  w.frames(48);
  ASSERT_TRUE(panelOpen());
  w.find("Panel")->setActive(false);
  w.frames(60);
  EXPECT_FALSE(panelOpen());
  EXPECT_TRUE(pointerUp(*w.rt));
  // the next press is a press of its own
  pointerDown(*w.rt, {150, 150});
  w.frames(48);
  EXPECT_TRUE(panelOpen());
}

TEST_F(LongPressTest, APressThatIsNotHeldStillOnTheObjectDoesNothing) {
  struct Case {
    const char* what;
    Vec2 down, to;
    bool opens;
  };
  const Case cases[] = {
      {"still", {150, 150}, {150, 150}, true},
      {"moved 24 units (the slop)", {150, 150}, {174, 150}, true},
      {"moved 25 units", {150, 150}, {175, 150}, false},
      {"moved 10 units, off the object's edge", {295, 150}, {305, 150}, false},
      {"down beside the object", {305, 150}, {305, 150}, false},
      {"down on another object", {150, 450}, {150, 450}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.find("Panel")->setActive(false);
    hold(c.down, 60, c.to);
    EXPECT_EQ(panelOpen(), c.opens);
    EXPECT_EQ(pointerUp(*w.rt), c.opens);
  }
}

TEST_F(LongPressTest, LetGoEarlyItIsATapAndTheNextPressStartsTheTimeAfresh) {
  pointerDown(*w.rt, {150, 150});
  w.frames(40);
  EXPECT_FALSE(pointerUp(*w.rt));
  w.frames(20);  // up: the time does not run on
  EXPECT_FALSE(panelOpen());
  pointerDown(*w.rt, {150, 150});
  w.frames(40);
  EXPECT_FALSE(panelOpen());
  w.frames(8);
  EXPECT_TRUE(panelOpen());
}

TEST_F(LongPressTest, AnObjectInactiveInItsHierarchyTakesNoLongPress) {
  w.find("Title")->setActive(false);
  pointerDown(*w.rt, {150, 150});
  w.frames(60);
  EXPECT_FALSE(panelOpen());
  EXPECT_FALSE(pointerUp(*w.rt));
}

TEST_F(LongPressTest, UpWithoutDownAndMovesWhileUpAreNothing) {
  EXPECT_FALSE(pointerUp(*w.rt));
  pointerMove(*w.rt, {500, 500});
  EXPECT_FALSE(pointerState(*w.rt).down);
  pointerDown(*w.rt, {150, 150});
  w.frames(48);
  EXPECT_TRUE(panelOpen());
}

TEST_F(LongPressTest, AnObjectIsPressedByNameAtTheCentreOfItsRectangle) {
  Vec2 c{};
  ASSERT_TRUE(objectCentre(*w.rt, "Title", c));
  EXPECT_EQ(c, (Vec2{200, 150}));
  EXPECT_FALSE(objectCentre(*w.rt, "Nowhere", c));
}

// The page finds the panel a long press opens from the scene, whatever it is named: the first
// object a long press turns on; none where the long press only turns things off, or is absent.
TEST(LongPressPanel, IsTheObjectALongPressOfTheSceneTurnsOn) {
  struct Case {
    const char* what;
    const char* calls;
    const char* found;  // the object's name, or "" for none
  };
  const Case cases[] = {
      {"turns Drawer on", R"([{"target": {"ref": "Drawer"}, "op": "SetActive", "arg": true}])", "Drawer"},
      {"turns Drawer off, then Sheet on",
       R"([{"target": {"ref": "Drawer"}, "op": "SetActive", "arg": false},
           {"target": {"ref": "Sheet"}, "op": "SetActive", "arg": true}])", "Sheet"},
      {"only turns Drawer off", R"([{"target": {"ref": "Drawer"}, "op": "SetActive", "arg": false}])", ""},
      {"calls nothing", "[]", ""},
  };
  for (const Case& c : cases) {
    testing::World w;
    w.scene("menu", std::string(R"({"objects": [
      {"name": "Heading", "components": [{"type": "LongPress", "onLongPress": )") + c.calls + R"(}]},
      {"name": "Drawer", "active": false}, {"name": "Sheet", "active": false}]})");
    installPointer(*w.rt);
    ASSERT_TRUE(w.start("menu")) << c.what;
    w.frames(1);
    const SceneObject* panel = longPressPanel(*w.rt);
    EXPECT_EQ(panel ? panel->name() : std::string(), std::string(c.found)) << c.what;
  }
  testing::World none;
  none.scene("menu", R"({"objects": [{"name": "Heading"}]})");
  ASSERT_TRUE(none.start("menu"));
  EXPECT_EQ(longPressPanel(*none.rt), nullptr) << "a scene without a long press";
}


// The time a press must be held: the component's `seconds`, 0.8 s when the scene gives none.
TEST(LongPressSeconds, APressOpensAtItsComponentsTimeAndNotAFrameBefore) {
  struct Case {
    const char* what;
    const char* component;
    int framesBefore;  // frames of 1/60 s still closed; the next one opens
  };
  const Case cases[] = {
      {"no seconds field: 0.8 s", R"({"type": "LongPress", "onLongPress": [)", 47},
      {"0.5 s", R"({"type": "LongPress", "seconds": 0.5, "onLongPress": [)", 29},
      {"2 s", R"({"type": "LongPress", "seconds": 2, "onLongPress": [)", 119},
  };
  for (const Case& c : cases) {
    testing::World w;
    w.scene("menu", std::string(R"({"objects": [
      {"name": "Title", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 100],
                                 "size": [200, 100]},
       "components": [)") + c.component + R"({"target": {"ref": "Panel"}, "op": "SetActive", "arg": true}]}]},
      {"name": "Panel", "active": false}]})");
    installLayout(*w.rt);
    installPointer(*w.rt);
    ASSERT_TRUE(w.start("menu")) << c.what;
    w.frames(1);
    pointerDown(*w.rt, {150, 150});
    w.frames(c.framesBefore);
    EXPECT_FALSE(w.find("Panel")->activeSelf()) << c.what << ": open after " << c.framesBefore << " frames";
    w.frames(1);
    EXPECT_TRUE(w.find("Panel")->activeSelf()) << c.what << ": still closed after " << c.framesBefore + 1 << " frames";
    EXPECT_TRUE(pointerUp(*w.rt)) << c.what;
  }
}

}  // namespace
}  // namespace fc
