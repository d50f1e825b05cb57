/*
 * Splits a line of mixed text into runs for drawing and breaks a text into lines. Both paths first
 * decode UTF-8 into code points that remember their byte offsets, so the results are byte ranges
 * of the string passed in, not copies of it. For drawing, visualRuns combines fribidi's levels
 * with the caller's choice of face, then puts the runs in screen order. For wrapping, wrapLines
 * cuts each paragraph into pieces and packs them greedily by the caller's measure.
 */
#include "engine/render/text_runs.h"

#include <algorithm>

#include <fribidi.h>

namespace fc::render {

namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

bool isWide(char32_t c) {
  return in(c, 0x2E80, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0xFF00, 0xFFEF) || in(c, 0x20000, 0x3FFFF);
}

// The embedding level of each character by the Unicode Bidirectional Algorithm (odd: right
// to left), the line being one paragraph whose direction is that of its first strong
// character (left to right when it has none).
std::vector<int> levels(const std::vector<CodePoint>& cps) {
  const auto n = static_cast<FriBidiStrIndex>(cps.size());
  std::vector<FriBidiChar> chars(cps.size());
  for (std::size_t i = 0; i < cps.size(); ++i) chars[i] = cps[i].c;
  std::vector<FriBidiCharType> types(cps.size());
  std::vector<FriBidiBracketType> brackets(cps.size());
  std::vector<FriBidiLevel> lv(cps.size());
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_ON;
  std::vector<int> out(cps.size(), 0);
  // 0: the library could not allocate; the line is drawn left to right as it is stored.
  if (n > 0 && fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, lv.data()) == 0)
    return out;
  for (std::size_t i = 0; i < cps.size(); ++i) out[i] = lv[i];
  return out;
}

}  // namespace

std::vector<CodePoint> decodeUtf8(std::string_view s) {
  std::vector<CodePoint> out;
  out.reserve(s.size());
  for (std::uint32_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte: 0xE2 >> 4 is 14, so three bytes. A continuation byte
    // such as 0x82 matches no pattern and gives 0, which counts as invalid.
    const std::uint32_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = n != 0 && i + n <= s.size();
    for (std::uint32_t k = 1; ok && k < n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      ok = (cb & 0xC0) == 0x80;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok || c > 0x10FFFF) {
      // Only one byte is skipped, so decoding picks up again at the very next byte: E2 82 41 gives
      // U+FFFD, U+FFFD, 'A'.
      out.push_back({0xFFFD, i, 1});
      ++i;
      continue;
    }
    out.push_back({c, i, n});
    i += n;
  }
  return out;
}

bool isRightToLeft(char32_t c) {
  return in(c, 0x0590, 0x08FF) || in(c, 0xFB1D, 0xFDFF) || in(c, 0xFE70, 0xFEFF) || in(c, 0x10800, 0x10FFF) ||
         in(c, 0x1E800, 0x1EFFF);
}

bool joinsPrevious(char32_t c) {
  return c == 0x200D || c == 0x200C || in(c, 0xFE00, 0xFE0F) || in(c, 0x0300, 0x036F) || in(c, 0x1F3FB, 0x1F3FF) ||
         in(c, 0xE0020, 0xE007F) || c == 0x20E3;
}

bool isControl(char32_t c) { return c < 0x20 || in(c, 0x7F, 0x9F) || in(c, 0x200B, 0x200F) || in(c, 0x2028, 0x202E); }

bool isEmoji(char32_t c) { return in(c, 0x1F000, 0x1FAFF); }

// Whatever the listed ranges miss falls through to "Arab", so isRightToLeft has to be asked first,
// as visualRuns does.
const char* rtlScript(char32_t c) {
  if (in(c, 0x0590, 0x05FF) || in(c, 0xFB1D, 0xFB4F)) return "Hebr";
  if (in(c, 0x0700, 0x074F)) return "Syrc";
  if (in(c, 0x0780, 0x07BF)) return "Thaa";
  if (in(c, 0x07C0, 0x07FF)) return "Nkoo";
  return "Arab";
}

