// The runs a line is drawn in and the lines a text breaks into, without any font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/text_runs.h"

namespace fc::render {
namespace {

// Each run as its bytes, its face and its level, in the order drawn from the left.
struct Seen {
  std::string text;
  int face, level;
  friend bool operator==(const Seen&, const Seen&) = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{\"" << s.text << "\", " << s.face << ", " << s.level << "}";
}

// Face 1 draws emoji, face 0 everything else.
std::vector<Seen> runsOf(const std::string& line) {
  std::vector<Seen> out;
  for (const TextRun& r : visualRuns(line, [](char32_t c) { return c >= 0x1F000 ? 1 : 0; }))
    out.push_back({line.substr(r.begin, r.end - r.begin), r.face, r.level});
  return out;
}

TEST(TextRuns, ALineIsDrawnInRunsOfOneFaceAndDirectionInTheOrderItReads) {
  const struct {
    const char* line;
    std::vector<Seen> runs;
  } cases[] = {
      {"Emma", {{"Emma", 0, 0}}},
      {"שלום", {{"שלום", 0, 1}}},
      // Right to left inside a left-to-right line: the spaces around it stay left to right.
      {"Hello שלום world", {{"Hello ", 0, 0}, {"שלום", 0, 1}, {" world", 0, 0}}},
      {"Hi, שלום!", {{"Hi, ", 0, 0}, {"שלום", 0, 1}, {"!", 0, 0}}},
      // A line that starts right to left reads from the right: the Latin word comes first
      // from the left.
      {"שלום Emma", {{"Emma", 0, 2}, {"שלום ", 0, 1}}},
      // Numbers read left to right inside Arabic, and sit to its left.
      {"مرحبا 123", {{"123", 0, 2}, {"مرحبا ", 0, 1}}},
      // Emoji are a face of their own; joiners and variation selectors stay with them.
      {"Hi 😀!", {{"Hi ", 0, 0}, {"😀", 1, 0}, {"!", 0, 0}}},
      {"👩\u200d💻 ok", {{"👩\u200d💻", 1, 0}, {" ok", 0, 0}}},
      {"\u2764\ufe0f", {{"\u2764\ufe0f", 0, 0}}},
      // An emoji between Hebrew words goes with them, right to left.
      {"אב 😀 גד", {{" גד", 0, 1}, {"😀", 1, 1}, {"אב ", 0, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(runsOf(c.line), c.runs) << c.line;
}

// Names in right-to-left scripts beside times, numbers and Latin words, as the call list, the
// ringing screen and the chat bubbles show them: each run in the order it is drawn from the
// left. A time keeps its digits in order around its colon.
TEST(TextRuns, TimesAndNumbersBesideRightToLeftNamesKeepTheirOrder) {
  const struct {
    const char* where;
    const char* line;
    std::vector<Seen> runs;
  } cases[] = {
      {"call list", "سارة · 03:41 · answered",
       {{"answered", 0, 2}, {" · ", 0, 1}, {"03:41", 0, 2}, {"سارة · ", 0, 1}}},
      {"call list", "سارة · 03:44 · missed", {{"missed", 0, 2}, {" · ", 0, 1}, {"03:44", 0, 2}, {"سارة · ", 0, 1}}},
      // The length after a Latin word goes with the word.
      {"call list", "سارة · 03:41 · answered · 01:05",
       {{"answered · 01:05", 0, 2}, {" · ", 0, 1}, {"03:41", 0, 2}, {"سارة · ", 0, 1}}},
      {"call list", "דנה · 23:59 · declined", {{"declined", 0, 2}, {" · ", 0, 1}, {"23:59", 0, 2}, {"דנה · ", 0, 1}}},
      {"call list", "Emma · 03:41 · answered", {{"Emma · 03:41 · answered", 0, 0}}},
      {"ringing screen", "سارة", {{"سارة", 0, 1}}},
      {"ringing screen", "سارة Smith", {{"Smith", 0, 2}, {"سارة ", 0, 1}}},
      // A number after a right-to-left word reads with it, in a left-to-right line too.
      {"ringing screen", "Dr. דנה 2", {{"Dr. ", 0, 0}, {"2", 0, 2}, {"דנה ", 0, 1}}},
      {"chat bubble", "See you at 03:41, שלום!", {{"See you at 03:41, ", 0, 0}, {"שלום", 0, 1}, {"!", 0, 0}}},
      {"chat bubble", "الساعة 3:41 اليوم", {{" اليوم", 0, 1}, {"3:41", 0, 2}, {"الساعة ", 0, 1}}},
      {"chat bubble", "מחיר 1,250.50 שח", {{" שח", 0, 1}, {"1,250.50", 0, 2}, {"מחיר ", 0, 1}}},
      {"chat bubble", "שלום (Emma)", {{")", 0, 1}, {"Emma", 0, 2}, {"שלום (", 0, 1}}},
      // Arabic-Indic digits read left to right as well.
      {"chat bubble", "في ٣:٤١", {{"٣:٤١", 0, 2}, {"في ", 0, 1}}},
      // Nothing strong: the line reads left to right.
      {"chat bubble", "03:41 - 05:00", {{"03:41 - 05:00", 0, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(runsOf(c.line), c.runs) << c.where << ": " << c.line;
}

TEST(TextRuns, ARightToLeftRunNamesTheScriptItIsShapedBy) {
  const auto arabic = visualRuns("مرحبا", [](char32_t) { return 0; });
  const auto hebrew = visualRuns("שלום", [](char32_t) { return 0; });
  const auto latin = visualRuns("Emma", [](char32_t) { return 0; });
  ASSERT_EQ(arabic.size(), 1u);
  ASSERT_EQ(hebrew.size(), 1u);
  ASSERT_EQ(latin.size(), 1u);
  EXPECT_STREQ(arabic[0].script, "Arab");
  EXPECT_STREQ(hebrew[0].script, "Hebr");
  EXPECT_EQ(latin[0].script, nullptr);
}

TEST(TextRuns, BrokenUtf8ReadsAsReplacementCharacters) {
  const auto cps = decodeUtf8("a\xff\xc3(b\xe2\x82");
  std::vector<char32_t> cs;
  for (const auto& cp : cps) cs.push_back(cp.c);
  EXPECT_EQ(cs, (std::vector<char32_t>{'a', 0xFFFD, 0xFFFD, '(', 'b', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(decodeUtf8("\xf0\x9f\x98\x80")[0].c, 0x1F600u);
}

// Ten pixels a byte.
std::vector<std::string> linesOf(const std::string& text, int wrapPx) {
  std::vector<std::string> out;
  for (const LineRange& l : wrapLines(text, wrapPx, [](std::string_view s) { return static_cast<int>(s.size()) * 10; }))
    out.push_back(text.substr(l.begin, l.end - l.begin));
  return out;
}

TEST(TextRuns, TextsBreakAfterSpacesAndBetweenChineseCharacters) {
  using L = std::vector<std::string>;
  const struct {
    const char* text;
    int wrapPx;
    L lines;
  } cases[] = {
      {"one two three", 70, L{"one two", "three"}},   // "one two" is exactly the width
      {"one two three", 69, L{"one", "two", "three"}},  // one pixel less
      {"one two three", 0, L{"one two three"}},
      {"one   ", 100, L{"one"}},
      {"a\nb", 0, L{"a", "b"}},
      {"a\n\nb", 100, L{"a", "", "b"}},
      {"abcdefghij x", 50, L{"abcdefghij", "x"}},  // too wide: a line of its own
      {"你好世界", 60, L{"你好", "世界"}},
      {"你好，Emma", 90, L{"你好，", "Emma"}},
      {"Emma 😀 hi", 80, L{"Emma", "😀 hi"}},  // an emoji is a word
  };
  for (const auto& c : cases) EXPECT_EQ(linesOf(c.text, c.wrapPx), c.lines) << c.text << " at " << c.wrapPx;
}

TEST(TextRuns, AWordWithoutAPlaceToBreakIsTold) {
  EXPECT_FALSE(hasBreak("Close"));
  EXPECT_FALSE(hasBreak("مرحبا"));
  EXPECT_FALSE(hasBreak("😀"));
  EXPECT_TRUE(hasBreak("a b"));
  EXPECT_TRUE(hasBreak("a\nb"));
  EXPECT_TRUE(hasBreak("你好"));
}

}  // namespace
}  // namespace fc::render
