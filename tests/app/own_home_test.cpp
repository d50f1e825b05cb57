// The test programs' own home: the default write places point into a temporary folder of the
// program's own, and a call kept in the call list lands there, never in the account's.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

std::string accountHome() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The bytes and the change time of a file, or "absent".
std::string stateOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return "absent";
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " + bytes.str();
}

TEST(TestProgramHome, EveryDefaultWritePlaceIsInsideTheProgramsOwnTemporaryFolder) {
  const std::string home = env("HOME");
  const fs::path temp = fs::temp_directory_path();
  ASSERT_EQ(home.rfind((temp / "fc-home-").string(), 0), 0u) << "HOME is " << home;
  EXPECT_NE(home, accountHome());
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"HOME", home},
      {"XDG_STATE_HOME", home + "/.local/state"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_CACHE_HOME", home + "/.cache"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(env(c.name), c.expected) << c.name;
    EXPECT_TRUE(fs::is_directory(env(c.name))) << c.name;
  }
}

TEST(TestProgramHome, ACallKeptInTheCallListLandsInTheTestsHomeAndNotInTheAccounts) {
  const std::string account = accountHome();
  ASSERT_NE(account, "");
  const fs::path accountList = fs::path(account) / ".local/state/fakecall/calls.json";
  const std::string before = stateOf(accountList);

  testing::TempFolder dir{"fc-own-home"};
  RunOptions opt;
  opt.contentDir = FAKECALL_SOURCE_CONTENT;
  opt.headless = true;
  opt.quiet = true;
  opt.permission = "grant";
  opt.history = "default";  // --history: kept where a window keeps it
  opt.script = dir.write("run.script", "at 0.5 tap \"Canvas/StartCall\"\nat 1.5 tap \"Canvas/Incoming/Decline\"\nat 3 quit\n")
                   .string();
  {
    App app(opt);
    ::testing::internal::CaptureStderr();
    const int rc = app.init() ? app.run() : 1;
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, 0) << said;
  }
  const fs::path kept = fs::path(env("HOME")) / ".local/state/fakecall/calls.json";
  EXPECT_NE(stateOf(kept).find("\"outcome\": \"declined\""), std::string::npos) << kept;
  EXPECT_EQ(stateOf(accountList), before) << accountList << " changed";
}

}  // namespace
}  // namespace fc
