// The scheduled call on the call clock (not on frames), the screen-off view while waiting,
// and the call list kept in a file: its entries, its cap, its Clear control, a bad file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <ctime>
#include <iterator>
#include <thread>

#include "caller/flow.h"
#include "caller/history.h"
#include "caller/session.h"
#include "caller_fixture.h"
#include "engine/ui/components.h"

namespace fc::caller {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCall = R"({"objects": [
  {"name": "Canvas", "rect": {"stretch": true}, "children": [
    {"name": "Incoming", "children": [
      {"name": "Accept", "components": [{"type": "Button", "onClick": [
        {"target": {"ref": "Canvas/Incoming"}, "op": "SetActive", "arg": false},
        {"target": {"ref": "Canvas/Answered"}, "op": "SetActive", "arg": true},
        {"target": {"ref": "CallFlow"}, "component": "CallFlow", "op": "accept"}]}]},
      {"name": "Decline", "components": [{"type": "Button", "onClick": [{"target": {"ref": "CallFlow"}, "component": "CallFlow", "op": "end"}]}]}]},
    {"name": "Answered", "active": false, "children": [
      {"name": "Clock", "components": [{"type": "Text", "text": "00:00"}, {"type": "Timer", "CallAnsweredPanel": {"ref": "Canvas/Answered"}}]},
      {"name": "End", "components": [{"type": "Button", "onClick": [{"target": {"ref": "CallFlow"}, "component": "CallFlow", "op": "end"}]}]}]},
    {"name": "Ended", "active": false, "children": [{"name": "Status", "components": [{"type": "Text"}]}]}]},
  {"name": "Voice", "components": [{"type": "AudioSource", "bus": "speech"}]},
  {"name": "CallFlow", "components": [{"type": "CallFlow", "incoming": {"ref": "Canvas/Incoming"},
    "answered": {"ref": "Canvas/Answered"}, "ended": {"ref": "Canvas/Ended"}, "endedText": {"ref": "Canvas/Ended/Status"},
    "clock": {"ref": "Canvas/Answered/Clock"}, "voice": {"ref": "Voice"}, "endedFor": 0.5}]}]})";

constexpr const char* kMenu = R"({"objects": [
  {"name": "Countdown", "components": [{"type": "Text"}]},
  {"name": "Calls", "components": [{"type": "Text"}]},
  {"name": "Clear", "active": false, "components": [{"type": "Button", "onClick": [{"target": {"ref": "Menu"}, "component": "CallMenu", "op": "clearCalls"}]}]},
  {"name": "Off", "active": false, "components": [{"type": "Button", "onClick": [{"target": {"ref": "Menu"}, "component": "CallMenu", "op": "screenOff"}]}]},
  {"name": "Black", "active": false, "components": [{"type": "Image"}, {"type": "Button"}]},
  {"name": "Menu", "components": [{"type": "CallMenu", "countdown": {"ref": "Countdown"}, "calls": {"ref": "Calls"},
     "clearControl": {"ref": "Clear"}, "screenOffControl": {"ref": "Off"}, "screenOffView": {"ref": "Black"}}]}]})";

// 2026-12-30 14:32:00 UTC
constexpr std::int64_t k1432 = 1798641120;

// A clock the test moves by hand: the time that passes while a page is hidden and no frame runs.
struct HandClock : CallClock {
  double* now;
  explicit HandClock(double* n) : now(n) {}
  double seconds() const override { return *now; }
  std::int64_t epoch() const override { return k1432 + static_cast<std::int64_t>(*now); }
  int utcOffset(std::int64_t) const override { return 3600; }
};

class ScheduleTest : public testing::ProfileDir {
 protected:
  void SetUp() override {
    ProfileDir::SetUp();
    profile("oliver", good("Oliver", 5.0f));
    history = (root / "state" / "calls.json").string();
  }
  void open(const std::string& historySetting = "") {
    RuntimeSettings rs;
    rs.contentDir = root.string();
    world = std::make_unique<fc::testing::World>(nullptr, rs);
    if (!historySetting.empty()) world->rt->catalog().setValue("history", historySetting);
    world->scene("call", kCall).scene("menu", kMenu);
    ASSERT_TRUE(world->start("menu"));
    session().setCallClock(std::make_unique<HandClock>(&wall));
  }
  void seconds(float s) {
    const int n = static_cast<int>(s * 60.0f + 0.5f);
    for (int i = 0; i < n; ++i) {
      wall += 1.0 / 60.0;
      world->rt->step(1.0f / 60.0f);
    }
  }
  std::string text(const std::string& path) { return world->component<Text>(path)->text; }
  bool active(const std::string& path) { return world->find(path) && world->find(path)->activeInHierarchy(); }
  CallSession& session() { return CallSession::in(*world->rt); }
  void callMenu(const char* op, int arg = -1) {
    CallMenu* menu = world->component<CallMenu>("Menu");
    menu->type().op(op)->call(*menu, arg < 0 ? Value{} : Value{arg});
  }
  void put(const std::string& text) {
    fs::create_directories(fs::path(history).parent_path());
    std::ofstream(history, std::ios::binary) << text;
  }
  std::vector<CallRecord> kept() {
    std::string warning;
    auto calls = readHistory(history, warning);
    EXPECT_EQ(warning, "");
    return calls;
  }
  void missACall() {
    callMenu("callNow");
    seconds(5.5f);  // rings out after ringFor (5 s)
    ASSERT_EQ(world->rt->activeSceneName(), "menu");
  }

