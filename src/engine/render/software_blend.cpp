/*
 * Blends a colour straight into a surface's 32-bit pixels, with optional rounded corners. The fill
 * is cut to the clip box, then goes row by row: pixels near corners are weighted by their
 * coverage, while the stretch between them takes one alpha in a tight loop. Both paths use the
 * same integer arithmetic, so no seam shows where they meet.
 */
#include "engine/render/software_blend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/core/math.h"

namespace fc::render {

namespace {

// Divides by 255 to the nearest integer without a division, for products up to 255 * 255: 127
// gives 0, 128 gives 1, 65025 gives 255.
std::uint32_t div255(std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// The weights `a` and `na` add up to 255, so no channel exceeds 255 or carries into its neighbour.
// An opaque destination stays opaque: a + na = 255.
void blendPixel(std::uint32_t& px, SDL_Color c, std::uint32_t a) {
  if (a == 0) return;
  const std::uint32_t d = px, na = 255 - a;
  px = (a + div255((d >> 24) * na)) << 24 | div255(c.r * a + ((d >> 16) & 0xff) * na) << 16 |
       div255(c.g * a + ((d >> 8) & 0xff) * na) << 8 | div255(c.b * a + (d & 0xff) * na);
}

// The hot loop of translucent fills: one alpha for the whole span, vectorised by the compiler.
void blendSpan(std::uint32_t* px, int n, SDL_Color c) {
  const std::uint32_t a = c.a, na = 255 - a;
  const std::uint32_t r = c.r * a, g = c.g * a, b = c.b * a;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t d = px[i];
    px[i] = (a + div255((d >> 24) * na)) << 24 | div255(r + ((d >> 16) & 0xff) * na) << 16 |
            div255(g + ((d >> 8) & 0xff) * na) << 8 | div255(b + (d & 0xff) * na);
  }
}

}  // namespace

// `box` shapes the fill and `clip` only limits which pixels are written, so a partly clipped shape
// keeps its corners in place. Right and bottom edges are exclusive. The clip must lie inside the
// surface, since no other bound is applied here.
void blendFill(SDL_Surface& surface, const PixelBox& box, const PixelBox& clip, float radiusPx, SDL_Color col) {
  const int x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
  const int cx0 = std::max(x0, clip.x0), cy0 = std::max(y0, clip.y0);
  const int cx1 = std::min(x1, clip.x1), cy1 = std::min(y1, clip.y1);
  if (cx1 <= cx0 || cy1 <= cy0) return;
  // The same quarter-pixel rounding as in ShapeCache, so both ways of drawing give equal corners.
  const float rad = std::round(radiusPx * 4.0f) * 0.25f;
  const float hw = static_cast<float>(x1 - x0) * 0.5f, hh = static_cast<float>(y1 - y0) * 0.5f;
  const int corner = static_cast<int>(std::ceil(rad));
  for (int y = cy0; y < cy1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface.pixels) +
                                                static_cast<std::ptrdiff_t>(y) * surface.pitch);
    const float dy = std::max(0.0f, std::fabs(static_cast<float>(y - y0) + 0.5f - hh) - (hh - rad));
    auto covered = [&](int x) {
      const float dx = std::max(0.0f, std::fabs(static_cast<float>(x - x0) + 0.5f - hw) - (hw - rad));
      const float cover = clamp01(rad - std::sqrt(dx * dx + dy * dy) + 0.5f);
      blendPixel(row[x], col, static_cast<std::uint32_t>(std::lround(static_cast<float>(col.a) * cover)));
    };
    if (dy > 0.0f) {
      for (int x = cx0; x < cx1; ++x) covered(x);
      continue;
    }
    // Corners at both ends, one alpha in between.
    const int mid0 = std::clamp(x0 + corner, cx0, cx1), mid1 = std::clamp(x1 - corner, mid0, cx1);
    // The three runs never overlap, as a pixel blended twice would come out too strong. In a box 6
    // wide with corner 4, `mid0` is 4 and `mid1` is raised from 2 to 4, leaving the middle span
    // empty.
    for (int x = cx0; x < mid0; ++x) covered(x);
    blendSpan(row + mid0, mid1 - mid0, col);
    for (int x = mid1; x < cx1; ++x) covered(x);
  }
}

}  // namespace fc::render
