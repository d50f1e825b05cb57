// The call list of a run: kept under $XDG_STATE_HOME/fakecall when asked (`--history`; a
// window keeps it by default), nothing kept by a headless run unless asked, and a bad file
// said once on the terminal, naming it, and started afresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/app.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HistoryRunTest : public ::testing::Test {
 protected:
  HistoryRunTest()
      : dir(fs::temp_directory_path() / ("fc-history-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        file(dir / "state" / "fakecall" / "calls.json") {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* old = std::getenv("XDG_STATE_HOME");
    hadState = old != nullptr;
    if (old) oldState = old;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    opt.contentDir = FAKECALL_SOURCE_CONTENT;
    opt.headless = true;
    opt.quiet = true;
    opt.permission = "grant";
    opt.script = (dir / "run.script").string();
    // A call declined after a second, then the menu again.
    std::ofstream(opt.script) << "at 0.5 tap \"Canvas/StartCall\"\nat 1.5 tap \"Canvas/Incoming/Decline\"\nat 3 quit\n";
  }
  ~HistoryRunTest() override {
    if (hadState) ::setenv("XDG_STATE_HOME", oldState.c_str(), 1); else ::unsetenv("XDG_STATE_HOME");
    fs::remove_all(dir);
  }
  int run() {
    App app(opt);
    ::testing::internal::CaptureStderr();
    const int rc = app.init() ? app.run() : 1;
    stderrText = ::testing::internal::GetCapturedStderr();
    return rc;
  }

  fs::path dir, file;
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
  EXPECT_THAT(readAll(file), HasSubstr("\"outcome\": \"declined\""));
  opt.history = "off";  // --no-history
  fs::remove(file);
  ASSERT_EQ(run(), 0) << stderrText;
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(HistoryRunTest, ANewerFileIsSaidOnceAndTheListStartsAfresh) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << R"({"version": 9, "calls": []})";
  opt.history = "default";
  ASSERT_EQ(run(), 0) << stderrText;
  EXPECT_THAT(stderrText, HasSubstr(file.string() + ": line 1, column 13: version 9 is newer than this app reads (1); "
                                                    "the call list starts afresh\n"));
  EXPECT_EQ(stderrText.find("newer"), stderrText.rfind("newer"));  // once
  const std::string kept = readAll(file);
  EXPECT_THAT(kept, HasSubstr("\"version\": 1"));
  EXPECT_THAT(kept, HasSubstr("\"outcome\": \"declined\""));
}

}  // namespace
}  // namespace fc