  double wall = 1000.0;
  std::string history;
  std::unique_ptr<fc::testing::World> world;
};

// The page hidden for 30 s during a 10 s countdown: no frame ran, and the first one after
// (whose step the window clamps to 0.1 s) shows no stale countdown; the call comes in next.
TEST_F(ScheduleTest, ACallThatFellDueWhileNoFramesRanComesInTheFirstFrameAfter) {
  open();
  callMenu("callIn", 10);
  seconds(0.1f);
  EXPECT_EQ(text("Countdown"), "Oliver calls in 00:10");
  wall += 30.0;
  world->rt->step(0.1f);
  EXPECT_EQ(text("Countdown"), "");
  world->rt->step(0.1f);
  EXPECT_EQ(world->rt->activeSceneName(), "call");
  EXPECT_TRUE(session().ringing());
}

TEST_F(ScheduleTest, TheCountdownFollowsTheCallClockNotTheFrames) {
  open();
  callMenu("callIn", 10);
  wall += 6.2;
  world->rt->step(0.1f);
  EXPECT_EQ(text("Countdown"), "Oliver calls in 00:04");
  EXPECT_EQ(world->rt->activeSceneName(), "menu");
}

// A declined call is listed as declined; it used to be listed as answered for as long as the
// run had lasted ("answered · 00:02").
TEST_F(ScheduleTest, ADeclinedCallIsListedAsDeclinedWithItsTimeOfDay) {
  open();
  callMenu("callNow");
  seconds(2.0f);
  ASSERT_TRUE(world->rt->tapObject("Canvas/Incoming/Decline"));
  seconds(1.0f);
  ASSERT_EQ(world->rt->activeSceneName(), "menu");
  ASSERT_EQ(session().calls().size(), 1u);
  EXPECT_EQ(session().calls()[0].outcome, CallOutcome::Declined);
  // k1432 + 1000 s, an hour east: 15:48
  EXPECT_EQ(text("Calls"), "Calls\nOliver \xc2\xb7 15:48 \xc2\xb7 declined");
  EXPECT_EQ(world->count("call declined: Oliver"), 1u);
  EXPECT_FALSE(session().ringing());
}

// The bundled Decline control opens the menu without a word to the call flow: the call that
// rang when its scene went is listed as declined (it used to be left out of the list).
TEST_F(ScheduleTest, ACallWhoseSceneIsLeftWhileRingingIsListedAsDeclined) {
  open();
  callMenu("callNow");
  seconds(1.0f);
  world->rt->loadScene("menu");  // as the bundled Decline does, through the navigation
  seconds(0.5f);
  ASSERT_EQ(world->rt->activeSceneName(), "menu");
  EXPECT_EQ(text("Calls"), "Calls\nOliver \xc2\xb7 15:48 \xc2\xb7 declined");
  EXPECT_FALSE(session().ringing());
  // A call scene loaded over itself still rings: not declined.
  callMenu("callNow");
  seconds(0.5f);
  world->rt->loadScene("call");
  seconds(0.5f);
  EXPECT_TRUE(session().ringing());
  EXPECT_EQ(session().calls().size(), 1u);
}

TEST_F(ScheduleTest, TheScreenOffViewStaysBlackUntilTheCallComesIn) {
  open();
  EXPECT_FALSE(active("Off"));
  callMenu("callIn", 10);
  seconds(0.1f);
  ASSERT_TRUE(active("Off"));
  ASSERT_TRUE(world->rt->tapObject("Off"));
  seconds(0.1f);
  EXPECT_TRUE(active("Black"));
  const std::size_t lines = world->rt->log().entries().size();
  ASSERT_TRUE(world->rt->tapObject("Black"));  // a tap on a sleeping screen shows nothing
  seconds(1.0f);
  EXPECT_TRUE(active("Black"));
  EXPECT_TRUE(session().scheduled());
  EXPECT_EQ(world->rt->log().entries().size(), lines);
  seconds(9.0f);
  EXPECT_EQ(world->rt->activeSceneName(), "call");
  EXPECT_FALSE(session().screenOff());
}

TEST_F(ScheduleTest, TheScreenOffSettingShowsTheViewAtEveryScheduleAndCancelHidesIt) {
  open();
  world->rt->catalog().setValue("screenOff", "on");
  callMenu("callIn", 10);
  seconds(0.1f);
  EXPECT_TRUE(active("Black"));
  callMenu("cancel");
  seconds(0.1f);
  EXPECT_FALSE(active("Black"));
  EXPECT_FALSE(active("Off"));
}

