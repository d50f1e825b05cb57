// A script's press and release: a tap where the pointer is when no long press took the
// press, nothing when one did; a release without a press, or a press on an object that is
// not there, is the script's error with its line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ScriptPressTest : public ::testing::Test {
 protected:
  // Runs the bundled content with this script; notes the scene and whether the developer
  // panel is open after the last frame.
  int run(const std::string& text) {
    dir.write(file, text);
    RunOptions opt;
    opt.contentDir = FAKECALL_SOURCE_CONTENT;
    opt.headless = true;
    opt.quiet = true;
    opt.permission = "grant";
    opt.script = file.string();
    App app(opt);
    ::testing::internal::CaptureStderr();
    int rc = 1;
    if (app.init()) {
      app.runtime().addPostFrameHook([&] {
        scene = app.runtime().activeSceneName();
        SceneObject* panel = app.runtime().findPath("Canvas/DevPanel");
        panelOpen = panel && panel->activeSelf();
      });
      rc = app.run();
    }
    err = ::testing::internal::GetCapturedStderr();
    return rc;
  }

  const testing::TempFolder dir{"fc-press"};
  const fs::path file = dir / "run.script";
  std::string scene, err;
  bool panelOpen = false;
};

TEST_F(ScriptPressTest, AShortPressAndItsReleaseTapTheButtonUnderThePointer) {
  EXPECT_EQ(run("at 0.5 press \"Canvas/StartCall\"\nat 0.7 release\nat 1.0 quit\n"), 0) << err;
  EXPECT_EQ(scene, "call");
}

TEST_F(ScriptPressTest, HeldForItsTimeOnTheTitleThePressOpensTheDeveloperPanel) {
  struct Case {
    const char* release;
    bool opens;
  };
  // the title's long press takes 0.8 s
  for (const Case c : {Case{"1.2", false}, Case{"1.4", true}}) {
    SCOPED_TRACE(c.release);
    EXPECT_EQ(run(std::string("at 0.5 press \"Canvas/Title\"\nat ") + c.release + " release\nat 1.6 quit\n"), 0) << err;
    EXPECT_EQ(panelOpen, c.opens);
    EXPECT_EQ(scene, "menu");
  }
}

TEST_F(ScriptPressTest, AReleaseWithoutAPressAndAPressOnNothingAreTheScriptsErrors) {
  const std::string name = file.string();
  EXPECT_EQ(run("at 0.5 release\nat 0.6 quit\n"), 1);
  EXPECT_THAT(err, HasSubstr(name + ":1: release without a press before it"));
  EXPECT_EQ(run("at 0.5 log \"x\"\nat 0.5 press \"Canvas/Nope\"\nat 0.6 quit\n"), 1);
  EXPECT_THAT(err, HasSubstr(name + ":2: press \"Canvas/Nope\" found no object there"));
}

}  // namespace
}  // namespace fc
