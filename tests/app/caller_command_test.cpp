#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/caller_command.h"
#include "app/options.h"

namespace fc {
namespace {

TEST(CallerCommands, CheckCountsTheErrorsOfBrokenProfilesAndPassesTheBundledOnes) {
  EXPECT_EQ(checkCallers(FAKECALL_SOURCE_CONTENT), 0);
  const auto root = std::filesystem::temp_directory_path() / "fc_caller_check";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "callers/bad");
  std::ofstream(root / "callers/bad/caller.json") << R"({"name": "", "photo": "none.png", "messages": []})";
  EXPECT_EQ(checkCallers(root.string()), 3);  // empty name, missing photo, empty message list
  std::filesystem::remove_all(root);
}

TEST(CallerCommands, RunTakesACallerByIdOrFolder) {
  RunOptions o;
  std::string error;
  ASSERT_TRUE(parseRunOptions({"--caller", "emma", "--headless"}, o, error)) << error;
  EXPECT_EQ(o.caller, "emma");
  EXPECT_FALSE(parseRunOptions({"--caller"}, o, error));
  EXPECT_NE(error.find("--caller"), std::string::npos);
}

}  // namespace
}  // namespace fc