TEST_F(ScheduleTest, CallsAreKeptInTheFileAndReadAtTheNextLaunch) {
  open(history);
  missACall();
  callMenu("callNow");
  seconds(1.0f);
  ASSERT_TRUE(world->rt->tapObject("Canvas/Incoming/Accept"));
  seconds(4.5f);
  ASSERT_TRUE(world->rt->tapObject("Canvas/Answered/End"));
  seconds(1.0f);
  const std::string list = text("Calls");
  EXPECT_EQ(list, "Calls\nOliver \xc2\xb7 15:48 \xc2\xb7 answered \xc2\xb7 00:05\nOliver \xc2\xb7 15:48 \xc2\xb7 missed");
  ASSERT_EQ(kept().size(), 2u);
  open(history);  // the next launch
  seconds(0.1f);
  EXPECT_EQ(text("Calls"), list);
  EXPECT_TRUE(active("Clear"));
  EXPECT_EQ(world->warnings(), std::vector<std::string>{});
}

TEST_F(ScheduleTest, ClearEmptiesTheListAndTheFile) {
  open(history);
  missACall();
  seconds(0.1f);
  ASSERT_TRUE(active("Clear"));
  ASSERT_TRUE(world->rt->tapObject("Clear"));
  seconds(0.1f);
  EXPECT_EQ(text("Calls"), "");
  EXPECT_FALSE(active("Clear"));
  EXPECT_EQ(kept().size(), 0u);
  EXPECT_TRUE(fs::exists(history));
}

// 50 kept calls stay; the 51st pushes out the oldest, in the list and in the file.
TEST_F(ScheduleTest, TheListKeepsTheNewestFiftyCalls) {
  std::string text50 = R"({"version": 1, "calls": [)";
  for (int i = 0; i < 50; ++i)
    text50 += (i ? "," : "") + std::string(R"({"name": "C)") + std::to_string(i) + R"(", "at": 0, "outcome": "missed"})";
  put(text50 + "]}");
  open(history);
  seconds(0.1f);
  EXPECT_EQ(session().calls().size(), 50u);
  EXPECT_TRUE(text("Calls").ends_with("\nC0 \xc2\xb7 00:00 \xc2\xb7 missed"));
  missACall();
  seconds(0.1f);
  const std::vector<CallRecord> calls = kept();
  ASSERT_EQ(calls.size(), 50u);
  EXPECT_EQ(calls.front().name, "C1");
  EXPECT_EQ(calls.back().name, "Oliver");
  EXPECT_TRUE(text("Calls").starts_with("Calls\nOliver \xc2\xb7 15:48 \xc2\xb7 missed\nC49 "));
  EXPECT_TRUE(text("Calls").ends_with("\nC1 \xc2\xb7 00:00 \xc2\xb7 missed"));
}

TEST_F(ScheduleTest, ACorruptFileIsIgnoredWithOneWarningAndTheListStartsAfresh) {
  put(R"({"version": 1, "calls": [{"name": "Emma", "at": 0, "outcome": "lost"}]})");
  open(history);
  missACall();
  missACall();
  EXPECT_EQ(world->warnings(), std::vector<std::string>{history + ": line 1, column 63: calls[0]: outcome must be "
                                                        "\"answered\", \"missed\" or \"declined\"; the call list starts afresh"});
  ASSERT_EQ(kept().size(), 2u);
}

// A file that cannot be written: the list stays in memory, said once.
TEST_F(ScheduleTest, AListThatCannotBeKeptIsSaidOnceAndTheRunGoesOn) {
  fs::create_directories(history + ".tmp");
  open(history);
  missACall();
  missACall();
  EXPECT_EQ(world->warnings(), std::vector<std::string>{"the call list is not kept: " + history + ".tmp: cannot be written"});
  EXPECT_EQ(session().calls().size(), 2u);
}

// Deterministic runs never read the real time of day; the others count on the machine's clocks.
TEST_F(ScheduleTest, AHeadlessRunsCallClockIsTheRunsOwnAndAWindowsTheMachines) {
  for (const bool headless : {true, false}) {
    RuntimeSettings rs;
    rs.contentDir = root.string();
    rs.headless = headless;
    world = std::make_unique<fc::testing::World>(nullptr, rs);
    world->scene("call", kCall).scene("menu", kMenu);
    ASSERT_TRUE(world->start("menu"));
    world->frames(90);  // 1.5 s
    CallClock& clock = session().callClock();
    if (headless) {
      EXPECT_DOUBLE_EQ(clock.seconds(), world->rt->clock().time);
      EXPECT_EQ(clock.epoch(), 1);
      EXPECT_EQ(clock.utcOffset(clock.epoch()), 0);
    } else {
      EXPECT_NEAR(static_cast<double>(clock.epoch()), static_cast<double>(std::time(nullptr)), 5.0);
      const double a = clock.seconds();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_GE(clock.seconds() - a, 0.019);  // runs on its own, frames or none
    }
  }
}

// Headless runs keep nothing unless asked.
TEST_F(ScheduleTest, AHeadlessRunKeepsNoListByDefault) {
  open();
  missACall();
  EXPECT_EQ(session().historyFile(), "");
  EXPECT_EQ(session().historySaves(), 0u);
}

}  // namespace
}  // namespace fc::caller
