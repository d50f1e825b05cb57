// Texts in every script a user may type, drawn headless and read back by their pixels: no
// character comes out as the font's missing-glyph box, emoji have colour, right-to-left
// writing reads from the right and Arabic letters join.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>


#include <nlohmann/json.hpp>

#include "engine/render/font_fallback.h"
#include "engine/render/font_files.h"
#include "engine/render/offscreen.h"
#include "engine/render/renderer.h"
#include "engine/render/text_runs.h"
#include "support/alloc_counter.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc {
namespace {

// The inked part of a frame: white text on black, or an emoji's own colours.
struct Crop {
  int w = 0, h = 0;
  std::vector<int> rgb;
  bool any() const { return w > 0; }
  int at(int x, int y, int ch) const { return rgb[(static_cast<std::size_t>(y) * w + x) * 3 + ch]; }
  friend bool operator==(const Crop&, const Crop&) = default;
};

constexpr int kW = 400, kH = 100;

class ScriptTextTest : public ::testing::Test {
 protected:
  ScriptTextTest() : w({}, settings()) {}
  static RuntimeSettings settings() {
    RuntimeSettings s;
    s.canvasSize = {static_cast<float>(kW), static_cast<float>(kH)};
    return s;
  }
  static std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }
  // `text` drawn white, 40 units high, in the middle of a black frame.
  Crop draw(const std::string& text) {
    w.scene("s", R"({"objects": [{"name": "Root", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#000000"}], "children": [)"
                 R"({"name": "T", "rect": {"stretch": true}, "components": [{"type": "Text", "color": "#ffffff", "fontSize": 40, "text": )" +
                     quoted(text) + "}]}]}]}");
    EXPECT_TRUE(w.start("s"));
    std::string error;
    EXPECT_TRUE(capturer->render(*w.rt, kW, kH, px, &error)) << error;
    return crop();
  }
  Crop crop() const {
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (lit(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    Crop c;
    if (x1 < 0) return c;
    c.w = x1 - x0 + 1, c.h = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        for (int ch = 0; ch < 3; ++ch) c.rgb.push_back(px[(static_cast<std::size_t>(y) * kW + x) * 4 + ch]);
    return c;
  }
  bool lit(int x, int y) const {
    const auto* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
    return std::max({p[0], p[1], p[2]}) > 40;
  }
  int findIn(const Crop& part) const;
  static nlohmann::json texts() {
    std::ifstream in(std::string(FAKECALL_TEST_DATA) + "/script_texts.json");
    return nlohmann::json::parse(in);
  }

  testing::World w;
  std::unique_ptr<FrameCapturer> capturer = std::make_unique<FrameCapturer>();
  std::vector<std::uint8_t> px;
};

TEST_F(ScriptTextTest, NoCharacterOfAnyScriptIsDrawnAsTheMissingGlyphBox) {
  const Crop box = draw("\uffff");  // no font has a glyph for it: the text's font draws its box
  ASSERT_TRUE(box.any());
  const nlohmann::json table = texts();
  ASSERT_EQ(table.size(), 7u);
  for (const auto& [script, value] : table.items()) {
    const std::string text = value.get<std::string>();
    EXPECT_TRUE(draw(text).any()) << script;
    for (const render::CodePoint& cp : render::decodeUtf8(text)) {
      if (cp.c == ' ') continue;
      const std::string one = text.substr(cp.at, cp.len);
      const Crop glyph = draw(one);
      EXPECT_TRUE(glyph.any()) << script << " " << one;
      EXPECT_NE(glyph, box) << script << ": '" << one << "' is the missing-glyph box";
    }
  }
}

TEST_F(ScriptTextTest, EmojiAreDrawnInTheirOwnColours) {
  for (const char* emoji : {"😀", "🎉", "👍"}) {
    const Crop c = draw(emoji);
    ASSERT_TRUE(c.any()) << emoji;
    int coloured = 0;  // pixels far from grey
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (std::max({c.at(x, y, 0), c.at(x, y, 1), c.at(x, y, 2)}) - std::min({c.at(x, y, 0), c.at(x, y, 1), c.at(x, y, 2)}) > 80)
          ++coloured;
    EXPECT_GT(coloured, c.w * c.h / 4) << emoji;
    // At the text's size, not the emoji font's one bitmap size (109 pixels).
    EXPECT_LE(c.h, 50) << emoji;
    EXPECT_GE(c.h, 30) << emoji;
  }
}

TEST_F(ScriptTextTest, ArabicLettersJoinIntoTheirShapedForms) {
  const Crop word = draw("مرحبا");
  // The same letters kept apart by zero-width non-joiners: each in its own form.
  const Crop apart = draw("م\u200cر\u200cح\u200cب\u200cا");
  ASSERT_TRUE(word.any() && apart.any());
  EXPECT_NE(word, apart);
  EXPECT_LT(word.w, apart.w);  // joined letters are narrower than isolated ones
}

TEST_F(ScriptTextTest, HebrewReadsFromTheRight) {
  // Lamed, the first letter, is the one that rises above the others: it is drawn at the right.
  const Crop c = draw("לא");
  ASSERT_TRUE(c.any());
  long sum = 0, n = 0;
  for (int y = 0; y < c.h / 4; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.at(x, y, 0) > 40) sum += x, ++n;
  ASSERT_GT(n, 0);
  EXPECT_GT(sum / n, c.w / 2);
}

// Where `part`, as cropped, sits in the last frame drawn, by its pixels; -1 where it does not.
int ScriptTextTest::findIn(const Crop& part) const {
  for (int y0 = 0; y0 + part.h <= kH; ++y0)
    for (int x0 = 0; x0 + part.w <= kW; ++x0) {
      bool same = true;
      for (int y = 0; same && y < part.h; ++y)
        for (int x = 0; same && x < part.w; ++x)
          for (int ch = 0; same && ch < 3; ++ch)
            same = px[(static_cast<std::size_t>(y0 + y) * kW + x0 + x) * 4 + ch] == part.at(x, y, ch);
      if (same) return x0;
    }
  return -1;
}

// The time beside a right-to-left name is drawn as the time alone is, digits in order; the
// name stands to its right, where a right-to-left line begins.
TEST_F(ScriptTextTest, ATimeBesideARightToLeftNameIsDrawnInItsOwnOrder) {
  const Crop time = draw("03:41"), swapped = draw("41:03");
  const Crop arabicName = draw("سارة"), hebrewName = draw("דנה");
  ASSERT_TRUE(time.any() && swapped.any() && arabicName.any() && hebrewName.any());
  for (const auto& [line, name] : {std::pair{"سارة · 03:41", &arabicName}, std::pair{"דנה · 03:41", &hebrewName}}) {
    draw(line);
    const int at = findIn(time);
    EXPECT_GE(at, 0) << line;
    EXPECT_EQ(findIn(swapped), -1) << line;
    EXPECT_GT(findIn(*name), at) << line;
  }
}

// Shaping a right-to-left run turns the text's own font round for that run only: a Latin
// word drawn after one reads as it does where none was drawn. (A fresh capturer each time: a
// drawn text keeps its glyphs, so it must be drawn first after the run.)
TEST_F(ScriptTextTest, ALatinWordDrawnAfterARightToLeftRunIsDrawnAsBefore) {
  const Crop before = draw("Hello");
  ASSERT_TRUE(before.any());
  for (const char* rtl : {"שלום Hello", "مرحبا", "Hello سارة 03:41"}) {
    capturer = std::make_unique<FrameCapturer>();
    EXPECT_TRUE(draw(rtl).any()) << rtl;
    EXPECT_EQ(draw("Hello"), before) << "after " << rtl;
  }
}

TEST_F(ScriptTextTest, ASteadyMixedScriptTextAllocatesNothingPerFrame) {
  w.scene("s", R"({"objects": [{"name": "T", "rect": {"stretch": true}, "components": [{"type": "Text", "color": "#ffffff", "fontSize": 30, "wrap": true, "text": "Emma 😀 Привет مرحبا שלום 你好 こんにちは"}]}]})");
  ASSERT_TRUE(w.start("s"));
  OffscreenTarget target;
  std::string error;
  ASSERT_TRUE(target.create(kW, kH, &error)) << error;
  Renderer r(target.renderer(), target.surface());
  ASSERT_TRUE(r.setFonts(findFonts(""), &error)) << error;
  r.drawFrame(*w.rt);
  r.drawFrame(*w.rt);
  testing::AllocationScope scope;
  for (int i = 0; i < 20; ++i) r.drawFrame(*w.rt);
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(r.stats().textBuilds, 0);  // the glyphs were kept
  EXPECT_EQ(r.stats().texts, 1);
}

TEST(FontFallback, EachCharacterGoesToAFaceThatHasItEmojiToTheColourOne) {
  render::FontFallback fallback;
  const int emoji = fallback.faceFor(U'😀');
  ASSERT_NE(emoji, render::FontFallback::kNone);
  EXPECT_EQ(fallback.face(emoji).file, "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
  EXPECT_EQ(fallback.face(emoji).bitmapPx, 109);
  const int chinese = fallback.faceFor(U'你');
  ASSERT_NE(chinese, render::FontFallback::kNone);
  EXPECT_EQ(fallback.face(chinese).bitmapPx, 0);
  EXPECT_EQ(fallback.faceFor(U'\U0010FFFD'), render::FontFallback::kNone);  // private use: no font has it
  // Each undrawable character once; controls and joiners need no glyph.
  EXPECT_EQ(render::undrawable("Emma \U0010FFFD😀\u200d \U0010FFFD 你好\x01\uffff", render::kDejaVuRegular, fallback),
            (std::vector<char32_t>{0x10FFFD, 0xFFFF}));
  EXPECT_EQ(render::undrawable("Привет שלום", render::kDejaVuRegular, fallback), std::vector<char32_t>{});
}

// A fallback font that fontconfig lists but that cannot be opened (it was cut short after
// fontconfig read it): the text is drawn without it and the log says so once.
TEST_F(ScriptTextTest, AFallbackFontThatCannotBeOpenedIsLeftOutWithOneWarning) {
  namespace fs = std::filesystem;
  const testing::TempFolder dir("fc-fonts");
  fs::create_directories(dir / "fonts");
  const fs::path font = dir / "fonts" / "lycian.ttf";
  fs::copy_file("/usr/share/fonts/truetype/noto/NotoSansLycian-Regular.ttf", font);
  dir.write("fonts.conf", "<fontconfig><dir>" + (dir / "fonts").string() + "</dir><cachedir>" +
                              (dir / "cache").string() + "</cachedir></fontconfig>");
  ::setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  {
    render::FontFallback listing;  // fontconfig reads the font and keeps what it found
    ASSERT_EQ(listing.faceFor(U'\U00010280'), 0);
    EXPECT_EQ(listing.face(0).file, font.string());
  }
  fs::resize_file(font, 100);
  const Crop first = draw("Lycian \U00010280");
  draw("Lycian \U00010281 again");
  draw("Lycian \U00010280");
  ::unsetenv("FONTCONFIG_FILE");
  EXPECT_TRUE(first.any());  // the text's own font draws it, with a box for the letter
  EXPECT_EQ(w.warnings(), std::vector<std::string>{"font left out: " + font.string() +
                                                   ": cannot open the font (Couldn't load font file)"});
}

}  // namespace
}  // namespace fc
