#include "engine/ui/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/ui/components.h"

namespace fc {

RectF coverCrop(int srcW, int srcH, float frameAspect) {
  if (srcW <= 0 || srcH <= 0) return {};
  const float w = static_cast<float>(srcW), h = static_cast<float>(srcH);
  if (!(frameAspect > 0.0f) || !std::isfinite(frameAspect)) return {0.0f, 0.0f, w, h};
  if (w / h > frameAspect) {  // wider than the frame: cut the sides
    const float cw = h * frameAspect;
    return {(w - cw) * 0.5f, 0.0f, cw, h};
  }
  const float ch = w / frameAspect;  // taller: cut top and bottom
  return {0.0f, (h - ch) * 0.5f, w, ch};
}

std::shared_ptr<const ImageAsset> coverFit(const ImageAsset& src, int outW, int outH) {
  const int sw = src.width(), sh = src.height();
  if (sw <= 0 || sh <= 0 || outW < 1 || outH < 1) return nullptr;
  const RectF crop = coverCrop(sw, sh, static_cast<float>(outW) / static_cast<float>(outH));
  const auto px = src.pixels();
  const float sx = crop.w / static_cast<float>(outW), sy = crop.h / static_cast<float>(outH);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH) * 4);
  auto at = [&](int x, int y, int ch) {
    x = std::clamp(x, 0, sw - 1);
    y = std::clamp(y, 0, sh - 1);
    return static_cast<float>(px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(ch)]);
  };
  for (int oy = 0; oy < outH; ++oy) {
    const float y0 = crop.y + static_cast<float>(oy) * sy, y1 = y0 + sy;
    for (int ox = 0; ox < outW; ++ox) {
      const float x0 = crop.x + static_cast<float>(ox) * sx, x1 = x0 + sx;
      std::uint8_t* d = &out[(static_cast<std::size_t>(oy) * static_cast<std::size_t>(outW) + static_cast<std::size_t>(ox)) * 4];
      if (sx >= 1.0f && sy >= 1.0f) {  // shrinking: the mean of the covered source pixels
        const int ix0 = static_cast<int>(std::floor(x0)), ix1 = std::max(ix0 + 1, static_cast<int>(std::floor(x1)));
        const int iy0 = static_cast<int>(std::floor(y0)), iy1 = std::max(iy0 + 1, static_cast<int>(std::floor(y1)));
        float acc[4] = {0, 0, 0, 0};
        for (int y = iy0; y < iy1; ++y)
          for (int x = ix0; x < ix1; ++x)
            for (int ch = 0; ch < 4; ++ch) acc[ch] += at(x, y, ch);
        const float n = static_cast<float>((ix1 - ix0) * (iy1 - iy0));
        for (int ch = 0; ch < 4; ++ch) d[ch] = static_cast<std::uint8_t>(std::lround(acc[ch] / n));
      } else {  // enlarging: bilinear at the pixel centre
        const float cx = (x0 + x1) * 0.5f - 0.5f, cy = (y0 + y1) * 0.5f - 0.5f;
        const int bx = static_cast<int>(std::floor(cx)), by = static_cast<int>(std::floor(cy));
        const float fx = cx - static_cast<float>(bx), fy = cy - static_cast<float>(by);
        for (int ch = 0; ch < 4; ++ch) {
          const float top = at(bx, by, ch) * (1 - fx) + at(bx + 1, by, ch) * fx;
          const float bottom = at(bx, by + 1, ch) * (1 - fx) + at(bx + 1, by + 1, ch) * fx;
          d[ch] = static_cast<std::uint8_t>(std::clamp(std::lround(top * (1 - fy) + bottom * fy), 0L, 255L));
        }
      }
    }
  }
  return std::make_shared<ImageAsset>(src.name(), outW, outH, std::move(out));
}

std::shared_ptr<const ImageAsset> circleCut(const ImageAsset& src) {
  const int side = std::min(src.width(), src.height());
  if (side <= 0) return nullptr;
  auto square = coverFit(src, side, side);
  std::vector<std::uint8_t> px(square->pixels().begin(), square->pixels().end());
  const float r = static_cast<float>(side) * 0.5f;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - r, dy = static_cast<float>(y) + 0.5f - r;
      // Coverage of the pixel by the disc: 1 inside, 0 outside, linear across the rim.
      const float cover = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
      std::uint8_t& a = px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)) * 4 + 3];
      a = static_cast<std::uint8_t>(std::lround(static_cast<float>(a) * cover));
    }
  return std::make_shared<ImageAsset>(src.name(), side, side, std::move(px));
}

}  // namespace fc
