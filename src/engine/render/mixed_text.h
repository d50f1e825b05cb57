#pragma once
// Texts the main font alone cannot draw: characters it lacks (other scripts, emoji), and
// right-to-left writing. Their runs that the main font does not draw come from fallback
// fonts on the desktop and from the browser's own text drawing on the page (mixed_faces.h).
// Only a text that changed comes here: a steady text keeps its glyphs.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

namespace fc::render {

struct MixedLook {
  TTF_Font* main = nullptr;  // the text's own font at its size
  int px = 0;
  bool bold = false;
  SDL_Color colour{0, 0, 0, 255};
  float fx = 0.5f;  // where shorter lines sit: 0 left, 0.5 middle, 1 right
};

class MixedText {
 public:
  MixedText();
  ~MixedText();
  MixedText(const MixedText&) = delete;
  MixedText& operator=(const MixedText&) = delete;

  // True when `text` needs this drawing: a character `main` has no glyph for, an emoji
  // (drawn in colour even where `main` has a plain one), or one written right to left.
  static bool needed(TTF_Font* main, std::string_view text);
  // The width of `text` on one line, in pixels.
  int width(const MixedLook& look, std::string_view text);
  // The text's pixels, broken into lines at `wrapPx` (0: only at line breaks); nullptr for
  // an empty text. The caller frees the surface.
  SDL_Surface* render(const MixedLook& look, std::string_view text, int wrapPx);
  // Forgets every opened face (the text's own fonts change).
  void clear();
  // What went wrong since the last call (a fallback font that cannot be opened), each once.
  std::vector<std::string> takeWarnings();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The lines' pixels one under the other, each `skip` pixels below the last, placed by
// `fx` in the widest line's width. Frees the lines.
SDL_Surface* stackLines(std::vector<SDL_Surface*>& lines, int height, int skip, float fx);

}  // namespace fc::render
