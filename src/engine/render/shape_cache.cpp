/*
 * Paints filled rectangles with smooth corners into streaming textures and hands the same texture
 * out again while size, rounded radius and colour match. Each request stamps the shape with the
 * draw target's frame number, and the end-of-frame pass destroys those whose stamp is too old. The
 * cache owns the textures, so callers must not destroy them.
 */
#include "engine/render/shape_cache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fc::render {

namespace {

// Paints w x h pixels of one colour, with the corners of radius `rad` anti-aliased.
void paintShape(void* pixels, int pitch, int w, int h, float rad, std::uint32_t argb, float alpha) {
  const float hw = static_cast<float>(w) * 0.5f, hh = static_cast<float>(h) * 0.5f;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
    // How far the pixel centre lies beyond the inner rectangle that is left after taking `rad` off
    // each side; zero inside it. With radius 4 and width 20, column 0 gives 9.5 - 6 = 3.5, which
    // on a straight edge means coverage 4 - 3.5 + 0.5 = 1. The corner pixel is 4.95 away and gets
    // 0.
    const float dy = std::max(0.0f, std::fabs(static_cast<float>(y) + 0.5f - hh) - (hh - rad));
    for (int x = 0; x < w; ++x) {
      const float dx = std::max(0.0f, std::fabs(static_cast<float>(x) + 0.5f - hw) - (hw - rad));
      if (dx == 0.0f && dy == 0.0f) {
        row[x] = argb;
        continue;
      }
      // Coverage of the pixel by the rounded corner, from its distance to the arc.
      const float cover = clamp01(rad - std::sqrt(dx * dx + dy * dy) + 0.5f);
      const auto a = static_cast<std::uint32_t>(std::lround(alpha * cover));
      // Only alpha carries the coverage: blending multiplies the colour by alpha later, so scaling
      // it here too would darken the edge.
      row[x] = (argb & 0x00ffffffu) | a << 24;
    }
  }
}

}  // namespace

ShapeCache::~ShapeCache() {
  for (auto& t : shapes_) SDL_DestroyTexture(t.tex);
}

SDL_Texture* ShapeCache::shapeFor(int w, int h, float radiusPx, SDL_Color col) {
  // Rounding to quarter pixels lets nearly equal radii share a texture: 5.1 becomes 20 quarters,
  // that is 5.0. The painting uses the rounded value too, so the result does not depend on which
  // radius was asked for first.
  const int radiusQ = static_cast<int>(std::lround(radiusPx * 4.0f));
  const std::uint32_t argb = static_cast<std::uint32_t>(col.a) << 24 | static_cast<std::uint32_t>(col.r) << 16 |
                             static_cast<std::uint32_t>(col.g) << 8 | col.b;
  for (auto& e : shapes_)
    if (e.w == w && e.h == h && e.radiusQ == radiusQ && e.argb == argb) {
      e.used = t_.frame;
      return e.tex;
    }
  SDL_Texture* tex = SDL_CreateTexture(t_.r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!tex) return nullptr;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
    SDL_DestroyTexture(tex);
    return nullptr;
  }
  paintShape(pixels, pitch, w, h, static_cast<float>(radiusQ) * 0.25f, argb, static_cast<float>(col.a));
  SDL_UnlockTexture(tex);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  shapes_.push_back({w, h, radiusQ, argb, tex, t_.frame});
  return tex;
}

void ShapeCache::endFrame() {
  std::erase_if(shapes_, [&](CachedShape& t) {
    const bool old = t.used + 2 < t_.frame;
    if (old) SDL_DestroyTexture(t.tex);
    return old;
  });
}

}  // namespace fc::render
