// What the desktop's and the browser's drawing of mixed texts share.
#include <algorithm>
#include <cmath>

#include "engine/render/mixed_text.h"
#include "engine/render/text_runs.h"

namespace fc::render {

// Controls and joining characters are not looked up in the font, so a missing glyph for one does
// not count.
bool MixedText::needed(TTF_Font* main, std::string_view text) {
  for (const CodePoint& cp : decodeUtf8(text))
    if (isRightToLeft(cp.c) || isEmoji(cp.c) ||
        (!isControl(cp.c) && !joinsPrevious(cp.c) && !TTF_GlyphIsProvided32(main, cp.c)))
      return true;
  return false;
}

// Takes over the surfaces: each is freed and the vector emptied even when no output could be made.
// A null line still keeps its row.
SDL_Surface* stackLines(std::vector<SDL_Surface*>& lines, int height, int skip, float fx) {
  int w = 0;
  for (SDL_Surface* l : lines)
    if (l) w = std::max(w, l->w);
  const int n = static_cast<int>(lines.size());
  SDL_Surface* out = nullptr;
  if (w > 0 && n > 0)
    out = SDL_CreateRGBSurfaceWithFormat(0, w, skip * (n - 1) + height, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int i = 0; i < n; ++i) {
    SDL_Surface* l = lines[static_cast<std::size_t>(i)];
    if (!l) continue;
    if (out) {
      SDL_Rect at{static_cast<int>(std::lround(static_cast<float>(w - l->w) * fx)), i * skip, l->w, l->h};
      // Copies alpha as it is; blending onto the empty surface would darken half-transparent edge
      // pixels.
      SDL_SetSurfaceBlendMode(l, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(l, nullptr, out, &at);
    }
    SDL_FreeSurface(l);
  }
  lines.clear();
  return out;
}

}  // namespace fc::render
