#include <gtest/gtest.h>

#include <filesystem>

#include "app/caller_command.h"
#include "app/caller_new.h"
#include "app/options.h"
#include "caller/profile.h"
#include "engine/audio/clip.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

TEST(CallerCommands, CheckCountsTheErrorsOfBrokenProfilesAndPassesTheBundledOnes) {
  EXPECT_EQ(checkCallers(FAKECALL_SOURCE_CONTENT), 0);
  const testing::TempFolder root("fc-caller-check");
  root.write("callers/bad/caller.json", R"({"name": "", "photo": "none.png", "messages": []})");
  EXPECT_EQ(checkCallers(root.string()), 3);  // empty name, missing photo, empty message list
}

TEST(CallerCommands, RunTakesACallerByIdOrFolder) {
  RunOptions o;
  std::string error;
  ASSERT_TRUE(parseRunOptions({"--caller", "emma", "--headless"}, o, error)) << error;
  EXPECT_EQ(o.caller, "emma");
  EXPECT_FALSE(parseRunOptions({"--caller"}, o, error));
  EXPECT_NE(error.find("--caller"), std::string::npos);
}

TEST(CallerNew, WritesAValidProfileWithSpokenAnswersAndNeverAHalfOne) {
  const testing::TempFolder root("fc-caller-new");
  const std::string dir = (root / "mycaller").string();
  const std::string content = FAKECALL_SOURCE_CONTENT;
  ASSERT_EQ(callerNewCommand({dir, "--name", "Oliver", "--photo", content + "/images/menu_bg.png", "--video",
                              content + "/callers/leo/video.mp4", "--message", "Where are you?", "At the station.",
                              "--message", "When?", "In ten minutes."}),
            0);
  std::vector<std::string> errors;
  auto p = caller::readProfile(dir, errors);
  ASSERT_TRUE(p) << errors[0];
  EXPECT_EQ(p->name, "Oliver");
  ASSERT_EQ(p->messages.size(), 2u);
  EXPECT_EQ(p->messages[1].answer, "In ten minutes.");
  auto m = caller::loadMedia(*p, errors);
  ASSERT_TRUE(m) << errors[0];
  ASSERT_TRUE(m->voices[0] && m->voices[1] && m->greeting);
  EXPECT_GT(m->voices[0]->seconds(), 0.5);  // spoken, not an empty file
  EXPECT_FALSE(m->videoFile.empty());

  // An existing profile is never overwritten; a bad photo leaves nothing behind.
  EXPECT_NE(callerNewCommand({dir, "--name", "X", "--photo", content + "/images/menu_bg.png"}), 0);
  EXPECT_TRUE(caller::readProfile(dir, errors));
  const std::string other = (root / "broken").string();
  EXPECT_NE(callerNewCommand({other, "--name", "X", "--photo", content + "/settings.json"}), 0);
  EXPECT_NE(callerNewCommand({other, "--name", "X", "--photo", content + "/images/menu_bg.png", "--video",
                              content + "/settings.json"}), 0);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_FALSE(std::filesystem::exists(other + ".partial"));
  EXPECT_EQ(callerNewCommand({other, "--photo", "x.png"}), 2);  // no name: a usage error
}

}  // namespace
}  // namespace fc
