#pragma once
// Fonts and the rendered glyphs of texts: a text is rendered anew only when its words or
// its look changed (a clock that ticks once a second renders once a second).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/render/draw_target.h"
#include "engine/render/mixed_text.h"
#include "engine/render/renderer.h"
#include "engine/render/scaled_copies.h"

namespace fc::render {

// Horizontal and vertical fractions of an alignment: 0 start, 0.5 middle, 1 end.
void fractions(TextAlign a, float& fx, float& fy);

// What shapes a text's pixels besides the text itself.
struct TextLook {
  int px = 0, wrapPx = 0;
  bool bold = false;
  TextAlign align = TextAlign::Center;
  std::uint8_t r = 0, g = 0, b = 0;  // glyphs carry their colour: tinting while copying is slow in software
  friend bool operator==(const TextLook&, const TextLook&) = default;
};

struct CachedText {
  const void* owner = nullptr;  // the Text component; nullptr for overlay texts
  std::string text;
  TextLook look;
  SDL_Texture* tex = nullptr;  // nullptr for an empty text or one the font cannot render
  int w = 0, h = 0;
  std::uint64_t used = 0;
};

class GlyphCache {
 public:
  // Lifetime: `target` and `scaled` must outlive the cache.
  GlyphCache(DrawTarget& target, ScaledCopies& scaled);
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // Forgets every font and text and opens `files`. False with a message naming the file
  // when one cannot be opened; ready() says which.
  bool setFonts(const FontFiles& files, std::string* error);
  bool ready() const { return fontsOk_; }
  const FontFiles& files() const { return files_; }
  // Why there are no fonts, while !ready().
  const std::string& problem() const { return fontError_; }

  // The glyphs of `text` in `look`, current for this frame. A Text component (`owner`)
  // keeps one entry; overlay texts (no owner) are found by their words and look.
  // Lifetime: the entry holds until the next textFor, endFrame or setFonts.
  const CachedText& textFor(const void* owner, std::string_view text, const TextLook& look);
  void endFrame();
  // What went wrong while drawing texts since the last call (a fallback font that cannot
  // be opened), each said once.
  std::vector<std::string> takeWarnings();

 private:
  struct Font {
    bool bold;
    int px;
    TTF_Font* font;
  };
  TTF_Font* font(bool bold, int px);
  void build(CachedText& e);
  SDL_Surface* plain(TTF_Font* f, const CachedText& e, float fx, int wrapPx);
  void closeAll();

  DrawTarget& t_;
  ScaledCopies& scaled_;
  bool ttf_ = false;
  FontFiles files_;
  bool fontsOk_ = false;
  std::string fontError_ = "no fonts were set";
  std::vector<Font> fonts_;
  std::vector<CachedText> texts_;
  MixedText mixed_;  // its faces are closed at the start of the destructor, before TTF_Quit
};

}  // namespace fc::render