std::vector<TextRun> visualRuns(std::string_view line, const std::function<int(char32_t)>& faceOf) {
  const std::vector<CodePoint> cps = decodeUtf8(line);
  const std::vector<int> lv = levels(cps);
  std::vector<TextRun> runs;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // A joining character stays in the run of the one before it without asking faceOf, so a change
    // of face or level cannot cut a mark off from its letter. At the start of a line it is looked
    // up like any other.
    const bool joins = i > 0 && joinsPrevious(cps[i].c);
    const int face = joins ? runs.back().face : faceOf(cps[i].c);
    const int level = joins ? runs.back().level : lv[i];
    if (runs.empty() || runs.back().face != face || runs.back().level != level)
      runs.push_back({face, level, cps[i].at, cps[i].at, nullptr});
    runs.back().end = cps[i].at + cps[i].len;
    if (isRightToLeft(cps[i].c) && !runs.back().script) runs.back().script = rtlScript(cps[i].c);
  }
  // Runs A B C D at levels 0 1 2 1: level 2 turns C alone, level 1 turns B C D, giving A D C B.
  // Only the order of the runs changes; each keeps its byte range in stored order.
  int top = 0;
  for (const TextRun& r : runs) top = std::max(top, r.level);
  // From the highest level down: every stretch at or above it turns round.
  for (int level = top; level >= 1; --level)
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  return runs;
}

namespace {

// The pieces of one paragraph a line may end after, without their trailing spaces.
struct Piece {
  std::uint32_t begin, end;
};

std::vector<Piece> pieces(std::string_view text, std::uint32_t from, std::uint32_t to) {
  std::vector<Piece> out;
  const std::vector<CodePoint> cps = decodeUtf8(text.substr(from, to - from));
  std::size_t i = 0;
  while (i < cps.size() && isSpace(cps[i].c)) ++i;
  // Between two characters a line may break where one of them is Chinese or Japanese,
  // unless the second is drawn with the first.
  auto breaksBefore = [&](std::size_t j) {
    return !joinsPrevious(cps[j].c) && (isWide(cps[j - 1].c) || isWide(cps[j].c));
  };
  while (i < cps.size()) {
    std::size_t j = i + 1;
    while (j < cps.size() && !isSpace(cps[j].c) && !breaksBefore(j)) ++j;
    const std::uint32_t end = j < cps.size() ? cps[j].at : to - from;
    // Code point offsets count from the start of the paragraph; adding `from` makes them offsets
    // into the whole text.
    out.push_back({from + cps[i].at, from + end});
    while (j < cps.size() && isSpace(cps[j].c)) ++j;
    i = j;
  }
  return out;
}

}  // namespace

std::vector<LineRange> wrapLines(std::string_view text, int wrapPx, const std::function<int(std::string_view)>& width) {
  std::vector<LineRange> lines;
  std::uint32_t from = 0;
  const auto size = static_cast<std::uint32_t>(text.size());
  // With `<=`, what follows the last '\n' gets a line even when empty: "a\n" yields two lines and
  // "" yields one.
  while (from <= size) {
    std::uint32_t to = from;
    while (to < size && text[to] != '\n') ++to;
    const std::vector<Piece> ps = pieces(text, from, to);
    if (ps.empty()) lines.push_back({from, from});
    for (std::size_t i = 0; i < ps.size();) {
      // The first piece is taken unmeasured, so every pass moves on however narrow wrapPx is.
      // Later measurements include the spaces between pieces.
      std::size_t j = i + 1;
      if (wrapPx > 0)
        while (j < ps.size() && width(text.substr(ps[i].begin, ps[j].end - ps[i].begin)) <= wrapPx) ++j;
      else
        j = ps.size();
      lines.push_back({ps[i].begin, ps[j - 1].end});
      i = j;
    }
    from = to + 1;
  }
  return lines;
}

// Repeats the break rule of pieces, so the two must change together.
bool hasBreak(std::string_view text) {
  const std::vector<CodePoint> cps = decodeUtf8(text);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (isSpace(cps[i].c) || cps[i].c == '\n') return true;
    if (i > 0 && !joinsPrevious(cps[i].c) && (isWide(cps[i - 1].c) || isWide(cps[i].c))) return true;
  }
  return false;
}

}  // namespace fc::render
