/*
 * Checks a call clock in two parts. The first passes seconds straight to the formatter and
 * compares the text, with many cases close to a rounding step. The second puts the clock in a
 * scene with a panel, steps frames of a chosen length and compares the count, the label and the
 * log. The panel's own flag decides whether a frame counts, and the label starts as dashes so that
 * an untouched one differs from a clock at zero.
 */
#include "call/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/clock_text.h"
#include "engine/ui/components.h"
#include "support/world.h"

namespace fc {
namespace {

// The formatter returns a length, and the string takes exactly that many characters, so this
// helper does not rely on a terminator.
std::string clockText(float seconds) {
  char buf[48];
  return std::string(buf, formatCallClock(seconds, buf));
}

struct ClockCase {
  float seconds;
  const char* text;
};

class CallClockText : public ::testing::TestWithParam<ClockCase> {};

// Rounding before the split lets the seconds carry: 59.5 becomes 60 and then 01:00, where
// splitting first could give 00:60. No hours are split off, so 3600 reads 60:00, and a negative
// time has one sign in front.
TEST_P(CallClockText, RoundsTheWholeSecondsFirstAndThenSplitsThem) {
  EXPECT_EQ(clockText(GetParam().seconds), GetParam().text) << GetParam().seconds;
}

INSTANTIATE_TEST_SUITE_P(
    Times, CallClockText,
    ::testing::Values(ClockCase{0.0f, "00:00"}, ClockCase{0.02f, "00:00"}, ClockCase{0.49f, "00:00"},
                      ClockCase{0.5f, "00:01"},
                      // seven digits first: 0.4999999702 is 0.5000000, which then goes up
                      ClockCase{std::nextafter(0.5f, 0.0f), "00:01"}, ClockCase{0.0999999f, "00:00"},
                      ClockCase{59.4f, "00:59"}, ClockCase{59.5f, "01:00"},
                      ClockCase{std::nextafter(59.5f, 0.0f), "01:00"}, ClockCase{59.7f, "01:00"},
                      ClockCase{60.0f, "01:00"}, ClockCase{60.2f, "01:00"}, ClockCase{187.0f, "03:07"},
                      ClockCase{3599.4f, "59:59"}, ClockCase{3599.5f, "60:00"}, ClockCase{3600.0f, "60:00"},
                      ClockCase{6000.0f, "100:00"},
                      // 12345685 has eight digits: the eighth, a 5, raises the seventh
                      ClockCase{12345685.0f, "205761:30"}, ClockCase{1e10f, "166666666:40"},
                      ClockCase{-61.0f, "-01:01"},
                      // seven digits of 59.49999618 are 59.50000, which then goes up; one
                      // float lower, 59.49999237, stays at 59
                      ClockCase{59.4999962f, "01:00"}, ClockCase{59.4999924f, "00:59"},
                      ClockCase{0.1f, "00:00"}, ClockCase{-0.5f, "-00:01"},
                      // exact halves with seven digits before the point: the half goes up
                      ClockCase{1234566.5f, "20576:07"}, ClockCase{8388607.5f, "139810:08"},
                      // eight digits: 16777215 is 1677721|5, raised to 16777220
                      ClockCase{16777215.0f, "279620:20"}, ClockCase{16777216.0f, "279620:20"},
                      ClockCase{16777218.0f, "279620:20"}, ClockCase{16777226.0f, "279620:30"}));

// A clock over a panel; the panel starts as the test says.
class TimerTest : public ::testing::Test {
 protected:
  // No frame runs here, so a test's first `frames()` call is also the clock's first chance to
  // count. The last two flags leave out the label or make the panel reference null.
  void load(bool panelOn, float start = 0.0f, bool withText = true, bool withPanel = true) {
    w.scene("call", std::string(R"({"objects": [
      {"name": "Answered", "active": )") + (panelOn ? "true" : "false") + R"(},
      {"name": "Clock", "components": [)" + (withText ? R"({"type": "Text", "text": "--:--"}, )" : "") +
                        R"({"type": "Timer", "timer": )" + std::to_string(start) +
                        R"(, "CallAnsweredPanel": )" + (withPanel ? R"({"ref": "Answered"})" : "null") +
                        "}]}]}");
    ASSERT_TRUE(w.start("call"));
  }
  Timer& timer() { return *w.component<Timer>("Clock"); }
  std::string shown() { return w.component<Text>("Clock")->text; }
  void panel(bool on) { w.find("Answered")->setActive(on); }
  testing::World w;
};

TEST_F(TimerTest, CountsWhileThePanelsOwnFlagIsOnUnderAParentThatIsOff) {
  // The panel's own flag is what counts, not whether it is active in its hierarchy.
  w.scene("call", R"({"objects": [
    {"name": "Screen", "active": false, "children": [{"name": "Answered", "active": true}]},
    {"name": "Clock", "components": [{"type": "Text", "text": "--:--"},
      {"type": "Timer", "CallAnsweredPanel": {"ref": "Screen/Answered"}}]}]})");
  ASSERT_TRUE(w.start("call"));
  ASSERT_FALSE(w.find("Screen/Answered")->activeInHierarchy());
  w.frames(4, 0.5f);
  EXPECT_EQ(timer().timer, 2.0f);
  EXPECT_EQ(shown(), "00:02");
  EXPECT_EQ(w.infos().size(), 4u);
}

TEST_F(TimerTest, PanelOffFromTheStartShowsAndLogsNothing) {
  load(false, 5.0f);
  w.frames(10, 0.1f);
  EXPECT_EQ(timer().timer, 5.0f);
  EXPECT_EQ(shown(), "--:--");
  // The whole log is checked, not just the info lines, so a warning or an error from an idle clock
  // would fail too.
  EXPECT_TRUE(w.rt->log().entries().empty());
}

TEST_F(TimerTest, CountingWritesOneLogLinePerFrameEqualToTheText) {
  load(true);
  w.frames(1, 0.02f);
  EXPECT_EQ(shown(), "00:00");
  EXPECT_EQ(w.infos(), std::vector<std::string>{"00:00"});
  w.clearLog();
  for (int frame = 0; frame < 40; ++frame) {
    w.frames(1, 0.25f);
    ASSERT_EQ(w.infos(), std::vector<std::string>{shown()}) << "frame " << frame;
    // Cleared after each frame, so the next comparison sees one frame's output and a second line
    // would fail it.
    w.clearLog();
  }
  EXPECT_EQ(timer().timer, 0.02f + 40 * 0.25f);
  EXPECT_EQ(shown(), "00:10");
}

TEST_F(TimerTest, SwitchingThePanelOffHoldsTheClockAndOnResumesIt) {
  load(true, 12.0f);
  w.frames(1, 0.3f);
  panel(false);
  w.frames(20, 0.5f);
  EXPECT_EQ(timer().timer, 12.3f);
  EXPECT_EQ(shown(), "00:12");
  panel(true);
  w.frames(1, 0.25f);
  EXPECT_EQ(timer().timer, 12.3f + 0.25f);
  // 12.3 + 0.25 is 12.55, which rounds up to 13. The 10 s that passed with the panel off are not
  // part of it.
  EXPECT_EQ(shown(), "00:13");
}

TEST_F(TimerTest, ClockObjectWithoutTextStillCountsAndLogsThenReportsIt) {
  load(true, 0.0f, false);
  w.frames(3, 0.5f);
  EXPECT_EQ(timer().timer, 1.5f);
  // Halves go up, so 0.5 s already reads 00:01, 1 s reads the same and 1.5 s reads 00:02. The
  // lines are logged even though there is no label to write to.
  EXPECT_EQ(w.infos(), (std::vector<std::string>{"00:01", "00:01", "00:02"}));
  EXPECT_EQ(w.errors().size(), 3u);
}

TEST_F(TimerTest, MissingPanelCountsNothingAndReportsEveryFrame) {
  load(true, 0.0f, true, false);
  // Two seconds pass, yet the count stays at 0 and the label keeps its dashes: a null panel is
  // treated as no permission to count.
  w.frames(4, 0.5f);
  EXPECT_EQ(timer().timer, 0.0f);
  EXPECT_EQ(shown(), "--:--");
  ASSERT_EQ(w.errors().size(), 4u);
  EXPECT_NE(w.errors()[0].find("'CallAnsweredPanel'"), std::string::npos) << w.errors()[0];
}

}  // namespace
}  // namespace fc
