// The headless input script: parsing line by line, ordering by time, and playing it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/script.h"

namespace fc {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const ScriptGrammar kGrammar = {
    {"tap", {1, 2, "tap \"Object/Path\" | tap X Y"}},
    {"quit", {0, 0, "quit"}},
    {"log", {1, 1, "log \"text\""}},
    {"ad", {1, 1, "ad close|wait"}},
};

struct GoodLine {
  const char* text;
  double at;
  const char* action;
  std::vector<std::string> args;
};

class GoodScriptLine : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodScriptLine, ParsesIntoTimeActionAndArguments) {
  std::vector<ScriptLine> lines;
  std::vector<std::string> errors;
  ASSERT_TRUE(parseScript(GetParam().text, "t.script", kGrammar, lines, errors)) << ::testing::PrintToString(errors);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].line, 1);
  EXPECT_DOUBLE_EQ(lines[0].at, GetParam().at);
  EXPECT_EQ(lines[0].action, GetParam().action);
  EXPECT_EQ(lines[0].args, GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GoodScriptLine,
    ::testing::Values(GoodLine{"at 1.5 tap Canvas/Button", 1.5, "tap", {"Canvas/Button"}},
                      GoodLine{"at 0 tap 540 960", 0.0, "tap", {"540", "960"}},
                      GoodLine{"at 2 quit", 2.0, "quit", {}},
                      GoodLine{"\tat  3   quit   # trailing comment", 3.0, "quit", {}},
                      GoodLine{"at 1e1 quit\r", 10.0, "quit", {}},
                      GoodLine{"at 1 log \"two words\"", 1.0, "log", {"two words"}},
                      GoodLine{R"(at 1 log "say \"hi\" \\ bye")", 1.0, "log", {R"(say "hi" \ bye)"}},
                      GoodLine{"at 1 log \"# not a comment\"", 1.0, "log", {"# not a comment"}},
                      GoodLine{"at 1 log \"\"", 1.0, "log", {""}}));

struct BadLine {
  const char* text;
  const char* error;  // the whole message must start "t.script:<line>: "
};

class BadScriptLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadScriptLine, IsRejectedWithItsLineNumber) {
  // Two good lines first, so the bad one is line 3.
  const std::string text = std::string("# header\nat 0 quit\n") + GetParam().text + "\n";
  std::vector<ScriptLine> lines;
  std::vector<std::string> errors;
  EXPECT_FALSE(parseScript(text, "t.script", kGrammar, lines, errors));
  EXPECT_TRUE(lines.empty()) << "nothing of a bad script is kept";
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_THAT(errors[0], ::testing::StartsWith("t.script:3: "));
  EXPECT_THAT(errors[0], HasSubstr(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadScriptLine,
    ::testing::Values(BadLine{"at 1 jump", "unknown action 'jump' (known: ad, log, quit, tap)"},
                      BadLine{"at 1 tap", "wrong arguments for 'tap'; usage: tap \"Object/Path\" | tap X Y"},
                      BadLine{"at 1 tap 1 2 3", "wrong arguments for 'tap'"},
                      BadLine{"at 1 quit now", "wrong arguments for 'quit'; usage: quit"},
                      BadLine{"at soon quit", "'soon' is not a time in seconds"},
                      BadLine{"at -1 quit", "'-1' is not a time in seconds"},
                      BadLine{"at nan quit", "'nan' is not a time in seconds"},
                      BadLine{"at inf quit", "'inf' is not a time in seconds"},
                      BadLine{"at 1.5s quit", "'1.5s' is not a time in seconds"},
                      BadLine{"at 1 log \"open", "unterminated quoted text"},
                      BadLine{"at 1 log \"a\"b", "a quoted text must be followed by a space"},
                      BadLine{"tap Canvas/Button", "expected 'at SECONDS ACTION ARGS...'"},
                      BadLine{"at 1", "expected 'at SECONDS ACTION ARGS...'"}));

TEST(ScriptParser, ReportsEveryBadLineNotJustTheFirst) {
  std::vector<ScriptLine> lines;
  std::vector<std::string> errors;
  EXPECT_FALSE(parseScript("at x quit\nat 1 quit\nat 2 fly\n\nat 3 log \"\n", "t.script", kGrammar, lines, errors));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_THAT(errors[0], ::testing::StartsWith("t.script:1: "));
  EXPECT_THAT(errors[1], ::testing::StartsWith("t.script:3: "));
  EXPECT_THAT(errors[2], ::testing::StartsWith("t.script:5: "));
}

TEST(ScriptParser, OrdersLinesByTimeKeepingFileOrderForEqualTimes) {
  std::vector<ScriptLine> lines;
  std::vector<std::string> errors;
  ASSERT_TRUE(parseScript("at 2 log b\nat 1 log a\nat 2 log c\nat 0.5 log first", "t.script", kGrammar, lines, errors));
  std::vector<std::string> order;
  for (const auto& l : lines) order.push_back(l.args[0] + "@" + std::to_string(l.line));
  EXPECT_THAT(order, ElementsAre("first@4", "a@2", "b@1", "c@3"));
}

TEST(ScriptParser, AnEmptyScriptOrOneOfCommentsHasNoLines) {
  for (const char* text : {"", "\n\n", "# only\n   # comments\n"}) {
    std::vector<ScriptLine> lines{ScriptLine{}};
    std::vector<std::string> errors;
    EXPECT_TRUE(parseScript(text, "t.script", kGrammar, lines, errors)) << text;
    EXPECT_TRUE(lines.empty());
  }
}

// ---- playing

std::vector<ScriptLine> parsed(const char* text) {
  std::vector<ScriptLine> lines;
  std::vector<std::string> errors;
  EXPECT_TRUE(parseScript(text, "t.script", kGrammar, lines, errors));
  return lines;
}

TEST(ScriptPlayer, RunsEachLineOnceWhenItsTimeComes) {
  ScriptPlayer p;
  std::vector<std::string> ran;
  p.on("log", [&](const ScriptLine& l) { ran.push_back(l.args[0]); });
  p.load(parsed("at 0.1 log a\nat 0.1 log b\nat 0.3 log c"));
  p.run(0.05);
  EXPECT_TRUE(ran.empty());
  // Frame times summed from float deltas land a hair short of the written time.
  p.run(0.1 - 1e-9);
  EXPECT_THAT(ran, ElementsAre("a", "b"));
  p.run(0.2);
  p.run(0.31);
  p.run(5.0);
  EXPECT_THAT(ran, ElementsAre("a", "b", "c"));
  EXPECT_TRUE(p.finished());
}

TEST(ScriptPlayer, AHandlerThatHoldsKeepsTheScriptAtItsLineUntilItLetsGo) {
  ScriptPlayer p;
  std::vector<std::string> ran;
  bool advertUp = true;
  int waits = 0;
  p.on("ad", [&](const ScriptLine&) {
    ++waits;
    if (advertUp) p.hold();
  });
  p.on("log", [&](const ScriptLine& l) { ran.push_back(l.args[0]); });
  p.load(parsed("at 0 log before\nat 1 ad wait\nat 1 log after\nat 2 log later"));
  p.run(1.0);
  p.run(1.5);
  p.run(3.0);
  EXPECT_THAT(ran, ElementsAre("before"));
  EXPECT_EQ(waits, 3) << "the held line is asked again each run";
  EXPECT_FALSE(p.finished());
  advertUp = false;
  p.run(3.1);
  EXPECT_THAT(ran, ElementsAre("before", "after", "later"));
  EXPECT_TRUE(p.finished());
}

TEST(ScriptPlayer, LinesWithoutAHandlerArePassedOver) {
  ScriptPlayer p;
  std::vector<std::string> ran;
  p.on("log", [&](const ScriptLine& l) { ran.push_back(l.args[0]); });
  p.load(parsed("at 0 quit\nat 0 log x"));
  p.run(0.0);
  EXPECT_THAT(ran, ElementsAre("x"));
  EXPECT_TRUE(p.finished());
}

}  // namespace
}  // namespace fc
