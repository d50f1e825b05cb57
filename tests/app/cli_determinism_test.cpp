// Headless runs repeat exactly: the same content, script and options give the same log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

class DeterminismTest : public ::testing::TestWithParam<const char*> {
 protected:
  // One headless run; returns its JSON Lines log.
  std::string run(const std::string& name, const std::string& scene, const std::string& script) {
    dir.write(name + ".script", script);
    RunOptions o;
    o.contentDir = FAKECALL_SOURCE_CONTENT;
    o.scene = scene;
    o.headless = true;
    o.quiet = true;
    o.dt = 1.0f / 30.0f;
    o.script = (dir / (name + ".script")).string();
    o.logJsonl = (dir / (name + ".jsonl")).string();
    {
      App app(o);
      EXPECT_TRUE(app.init()) << ::testing::PrintToString(app.errors());
      app.run();
    }
    return dir.read(name + ".jsonl");
  }
  const testing::TempFolder dir{"fc-determinism"};
};

// Taps the menu's controls and points all over the screen, then waits a while in whatever
// scene that led to, so delayed calls, routines and the ad network all get their turn.
constexpr const char* kScript = R"(
at 0.5 log "tour starts"
at 1.0 tap Canvas/StartCall
at 1.5 tap 540 700
at 2.0 tap 540 1200
at 2.5 permission grant
at 3.0 tap 540 1500
at 3.5 tap 300 1700
at 4.0 tap 800 1700
at 6.0 tap 540 960
at 6.5 ad close
at 9.0 log "tour ends"
at 9.5 quit
)";

TEST_P(DeterminismTest, TwoRunsOfOneScriptWriteTheSameLogByteForByte) {
  const std::string first = run("first", GetParam(), kScript);
  const std::string second = run("second", GetParam(), kScript);
  ASSERT_THAT(first, ::testing::HasSubstr("\"message\":\"tour ends\""));
  EXPECT_EQ(first, second);
}

// Each bundled scene as the first one.
INSTANTIATE_TEST_SUITE_P(BundledContent, DeterminismTest, ::testing::Values("menu", "call"));

}  // namespace
}  // namespace fc
