// Outputs that never lie and exit codes people can script against: 0 when the run did what
// was asked; 1 with the reason on stderr when content failed to load, a script line could not
// be carried out or an output could not be written; a run stopped by SIGINT or SIGTERM leaves
// whole files and says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/app.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Goes from the highest byte down, shifting the earlier ones up, so bytes 24 08 00 00 (hex) give
// 0x0824, 2084. The cast to unsigned char keeps bytes of 0x80 and more from sign-extending over
// the others. The caller makes sure that at + 3 lies inside the string, as nothing here checks it.
std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Each test changes opt first and then calls run(), which builds an App from it and leaves what
// the run reported in errors and stderrText.
class OutputsTest : public ::testing::Test {
 protected:
  OutputsTest() {
    opt.contentDir = FAKECALL_SOURCE_CONTENT;
    opt.headless = true;
    opt.quiet = true;
    opt.frames = 30;
  }

  // One run: its exit code, with every error (set-up and outputs) in `errors`.
  int run(const std::function<void(App&)>& prepare = {}) {
    App app(opt);
    ::testing::internal::CaptureStderr();
    // Stays 1 when init() fails, so a failed set-up counts as a failed run.
    int rc = 1;
    if (app.init()) {
      // After init() and before the first frame, so hooks and scene loads put in here act on a
      // runtime that is set up.
      if (prepare) prepare(app);
      rc = app.run();
    }
    // Taken while app still lives: anything its destructor printed would not be in stderrText.
    stderrText = ::testing::internal::GetCapturedStderr();
    errors.clear();
    for (auto& e : app.errors()) errors += e + "\n";
    for (auto& e : app.outputErrors()) errors += e + "\n";
    return rc;
  }
  void script(const std::string& text) {
    opt.script = dir.write("run.script", text).string();
    // Without a frame count the script's own quit ends the run, so the text needs one.
    opt.frames.reset();
  }

  const testing::TempFolder dir{"fc-outputs"};
  RunOptions opt;
  std::string errors, stderrText;
};

TEST_F(OutputsTest, ALogThatCannotBeWrittenFailsTheRun) {
  // /dev/full opens like any file but fails every write with ENOSPC, so the failure comes from
  // writing and not from opening.
  opt.logJsonl = "/dev/full";
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(errors, HasSubstr("/dev/full: the log could not be written (No space left on device)"));
  EXPECT_THAT(stderrText, HasSubstr("error: /dev/full: the log could not be written"));
}

TEST_F(OutputsTest, ASoundRecordingThatCannotBeWrittenFailsTheRun) {
  opt.audioOut = "/dev/full";
  EXPECT_NE(run(), 0);
  EXPECT_THAT(errors, HasSubstr("/dev/full"));
}

TEST_F(OutputsTest, ACaptureFolderThatCannotBeMadeFailsTheRun) {
  // /dev/null is no folder, so nothing can be made below it, whatever rights the test runs with.
  opt.captureDir = "/dev/null/shots";
  script("at 0.1 capture first\nat 0.2 quit\n");
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(errors, HasSubstr("capture first: /dev/null/shots: cannot make the capture folder"));
  EXPECT_THAT(stderrText, HasSubstr("error: capture first:"));
}

TEST_F(OutputsTest, ACaptureThatCannotBeWrittenFailsTheRunAndTheOthersAreStillMade) {
  opt.captureDir = (dir / "shots").string();
  fs::create_directories(dir / "shots" / "blocked.png");  // a folder where the picture goes
  script("at 0.1 capture blocked\nat 0.2 capture fine\nat 0.3 quit\n");
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(errors, HasSubstr("capture blocked:"));
  EXPECT_TRUE(fs::is_regular_file(dir / "shots" / "fine.png"));
  // A PNG's signature, IHDR and IEND alone take 45 bytes, so more than 100 means there is picture
  // data too.
  EXPECT_GT(fs::file_size(dir / "shots" / "fine.png"), 100u);
}

TEST_F(OutputsTest, EveryOutputWrittenMeansASucceedingRun) {
  opt.logJsonl = (dir / "log.jsonl").string();
  opt.audioOut = (dir / "sound.wav").string();
  EXPECT_EQ(run(), 0) << errors;
  EXPECT_EQ(errors, "");
}

struct StopCase {
  const char* name;
  int signal;
  int exitCode;
};

