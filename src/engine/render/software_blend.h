#pragma once
// Translucent and rounded fills blended straight into the pixels of an ARGB8888 surface:
// SDL's own blending of a filled rectangle is several times slower.
#include <SDL.h>

namespace fc::render {

// A rectangle of whole pixels, [x0, x1) x [y0, y1).
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Blends `col` over `box` of `surface`, with anti-aliased corners of `radiusPx`, touching
// only the pixels inside `clip`. The caller flushes SDL's queued drawing first.
void blendFill(SDL_Surface& surface, const PixelBox& box, const PixelBox& clip, float radiusPx, SDL_Color col);

}  // namespace fc::render
