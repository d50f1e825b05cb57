// The exit codes of the real binary tell the truth: a caller asked for that cannot load
// stops the run before it starts; content that had load errors ends a run with 1 after it
// ran what could run; `check` fails for every part of the content a run would fail on; a bad
// option value is a usage error (2); --quiet hides information, never warnings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_checks.h"
#include "fakecall_process.h"

namespace fc {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace fc::testing;

// A content copy with a profile `bad` of three errors beside the bundled two.
fs::path contentWithABrokenProfile(const TempFolder& dir) {
  const fs::path content = copyBundledContent(dir / "content");
  // Three faults in one file: an empty name, a photo that does not exist and an empty message
  // list. Tests below count on this number and on the wording, so a change here has to be carried
  // into them.
  dir.write(content / "callers" / "bad" / "caller.json", R"({"name": "", "photo": "nope.png", "messages": []})");
  return content;
}

// One value for `--caller` with the pieces of text that standard error must contain. The pieces
// are split where the temporary folder's path would stand, because that path is unknown when the
// table is built.
struct CallerCase {
  const char* name;
  const char* value;  // "BAD" is the broken profile's folder
  std::vector<const char*> errors;
};
// gtest finds this overload by the argument's type and uses it to print the parameter; otherwise
// it would fall back to dumping the struct's bytes.
void PrintTo(const CallerCase& c, std::ostream* os) { *os << c.name; }


class CallerOptionTest : public ::testing::TestWithParam<CallerCase> {};

TEST_P(CallerOptionTest, ACallerThatCannotLoadStopsTheRunBeforeAnyFrameWithOne) {
  const TempFolder dir{"fc-exit-codes"};
  const fs::path content = contentWithABrokenProfile(dir);
  // The table cannot hold the broken folder's path, since the folder is made inside the test, so
  // `BAD` is replaced here. Wrapping the literal in `std::string` compares the characters and not
  // the pointers.
  const std::string value =
      GetParam().value == std::string("BAD") ? (content / "callers" / "bad").string() : GetParam().value;
  const Ended e = runFakecall({"run", "--headless", "--frames", "30", "--content", content.string(), "--caller", value,
                               "--log-jsonl", (dir / "log.jsonl").string()},
                              dir.path());
  // Exit code 1, not 2: the option is well formed, but what it names cannot be loaded.
  EXPECT_EQ(e.exitCode, 1) << e.err;
  for (const char* text : GetParam().errors) EXPECT_THAT(e.err, HasSubstr(text));
  // No frame ran, so no caller was shown or played.
  const std::string log = readFile(dir / "log.jsonl");
  // The comma after the 1 keeps frames such as 10 or 11 from matching. A log that was never
  // created reads as empty and passes as well.
  EXPECT_THAT(log, Not(HasSubstr("\"frame\":1,")));
  // The terminal log pads the frame number to six columns, so frame 1 appears as five spaces and
  // the digit.
  EXPECT_THAT(e.err, Not(HasSubstr("[     1 ")));
}

// `emmma` is close enough to a known id to earn a suggestion. For `nobody` the newline straight
// after `caller.json` proves that none is offered. The last two rows reach the same broken
// profile, once by its id and once by its folder.
INSTANTIATE_TEST_SUITE_P(
    Values, CallerOptionTest,
    ::testing::Values(
        CallerCase{"Misspelt", "emmma",
                   {"error: --caller 'emmma': no caller profile of that id in ", "/callers and no folder with a "
                                                                                 "caller.json (did you mean 'emma'?)"}},
        CallerCase{"Missing", "nobody",
                   {"error: --caller 'nobody': no caller profile of that id in ",
                    "/callers and no folder with a caller.json\n"}},
        CallerCase{"BrokenById", "bad",
                   {"callers/bad/caller.json: name: is empty", "callers/bad/caller.json: photo: file 'nope.png' not found",
                    "error: --caller 'bad': the profile in ", "callers/bad has 3 errors; nothing was played"}},
        CallerCase{"BrokenFolder", "BAD", {"callers/bad/caller.json: name: is empty", "has 3 errors; nothing was played"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CallerOption, ACallerThatLoadsIsPlayedAndTheRunSucceeds) {
  const TempFolder dir{"fc-exit-codes"};
  const Ended e = runFakecall({"run", "--headless", "--frames", "30", "--quiet", "--caller", "leo"}, dir.path());
  EXPECT_EQ(e.exitCode, 0) << e.err;
  // `--quiet` still lets warnings through, so an empty standard error means that there were none.
  EXPECT_EQ(e.err, "");
}

// Unlike a broken profile asked for with `--caller`, one that is merely part of the content does
// not stop the run. All 30 frames are played and only the exit code tells of the errors. The count
// is 4, not 3, because the notice that caller `bad` is left out is an entry of its own.
TEST(ContentLoadErrors, ARunWhoseContentLeftAProfileOutRunsToItsEndAndIsOne) {
  const TempFolder dir{"fc-exit-codes"};
  const fs::path content = contentWithABrokenProfile(dir);
  const Ended e = runFakecall({"run", "--headless", "--frames", "30", "--quiet", "--content", content.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1) << e.err;
  // The last line, at the last frame, names every error.
  EXPECT_THAT(e.err, EndsWith("[    30     0.500] error: 4 content load errors; the run went on without what they "
                              "name: " + (content / "callers/bad/caller.json").string() + ": name: is empty; " +
                              (content / "callers/bad/caller.json").string() + ": photo: file 'nope.png' not found; " +
                              (content / "callers/bad/caller.json").string() +
                              ": messages: is empty: give at least one {\"ask\", \"answer\"}; caller 'bad' is left out\n"));
}

// The counterpart to the test above: with the content unbroken, the same kind of run must end with
// 0 and print nothing.
TEST(ContentLoadErrors, TheBundledContentHasNone) {
  const TempFolder dir{"fc-exit-codes"};
  const Ended e = runFakecall({"run", "--headless", "--frames", "120", "--quiet"}, dir.path());
  EXPECT_EQ(e.exitCode, 0) << e.err;
  EXPECT_EQ(e.err, "");
}

// Calls the formatter directly to pin its limits: one error takes the singular wording, four are
// all named, and a fifth is no longer named but counted as `and 1 more`.
TEST(ContentLoadErrors, TheLastLineNamesUpToFourAndCountsTheRest) {
  EXPECT_EQ(contentErrorsLine({"a"}), "1 content load error; the run went on without what it names: a");
  EXPECT_EQ(contentErrorsLine({"a", "b", "c", "d"}),
            "4 content load errors; the run went on without what they name: a; b; c; d");
  EXPECT_EQ(contentErrorsLine({"a", "b", "c", "d", "e"}),
            "5 content load errors; the run went on without what they name: a; b; c; d; and 1 more (see the log above)");
}

// ---- check

TEST(CheckExitCode, OneBrokenProfileAmongGoodOnesFailsTheCheck) {
  // The good profiles beside the broken one must not mask it, and the message has to give the full
  // path of the file at fault.
  const TempFolder dir{"fc-exit-codes"};
  const fs::path content = contentWithABrokenProfile(dir);
  const Ended e = runFakecall({"check", content.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1) << e.out << e.err;
  EXPECT_THAT(e.err, HasSubstr("error: " + (content / "callers/bad/caller.json").string() + ": name: is empty\n"));
}

// `check` also accepts the folder of a single profile. The good one must give exactly one summary
// line and nothing on standard error.
TEST(CheckExitCode, AProfileFolderIsCheckedAsThatOneProfile) {
  const TempFolder dir{"fc-exit-codes"};
  const fs::path content = contentWithABrokenProfile(dir);
  const Ended good = runFakecall({"check", (content / "callers/emma").string()}, dir.path());
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(good.out, (content / "callers/emma").string() + ": 1 caller profile, no errors\n");
  EXPECT_EQ(good.err, "");
  const Ended bad = runFakecall({"check", (content / "callers/bad").string()}, dir.path());
  EXPECT_EQ(bad.exitCode, 1) << bad.out;
  EXPECT_THAT(bad.err, HasSubstr("error: " + (content / "callers/bad/caller.json").string() + ": name: is empty\n"));
  // The broken folder holds only `caller.json`. A mention of `settings.json` would mean that it
  // was checked as a whole content folder.
  EXPECT_THAT(bad.err, Not(HasSubstr("settings.json")));
}

// With no folder given, the bundled content is checked. The match starts at the colon because the
// path before it depends on the machine; the scene count has to follow the bundled content.
TEST(CheckExitCode, TheBundledContentPasses) {
  const TempFolder dir{"fc-exit-codes"};
  const Ended e = runFakecall({"check"}, dir.path());
  EXPECT_EQ(e.exitCode, 0) << e.err;
  EXPECT_THAT(e.out, HasSubstr(": 2 scenes, no errors\n"));
  EXPECT_EQ(e.err, "");
}

TEST(CheckExitCode, AnAdProfileThatStopsEveryRunFailsTheCheckWithTheRunsError) {
  const TempFolder dir{"fc-exit-codes"};
  const fs::path content = copyBundledContent(dir / "content");
  // A fill rate of 1.5 lies outside the range 0 to 1, which makes the whole ad profile invalid.
  dir.write(content / "ads" / "default.json", R"({"units": {"*": {"fillRate": 1.5}}})");
  // The same text is expected from both commands; only the prefix differs, `error: ` from `check`
  // and `error: --ads: ` from `run`. A changed message therefore has to change for both.
  const std::string error =
      (content / "ads/default.json").string() + ": units.*.fillRate: must be between 0 and 1, got 1.5";
  const Ended check = runFakecall({"check", content.string()}, dir.path());
  EXPECT_EQ(check.exitCode, 1) << check.out;
  EXPECT_THAT(check.err, HasSubstr("error: " + error + "\n"));
  EXPECT_THAT(check.err, HasSubstr(content.string() + ": 1 error\n"));
  const Ended run = runFakecall({"run", "--headless", "--frames", "5", "--content", content.string()}, dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("error: --ads: " + error + "\n"));
}

TEST(CheckExitCode, AnAdProfileTheSettingsNameThatIsNotThereFailsTheCheck) {
  const TempFolder dir{"fc-exit-codes"};
  const fs::path content = copyBundledContent(dir / "content");
  // Only the ad file is removed. The settings in the copy stay as they were and still name it.
  fs::remove(content / "ads" / "default.json");
  const Ended check = runFakecall({"check", content.string()}, dir.path());
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_THAT(check.err, HasSubstr("error: " + (content / "ads/default.json").string() + ": cannot open the ad profile\n"));
}

// ---- usage errors and what reaches the terminal

TEST(UsageExitCode, ABadCameraValueIsAUsageErrorNamingTheOptionAndTheValue) {
  const TempFolder dir{"fc-exit-codes"};
  const Ended e = runFakecall({"run", "--headless", "--frames", "5", "--camera", "back:1x1:rot=7"}, dir.path());
  EXPECT_EQ(e.exitCode, 2);
  // The comparison is for equality, so nothing else may be printed before or after the usage
  // error, not even a log line.
  EXPECT_EQ(e.err,
            "fakecall run: --camera: camera setting: bad option 'rot=7' in camera 'back:1x1:rot=7': the rotation must "
            "be 0, 90, 180 or 270\nRun with --help for more information.\n");
}

TEST(QuietRuns, WarningsStayOnTheTerminalAndInformationGoes) {
  const TempFolder dir{"fc-exit-codes"};
  // Permission is granted by the option, so no dialog is waiting at 0.2 s and the scripted `deny`
  // draws a warning. The log line at 0.1 s supplies the information that `--quiet` must hide, and
  // the quit at 0.5 s ends the run.
  dir.write("run.script", "at 0.1 log \"an information line\"\nat 0.2 permission deny\nat 0.5 quit\n");
  const Ended e = runFakecall({"run", "--headless", "--quiet", "--permission", "grant", "--script",
                               (dir / "run.script").string()},
                              dir.path());
  // An ignored permission answer is only a warning and must not change the exit code.
  EXPECT_EQ(e.exitCode, 0) << e.err;
  EXPECT_THAT(e.err, HasSubstr("] warning: permission answer: no permission dialog is open; the answer is ignored\n"));
  EXPECT_THAT(e.err, Not(HasSubstr("an information line")));
}

}  // namespace
}  // namespace fc
