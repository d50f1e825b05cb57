// The demo tour, run as a user runs it, logs exactly the expected transcript and writes
// every file it promises. After a deliberate change of the content or the demo script,
// regenerate the transcript with FAKECALL_UPDATE_TRANSCRIPT=1 and review the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/demo.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DemoTranscript, TheTourLogsTheExpectedTranscriptAndWritesItsFiles) {
  // A folder of its own: test runs of other checkouts may run the demo at the same time.
  const testing::TempFolder folder("fc-demo-transcript");
  const fs::path out = folder / "demo";  // made by the demo
  ASSERT_EQ(demoCommand({.out = out.string(), .content = ""}), 0);
  const std::string log = slurp(out / "log.txt");
  const fs::path expected = fs::path(FAKECALL_TEST_DATA) / "demo_transcript.txt";
  if (std::getenv("FAKECALL_UPDATE_TRANSCRIPT")) {
    std::ofstream(expected, std::ios::binary) << log;
    GTEST_SKIP() << "transcript written to " << expected;
  }
  const std::string want = slurp(expected);
  ASSERT_FALSE(want.empty()) << expected << " is missing";
  // Compare line by line so a failure shows the first line that differs.
  std::istringstream a(log), b(want);
  std::string la, lb;
  for (int line = 1; std::getline(b, lb); ++line) {
    ASSERT_TRUE(std::getline(a, la)) << "the log ends before line " << line << ": " << lb;
    ASSERT_EQ(la, lb) << "at line " << line;
  }
  EXPECT_FALSE(std::getline(a, la)) << "the log has more lines than the transcript: " << la;

  for (const char* f : {"log.jsonl", "contact-sheet.png", "sound.wav", "steps/menu.png", "steps/all_answers.png"})
    EXPECT_GT(fs::exists(out / f) ? fs::file_size(out / f) : 0u, 100u) << f;
}

}  // namespace
}  // namespace fc
