// Exit codes people can script against, and what reaches the terminal: 0 when the run did
// what was asked; 1 with the reason on stderr when content failed to load, a script line
// could not be carried out or an output could not be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/app.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class ExitCodes : public ::testing::Test {
 protected:
  ExitCodes() : dir(fs::temp_directory_path() / ("fc-exit-" + std::to_string(::getpid()))) {
    fs::create_directories(dir);
    opt.contentDir = FAKECALL_SOURCE_CONTENT;
    opt.headless = true;
    opt.frames = 20;
  }
  ~ExitCodes() override { fs::remove_all(dir); }
  int run(const std::function<void(App&)>& prepare = {}) {
    App app(opt);
    ::testing::internal::CaptureStderr();
    int rc = 1;
    if (app.init()) {
      if (prepare) prepare(app);
      rc = app.run();
    }
    err = ::testing::internal::GetCapturedStderr();
    return rc;
  }
  void script(const std::string& text) {
    opt.script = (dir / "run.script").string();
    std::ofstream(opt.script) << text;
    opt.frames.reset();
  }
  fs::path dir;
  RunOptions opt;
  std::string err;
};

TEST_F(ExitCodes, ARunThatDidWhatWasAskedIsZero) {
  script("at 0.1 tap \"Canvas/StartCall\"\nat 0.5 quit\n");
  EXPECT_EQ(run(), 0) << err;
}

TEST_F(ExitCodes, AScriptTapOnAnObjectThatIsNotThereIsOneWithTheLine) {
  script("at 0.1 log \"first\"\nat 0.2 tap \"Canvas/NoSuchButton\"\nat 0.5 quit\n");
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(err, HasSubstr("run.script:2: tap \"Canvas/NoSuchButton\" found no active button there"));
}

TEST_F(ExitCodes, ACaptureWithoutACaptureFolderIsOne) {
  script("at 0.1 capture first\nat 0.5 quit\n");
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(err, HasSubstr("no --capture folder was given"));
}

TEST_F(ExitCodes, ASceneThatFailsToLoadDuringTheRunIsOne) {
  EXPECT_EQ(run([](App& app) { app.runtime().loadScene("nosuchscene"); }), 1);
  EXPECT_THAT(err, HasSubstr("1 scene load failed during the run"));
}

TEST_F(ExitCodes, AnUnknownFirstSceneIsOneEvenWhenQuiet) {
  opt.quiet = true;
  opt.scene = "nope";
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(err, HasSubstr("scene 'nope' is not declared"));
}

TEST_F(ExitCodes, QuietKeepsWarningsAndErrorsAndDropsInformation) {
  opt.quiet = true;
  script("at 0.1 log \"an information line\"\nat 0.2 tap \"Canvas/NoSuchButton\"\nat 0.5 quit\n");
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(err, Not(HasSubstr("an information line")));
  EXPECT_THAT(err, HasSubstr("error: tap: no object at 'Canvas/NoSuchButton'"));
}

TEST_F(ExitCodes, HeadlessRunsShowInformationUnlessQuiet) {
  script("at 0.1 log \"an information line\"\nat 0.5 quit\n");
  EXPECT_EQ(run(), 0);
  EXPECT_THAT(err, HasSubstr("an information line"));
}

}  // namespace
}  // namespace fc
