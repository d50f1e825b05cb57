// `caller new` and `check` warn about a character of a caller's texts that no font of the
// system can draw, naming the file, the field and the code point; texts in every script the
// system's fonts have give no warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/caller_new.h"
#include "app/run_checks.h"

#include "caller_new_texts.h"
#include "fakecall_process.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

class UndrawableTextTest : public ::testing::Test {
 protected:
  int make(const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int rc = callerNewCommand(args);
    err = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    return rc;
  }
  // What warnUndrawableTexts prints for `dir`, and how many lines it counted.
  std::string warnings(const std::string& dir, int& count) {
    std::FILE* f = std::tmpfile();
    count = warnUndrawableTexts(dir, f);
    std::rewind(f);
    std::string s;
    for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
    std::fclose(f);
    return s;
  }
  const fc::testing::TempFolder root{"fc-undrawable"};
  std::string err;
};

TEST_F(UndrawableTextTest, CallerNewNamesTheFieldAndTheCodePointAndStillWritesTheProfile) {
  const std::string dir = (root / "nia").string();
  ASSERT_EQ(make({dir, "--name", "Nia \U0010FFFD", "--photo", fc::testing::kCallerPhoto, "--message", "Где ты? 😀",
                  "שלום \U000F0000 مرحبا \U0010FFFD"}),
            0)
      << err;
  EXPECT_EQ(err, "warning: " + dir + "/caller.json: name: the character U+10FFFD cannot be drawn by any font on this system\n"
                 "warning: " + dir + "/caller.json: messages[0].answer: the character U+F0000 cannot be drawn by any font on this system\n"
                 "warning: " + dir + "/caller.json: messages[0].answer: the character U+10FFFD cannot be drawn by any font on this system\n");
  EXPECT_TRUE(fs::exists(root / "nia" / "caller.json"));
  int count = 0;
  // `check` of the content folder the profile is in says the same, as many times.
  const std::string again = warnings(root.string(), count);
  EXPECT_EQ(count, 0);  // root has no callers/ folder: it is not a content folder
  EXPECT_EQ(again, "");
  EXPECT_EQ(warnings(dir, count), err);
  EXPECT_EQ(count, 3);
}

// `fakecall check` of a content folder with such a caller: the warning, and no error for it.
TEST_F(UndrawableTextTest, CheckWarnsAndStillPasses) {
  const fs::path content = fc::testing::copyBundledContent(root / "content");
  const std::string dir = (content / "callers" / "nia").string();
  ASSERT_EQ(make({dir, "--name", "Nia \U0010FFFD", "--photo", fc::testing::kCallerPhoto}), 0) << err;
  const fc::testing::Ended check = fc::testing::runFakecall({"check", content.string()}, root.path());
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.err, "warning: " + dir + "/caller.json: name: the character U+10FFFD cannot be drawn by any font on this system\n");
  const fc::testing::Ended one = fc::testing::runFakecall({"check", dir}, root.path());
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(one.err, check.err);
}

TEST_F(UndrawableTextTest, TextsInEveryScriptTheSystemHasGiveNoWarning) {
  const std::string dir = (root / "all").string();
  ASSERT_EQ(make({dir, "--name", "Ζωή 李 😀", "--photo", fc::testing::kCallerPhoto, "--message",
                  "Привет, こんにちは 你好", "שלום مرحبا 👍🎉"}),
            0)
      << err;
  EXPECT_EQ(err, "");
  int count = -1;
  EXPECT_EQ(warnings(fc::testing::kCallerContent, count), "");  // the bundled callers
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace fc
