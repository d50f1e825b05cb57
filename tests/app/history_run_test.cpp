// The call list of a run: kept under $XDG_STATE_HOME/fakecall when asked (`--history`; a
// window keeps it by default), nothing kept by a headless run unless asked, and a bad file
// said once on the terminal, naming it, and started afresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class HistoryRunTest : public ::testing::Test {
 protected:
  HistoryRunTest() {
    const char* old = std::getenv("XDG_STATE_HOME");
    hadState = old != nullptr;
    if (old) oldState = old;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    opt.contentDir = FAKECALL_SOURCE_CONTENT;
    opt.headless = true;
    opt.quiet = true;
    opt.permission = "grant";
    // A call declined after a second, then the menu again.
    opt.script = dir.write("run.script", "at 0.5 tap \"Canvas/StartCall\"\nat 1.5 tap \"Canvas/Incoming/Decline\"\nat 3 quit\n")
                     .string();
  }
  ~HistoryRunTest() override {
    if (hadState) ::setenv("XDG_STATE_HOME", oldState.c_str(), 1); else ::unsetenv("XDG_STATE_HOME");
  }
  int run() {
    App app(opt);
    ::testing::internal::CaptureStderr();
    const int rc = app.init() ? app.run() : 1;
    stderrText = ::testing::internal::GetCapturedStderr();
    return rc;
  }

  const testing::TempFolder dir{"fc-history"};
  const fs::path file = dir / "state" / "fakecall" / "calls.json";
  bool hadState = false;
  std::string oldState;
  RunOptions opt;
  std::string stderrText;
};

TEST_F(HistoryRunTest, AHeadlessRunKeepsTheListOnlyWhenAsked) {
  ASSERT_EQ(run(), 0) << stderrText;
  EXPECT_FALSE(fs::exists(file));
  opt.history = "default";  // --history
  ASSERT_EQ(run(), 0) << stderrText;
  EXPECT_THAT(dir.read(file), HasSubstr("\"outcome\": \"declined\""));
  opt.history = "off";  // --no-history
  fs::remove(file);
  ASSERT_EQ(run(), 0) << stderrText;
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(HistoryRunTest, ANewerFileIsSaidOnceAndTheListStartsAfresh) {
  dir.write(file, R"({"version": 9, "calls": []})");
  opt.history = "default";
  ASSERT_EQ(run(), 0) << stderrText;
  EXPECT_THAT(stderrText, HasSubstr(file.string() + ": line 1, column 13: version 9 is newer than this app reads (1); "
                                                    "the call list starts afresh\n"));
  EXPECT_EQ(stderrText.find("newer"), stderrText.rfind("newer"));  // once
  const std::string kept = dir.read(file);
  EXPECT_THAT(kept, HasSubstr("\"version\": 1"));
  EXPECT_THAT(kept, HasSubstr("\"outcome\": \"declined\""));
}

}  // namespace
}  // namespace fc