class StopSignalTest : public OutputsTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopSignalTest, EndsAtTheEndOfTheFrameWithTheRecordingAndTheLogWhole) {
  const StopCase& c = GetParam();
  // Far more frames than the test needs, so that the signal and not the frame count ends the run.
  opt.frames = 100000;
  opt.logJsonl = (dir / "log.jsonl").string();
  opt.audioOut = (dir / "sound.wav").string();
  long long stoppedAt = -1;
  EXPECT_EQ(run([&](App& app) {
              app.runtime().addPreFrameHook([&app, &stoppedAt, sig = c.signal] {
                // The guard on stoppedAt lets the signal go out once only; a second one would kill
                // the process.
                if (app.runtime().clock().frame == 40 && stoppedAt < 0) {
                  stoppedAt = app.runtime().clock().frame;
                  std::raise(sig);
                }
              });
            }),
            c.exitCode);
  EXPECT_EQ(stoppedAt, 40);
  // The WAV header tells the true length of what was recorded.
  const std::string wav = dir.read("sound.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // A RIFF size leaves out the first 8 bytes, the tag and the size itself.
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  const auto data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  // The size follows the 4-byte tag and the samples follow the size, up to the end of the file.
  // With a 44-byte header, data is at 36 and the size is the file's less 44.
  EXPECT_EQ(le32(wav, data + 4), wav.size() - data - 8);
  // At 60 frames a second, 40 frames are 40 * 48000 * 4 / 60 = 128000 bytes; half of that, 64000,
  // leaves room for a late start or end. Dividing last keeps the integer arithmetic exact.
  EXPECT_GT(le32(wav, data + 4), 40u * 48000 * 4 / 60 / 2);  // about 40 frames of stereo 16-bit
  // Every line of the log is a whole record; the last says why the run ended.
  std::istringstream lines(dir.read("log.jsonl"));
  std::string line, last;
  while (std::getline(lines, line)) {
    // accept() returns false where parse() would throw, so a broken line is shown and the rest are
    // still checked.
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    last = line;
  }
  ASSERT_FALSE(last.empty());
  const auto record = nlohmann::json::parse(last);
  EXPECT_EQ(record["level"], "warning");
  EXPECT_EQ(record["message"], std::string("stopped by ") + c.name + " at the end of frame 40");
}

// The codes follow the shell's 128 plus the signal number: SIGINT is 2, SIGTERM 15.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Values(StopCase{"SIGINT", SIGINT, 130}, StopCase{"SIGTERM", SIGTERM, 143}),
                         [](const auto& p) { return std::string(p.param.name); });

using OutputsDeathTest = OutputsTest;

// The threadsafe style starts the test program afresh for the child, which runs this test up to
// the statement and dies there, leaving the parent alive.
TEST_F(OutputsDeathTest, ASecondSignalEndsTheRunAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  opt.frames = 100000;
  EXPECT_EXIT(run([](App& app) {
                app.runtime().addPreFrameHook([&app] {
                  if (app.runtime().clock().frame == 5) {
                    // The first only asks for a stop at the end of the frame. The second comes in
                    // the same hook, before that end, and has to kill the process by the signal
                    // itself, not by an exit code.
                    std::raise(SIGTERM);
                    std::raise(SIGTERM);
                  }
                });
              }),
              ::testing::KilledBySignal(SIGTERM), "");
}

// ---- exit codes and what reaches the terminal

TEST_F(OutputsTest, ARunThatDidWhatWasAskedIsZero) {
  script("at 0.1 tap \"Canvas/StartCall\"\nat 0.5 quit\n");
  EXPECT_EQ(run(), 0) << stderrText;
}

TEST_F(OutputsTest, AScriptTapOnAnObjectThatIsNotThereIsOneWithTheLine) {
  script("at 0.1 log \"first\"\nat 0.2 tap \"Canvas/NoSuchButton\"\nat 0.5 quit\n");
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(stderrText, HasSubstr("run.script:2: tap \"Canvas/NoSuchButton\" found no active button there"));
}

TEST_F(OutputsTest, ACaptureWithoutACaptureFolderIsOne) {
  script("at 0.1 capture first\nat 0.5 quit\n");
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(stderrText, HasSubstr("no --capture folder was given"));
}

TEST_F(OutputsTest, ASceneThatFailsToLoadDuringTheRunIsOne) {
  // Asked for after init() has succeeded, so the failure belongs to the run and not to the set-up.
  EXPECT_EQ(run([](App& app) { app.runtime().loadScene("nosuchscene"); }), 1);
  EXPECT_THAT(stderrText, HasSubstr("1 scene load failed during the run"));
}

TEST_F(OutputsTest, AnUnknownFirstSceneIsOneEvenWhenQuiet) {
  opt.scene = "nope";
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(stderrText, HasSubstr("scene 'nope' is not declared"));
}

TEST_F(OutputsTest, QuietKeepsWarningsAndErrorsAndDropsInformation) {
  // One run holds both kinds of line, so the missing information cannot be due to stderr being
  // silent as a whole.
  script("at 0.1 log \"an information line\"\nat 0.2 tap \"Canvas/NoSuchButton\"\nat 0.5 quit\n");
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(stderrText, Not(HasSubstr("an information line")));
  EXPECT_THAT(stderrText, HasSubstr("error: tap: no object at 'Canvas/NoSuchButton'"));
}

TEST_F(OutputsTest, HeadlessRunsShowInformationUnlessQuiet) {
  opt.quiet = false;
  script("at 0.1 log \"an information line\"\nat 0.5 quit\n");
  EXPECT_EQ(run(), 0);
  EXPECT_THAT(stderrText, HasSubstr("an information line"));
}

}  // namespace
}  // namespace fc
