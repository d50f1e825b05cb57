#pragma once
// The parts of a text that one font draws in one direction, in the order they appear on a
// line, and the lines a text breaks into. Shared by the desktop's fallback fonts and the
// browser's own text drawing; free of any font library.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace fc::render {

struct CodePoint {
  char32_t c = 0;
  std::uint32_t at = 0, len = 0;  // its bytes in the text
};

// The characters of UTF-8 text; a byte that starts no valid character reads as U+FFFD.
std::vector<CodePoint> decodeUtf8(std::string_view text);

// True for a character drawn from right to left (Hebrew, Arabic, Syriac, Thaana, N'Ko).
bool isRightToLeft(char32_t c);
// True for a character that is drawn with the one before it and needs no glyph of its own
// (joiners, variation selectors, combining marks, emoji skin tones) or none at all (controls).
bool joinsPrevious(char32_t c);
bool isControl(char32_t c);
// True for an emoji drawn as a picture by default: a colour face draws it before any other.
bool isEmoji(char32_t c);
// The four-letter script tag a right-to-left character is shaped by ("Arab", "Hebr", ...),
// a literal: it stays valid for the whole process.
const char* rtlScript(char32_t c);

// Consecutive characters of one face and one embedding level. An odd level is drawn from
// right to left.
struct TextRun {
  int face = 0;
  int level = 0;
  std::uint32_t begin = 0, end = 0;  // bytes of the line
  const char* script = nullptr;       // of its first right-to-left letter, if any
};

// The runs of one line in the order they are drawn from left to right. `faceOf` names the
// face that draws a character. The line's direction is that of its first strong character.
std::vector<TextRun> visualRuns(std::string_view line, const std::function<int(char32_t)>& faceOf);

// The byte ranges of the lines `text` breaks into at `wrapPx` (0: only at '\n'), breaking
// after spaces and between Chinese and Japanese characters; a piece wider than the width
// has a line of its own. `width` measures a piece of text.
struct LineRange {
  std::uint32_t begin = 0, end = 0;
};
std::vector<LineRange> wrapLines(std::string_view text, int wrapPx,
                                 const std::function<int(std::string_view)>& width);

// True when a text can be broken into lines somewhere (a space, a line break, or next to a
// Chinese or Japanese character).
bool hasBreak(std::string_view text);

}  // namespace fc::render
