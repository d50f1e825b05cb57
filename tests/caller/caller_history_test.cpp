/*
 * These tests pin down the call list from both ends: how one call reads as text, and how the whole
 * list is stored. The first two compare callLine and CallSession::clockText with fixed tables, so
 * the list and the clock keep rounding alike. The HistoryFile tests then send records through
 * writeHistory and readHistory on a path in a temporary folder, or place raw text there to see
 * what the reader makes of it. The last one checks historyPath, which depends on environment
 * variables, so it changes them for the whole process and puts them back before it ends.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "caller/history.h"
#include "caller/session.h"
#include "support/temp_folder.h"

namespace fc::caller {
namespace {

namespace fs = std::filesystem;

// 2026-12-30 14:32:00 UTC
constexpr std::int64_t k1432 = 1798641120;

// Only the call's length is rounded. The time of day is cut to the minute, so 59 seconds past
// 14:32 still reads 14:32. Missed and declined calls end at the outcome and show no length.
TEST(CallLine, GivesNameTimeOfDayOutcomeAndTheLengthAsTheCallClockRoundsIt) {
  struct Case {
    // Filled in the order name, at, utcOffset, seconds, outcome. The offset is in seconds and is
    // added to the UTC time: Jo's call is at 00:10 UTC, and with -3600 it reads 23:10 of the day
    // before.
    CallRecord r;
    const char* line;
  } cases[] = {
      {{"Emma", k1432, 0, 65.0, CallOutcome::Answered}, "Emma \xc2\xb7 14:32 \xc2\xb7 answered \xc2\xb7 01:05"},
      // halves up, as the call clock: the list used to round down (00:04)
      {{"Emma", k1432, 0, 4.5, CallOutcome::Answered}, "Emma \xc2\xb7 14:32 \xc2\xb7 answered \xc2\xb7 00:05"},
      {{"Emma", k1432, 0, 4.49, CallOutcome::Answered}, "Emma \xc2\xb7 14:32 \xc2\xb7 answered \xc2\xb7 00:04"},
      {{"Emma", k1432, 0, 59.5, CallOutcome::Answered}, "Emma \xc2\xb7 14:32 \xc2\xb7 answered \xc2\xb7 01:00"},
      {{"Emma", k1432 + 59, 0, 0.0, CallOutcome::Missed}, "Emma \xc2\xb7 14:32 \xc2\xb7 missed"},
      {{"Emma", k1432, 0, 0.0, CallOutcome::Declined}, "Emma \xc2\xb7 14:32 \xc2\xb7 declined"},
      // the local time it came in: an hour east, and across midnight to the west
      {{"Emma", k1432, 3600, 0.0, CallOutcome::Missed}, "Emma \xc2\xb7 15:32 \xc2\xb7 missed"},
      {{"Jo", k1432 - 14 * 3600 - 22 * 60, -3600, 0.0, CallOutcome::Missed}, "Jo \xc2\xb7 23:10 \xc2\xb7 missed"},
  };
  for (const Case& c : cases) EXPECT_EQ(callLine(c.r), c.line);
}

// Minutes never turn into hours: 3599.5 rounds to 3600 and reads 60:00, and 6000 needs three
// digits for its minutes. A negative length reads as zero.
TEST(CallLogClock, ReadsAsTheCallListAndTheCallScreenRoundIt) {
  // "call ended: NAME MM:SS" and the countdown: halves up, as the list and the call clock
  // (the log used to round down: 4.5 s read 00:04 there and 00:05 in the list).
  const struct {
    // The halves in this table are exact in binary, so they test the rounding rule itself and not
    // an error in the literal.
    double seconds;
    const char* text;
  } cases[] = {{0.0, "00:00"},    {0.49, "00:00"},  {0.5, "00:01"},     {4.49, "00:04"},   {4.5, "00:05"},
               {59.49, "00:59"},  {59.5, "01:00"},  {65.0, "01:05"},    {3599.5, "60:00"}, {6000.0, "100:00"},
               {-3.0, "00:00"}};
  for (const auto& c : cases) EXPECT_EQ(CallSession::clockText(c.seconds), c.text) << c.seconds;
}

// googletest builds a new fixture for each test, so each one starts with its own folder and no
// call list in it.
class HistoryFile : public ::testing::Test {
 protected:
  // Goes round writeHistory, so a test can place text that the writer would not produce.
  void put(const std::string& text) { dir.write(file, text); }
  std::string contents() const { return dir.read(file); }
  const fc::testing::TempFolder dir{"fc-history"};
  // Initialised from dir, so it must stay declared below it: members are built in order of
  // declaration.
  const std::string file = (dir / "state" / "calls.json").string();
};

TEST_F(HistoryFile, AListWrittenIsReadBackWholeAndNoTemporaryFileStays) {
  // One record for each outcome, offsets on both sides of UTC and a name outside ASCII, so that a
  // field dropped or mangled on the way shows up.
  const std::vector<CallRecord> calls{{"Emma", k1432, 3600, 65.25, CallOutcome::Answered},
                                      {"Leo \xc3\xa9", k1432 + 60, -18000, 0.0, CallOutcome::Declined},
                                      {"Emma", k1432 + 120, 0, 0.0, CallOutcome::Missed}};
  std::string error, warning;
  ASSERT_TRUE(writeHistory(file, calls, error)) << error;  // its folder made
  const std::vector<CallRecord> back = readHistory(file, warning);
  EXPECT_EQ(warning, "");
  // Stops the test here if the size is wrong, because the lines below index into the list.
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].name, "Emma");
  EXPECT_EQ(back[0].at, k1432);
  EXPECT_EQ(back[0].utcOffset, 3600);
  // Exact comparison works because 65.25 has an exact binary form; a length such as 65.1 would
  // also depend on how many digits are written.
  EXPECT_EQ(back[0].seconds, 65.25);
  EXPECT_EQ(back[1].name, "Leo \xc3\xa9");
  EXPECT_EQ(back[1].utcOffset, -18000);
  EXPECT_EQ(back[1].outcome, CallOutcome::Declined);
  EXPECT_EQ(back[2].outcome, CallOutcome::Missed);
  // The writer goes through this second name, so a leftover would mean the last step of the write
  // did not happen.
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(HistoryFile, AMissingFileIsAnEmptyListWithoutAWarning) {
  // Filled beforehand to show that the reader clears the warning itself; a caller may pass the
  // same string again.
  std::string warning = "stale";
  EXPECT_TRUE(readHistory(file, warning).empty());
  EXPECT_EQ(warning, "");
}

// A file of 51 entries (another app's, or a hand-edited one) gives the newest 50.
TEST_F(HistoryFile, ReadingKeepsTheNewestFiftyOfALongerFile) {
  // Both sides of the limit: 50 entries come back untouched, 51 lose one.
  for (const std::size_t n : {50u, 51u}) {
    std::string text = R"({"version": 1, "calls": [)";
    // Each entry has the same "at", so age is told by position alone: the last in the file is the
    // newest. "utcOffset" and "seconds" are left out and still cause no warning.
    for (std::size_t i = 0; i < n; ++i)
      text += (i ? "," : "") + std::string(R"({"name": "C)") + std::to_string(i) + R"(", "at": 0, "outcome": "missed"})";
    put(text + "]}");
    std::string warning;
    const std::vector<CallRecord> calls = readHistory(file, warning);
    EXPECT_EQ(warning, "");
    ASSERT_EQ(calls.size(), 50u) << n;
    // With 51 entries, C0 is dropped from the front and C1 to C50 remain, in file order.
    EXPECT_EQ(calls.front().name, n == 50 ? "C0" : "C1");
    EXPECT_EQ(calls.back().name, n == 50 ? "C49" : "C50");
  }
}

// Lines and columns count from 1 and point at the offending value: in the version 2 text the
// number stands at column 13. One bad entry discards the whole list, as where calls[1] is wrong
// although calls[0] is good.
TEST_F(HistoryFile, ACorruptOrNewerFileIsAnEmptyListWithOneWarningNamingTheFileAndThePlace) {
  const std::string afresh = "; the call list starts afresh";
  struct Case {
    const char* text;
    // What follows the file's path in the warning. For the texts the parser itself rejects it
    // stops after the place, so the test does not depend on the parser's wording.
    std::string warning;
  } cases[] = {
      {R"({"version": 1, "calls": [)", ": line 1, column 26: "},  // cut short (the parser's words follow)
      {"", ": line 1, column 1: "},
      {R"({"version": 2, "calls": []})", ": line 1, column 13: version 2 is newer than this app reads (1)" + afresh},
      {R"([1, 2])", ": line 1, column 1: not a call list (no \"version\" number)" + afresh},
      {R"({"version": 1, "calls": {}})", ": line 1, column 25: \"calls\" must be an array" + afresh},
      {"{\"version\": 1, \"calls\": [\n  {\"name\": \"Emma\", \"at\": 0, \"outcome\": \"missed\"},\n"
       "  {\"name\": \"Emma\", \"at\": 0, \"outcome\": \"lost\"}]}",
       ": line 3, column 40: calls[1]: outcome must be \"answered\", \"missed\" or \"declined\"" + afresh},
      {R"({"version": 1, "calls": [{"name": "Emma", "at": 1.5, "outcome": "missed"}]})",
       ": line 1, column 49: calls[0]: at must be a whole number of seconds since 1970" + afresh},
      {R"({"version": 1, "calls": [{"name": 7, "at": 0, "outcome": "missed"}]})",
       ": line 1, column 35: calls[0]: name must be a string" + afresh},
      {R"({"version": 1, "calls": [{"name": "E", "at": 0, "outcome": "answered", "seconds": -1}]})",
       ": line 1, column 83: calls[0]: seconds must be a number, at least 0" + afresh},
      {R"({"version": 1, "calls": ["Emma"]})", ": line 1, column 26: calls[0]: an entry must be an object, not a string" + afresh},
  };
  for (const Case& c : cases) {
    put(c.text);
    std::string warning;
    EXPECT_TRUE(readHistory(file, warning).empty()) << c.text;
    // Compares only as much as the case spells out. If the warning is shorter, substr returns what
    // there is and the comparison fails without throwing.
    EXPECT_EQ(warning.substr(0, file.size() + c.warning.size()), file + c.warning) << c.text;
    // Needed for the two cases that stop at the place; the others already include this ending.
    EXPECT_TRUE(warning.ends_with(afresh)) << warning;
  }
}

TEST_F(HistoryFile, AFailedWriteLeavesTheOldListWhole) {
  std::string error, warning;
  ASSERT_TRUE(writeHistory(file, {{"Emma", k1432, 0, 3.0, CallOutcome::Answered}}, error));
  // Kept as raw text, so the check below covers the file's very bytes and not just what the reader
  // gets from them.
  const std::string before = contents();
  // The temporary file's place is taken by a folder: nothing can be written there.
  fs::create_directories(file + ".tmp/x");
  // The write has to fail at the temporary file, before the real one is touched. Writing straight
  // to the real path would succeed here and lose Emma's call.
  EXPECT_FALSE(writeHistory(file, {{"Leo", k1432, 0, 0.0, CallOutcome::Missed}}, error));
  EXPECT_EQ(error, file + ".tmp: cannot be written");
  EXPECT_EQ(contents(), before);
  ASSERT_EQ(readHistory(file, warning).size(), 1u);
}

// "default" names the file in the state folder even for a headless run, and a path given as the
// setting is used as it stands, whatever the state folder is.
TEST(HistoryPath, FollowsTheSettingTheRunsKindAndTheStateFolder) {
  const char* oldState = std::getenv("XDG_STATE_HOME");
  // Copied at once, since a later setenv may invalidate the pointer from getenv. After this
  // oldState only tells whether the variable was set.
  const std::string keptState = oldState ? oldState : "";
  const char* oldHome = std::getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  ::setenv("HOME", "/home/u", 1);
  struct Case {
    const char* state;  // nullptr: unset
    const char* setting;
    bool headless;
    const char* path;
  } cases[] = {
      {"/st", "", false, "/st/fakecall/calls.json"},
      {"/st", "default", false, "/st/fakecall/calls.json"},
      {"/st", "", true, ""},                          // headless runs keep nothing unless asked
      {"/st", "default", true, "/st/fakecall/calls.json"},
      {"/st", "off", false, ""},
      {"/st", "/tmp/mine.json", true, "/tmp/mine.json"},
      {nullptr, "", false, "/home/u/.local/state/fakecall/calls.json"},
      {"relative/st", "", false, "/home/u/.local/state/fakecall/calls.json"},  // not absolute: not a state folder
  };
  for (const Case& c : cases) {
    if (c.state) ::setenv("XDG_STATE_HOME", c.state, 1); else ::unsetenv("XDG_STATE_HOME");
    // An EXPECT and not an ASSERT: a failing case must not leave the test before the environment
    // is restored below.
    EXPECT_EQ(historyPath(c.setting, c.headless), c.path) << (c.state ? c.state : "(unset)") << " " << c.setting;
  }
  // A variable that was unset is unset again, as set-but-empty is a different state for other code
  // in the process.
  if (oldState) ::setenv("XDG_STATE_HOME", keptState.c_str(), 1); else ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", keptHome.c_str(), 1);
}

}  // namespace
}  // namespace fc::caller
