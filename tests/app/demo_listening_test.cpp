// The demo's listening call: its caller hears the speech made at build time and answers
// each pause, the closing line ends the call, and two runs log the same transcript.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list, not an error. Callers must therefore check the
// size before trusting a comparison.
std::vector<std::string> lines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(DemoListening, FourTurnsThreeAnswersAndTheClosingLineTheSameEveryRun) {
  const testing::TempFolder folder("fc-demo-listening");
  ::testing::internal::CaptureStdout();
  // Both runs write to sibling folders, so the second cannot overwrite the log of the first.
  ASSERT_EQ(demoCommand({.out = (folder / "a").string(), .content = ""}), 0);
  ASSERT_EQ(demoCommand({.out = (folder / "b").string(), .content = ""}), 0);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(printed, ::testing::HasSubstr("/listening/log.txt (4 turns)\n"));
  const auto a = lines(folder / "a" / "listening" / "log.txt");
  // Two missing logs would also compare equal; the count of four turns below rules that out.
  EXPECT_EQ(a, lines(folder / "b" / "listening" / "log.txt")) << "the transcript differs between runs";
  // Only turn lines are kept, cut two characters after the first `]` to drop the time stamp and
  // the space behind it.
  std::vector<std::string> turns;
  for (const std::string& l : a)
    if (l.find("turn") != std::string::npos) turns.push_back(l.substr(l.find(']') + 2));
  const char* ends[] = {"answer 1", "answer 2", "answer 3", "goodbye: Bye for now!"};
  ASSERT_EQ(turns.size(), 4u) << ::testing::PrintToString(a);
  for (std::size_t i = 0; i < 4; ++i) {
    // For i = 0 this matches, for example, `turn 1: voice 1.25–2.50 s, pause ended 3.00 s, answer
    // 1`. The times are left open, and the escaped bytes are the en dash in UTF-8.
    const std::regex line("turn " + std::to_string(i + 1) +
                          ": voice [0-9]+\\.[0-9]{2}\xe2\x80\x93[0-9]+\\.[0-9]{2} s, pause ended [0-9]+\\.[0-9]{2} s, " + ends[i]);
    EXPECT_TRUE(std::regex_match(turns[i], line)) << turns[i];
  }
  // The leading `] ` ties the match to the start of a message, and the count demands that the call
  // ends exactly once.
  EXPECT_EQ(std::count_if(a.begin(), a.end(), [](const std::string& l) { return l.find("] call ended: Oliver") != std::string::npos; }), 1);
  EXPECT_EQ(fs::exists(folder / "a" / "listening" / "steps" / "first_turn_answered.png"), true);
}

}  // namespace
}  // namespace fc
