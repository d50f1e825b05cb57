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

namespace {

// std::lround of a value that is not negative, without a call: in double, v + 0.5 is exact for
// every float below 2^24 that could round up, so truncating it rounds half away from zero.
inline long roundUp(float v) { return static_cast<long>(static_cast<double>(v) + 0.5); }

// Where output column (or row) i of a cover fit reads, along one axis: the source pixels
// [lo, hi) it averages when shrinking, or the left one and the weight of the next when
// enlarging. The same sums in the same order as a pixel-by-pixel walk, found once per axis.
struct Span {
  int lo, hi;
  float f;
};

std::vector<Span> spans(float start, float step, int count, bool shrink) {
  std::vector<Span> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float a = start + static_cast<float>(i) * step, b = a + step;
    Span& s = out[static_cast<std::size_t>(i)];
    if (shrink) {
      s.lo = static_cast<int>(std::floor(a));
      s.hi = std::max(s.lo + 1, static_cast<int>(std::floor(b)));
      s.f = 0.0f;
    } else {
      const float c = (a + b) * 0.5f - 0.5f;
      s.lo = static_cast<int>(std::floor(c));
      s.f = c - static_cast<float>(s.lo);
      s.hi = s.lo + 1;
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<const ImageAsset> coverFit(const ImageAsset& src, int outW, int outH) {
  const int sw = src.width(), sh = src.height();
  if (sw <= 0 || sh <= 0 || outW < 1 || outH < 1) return nullptr;
  const RectF crop = coverCrop(sw, sh, static_cast<float>(outW) / static_cast<float>(outH));
  const auto px = src.pixels();
  const float sx = crop.w / static_cast<float>(outW), sy = crop.h / static_cast<float>(outH);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH) * 4);
  const auto row = [&](int y) { return px.data() + static_cast<std::size_t>(std::clamp(y, 0, sh - 1)) * static_cast<std::size_t>(sw) * 4; };
  const auto col = [&](int x) { return static_cast<std::size_t>(std::clamp(x, 0, sw - 1)) * 4; };
  // One to one: a copy of the cropped rows.
  if (sx == 1.0f && sy == 1.0f && crop.x == std::floor(crop.x) && crop.y == std::floor(crop.y)) {
    for (int oy = 0; oy < outH; ++oy)
      std::copy_n(row(static_cast<int>(crop.y) + oy) + col(static_cast<int>(crop.x)), static_cast<std::size_t>(outW) * 4,
                  out.data() + static_cast<std::size_t>(oy) * static_cast<std::size_t>(outW) * 4);
    return std::make_shared<ImageAsset>(src.name(), outW, outH, std::move(out));
  }
  const bool shrink = sx >= 1.0f && sy >= 1.0f;
  const std::vector<Span> xs = spans(crop.x, sx, outW, shrink), ys = spans(crop.y, sy, outH, shrink);
  std::uint8_t* d = out.data();
  for (const Span& y : ys) {
    for (const Span& x : xs) {
      if (shrink) {  // the mean of the covered source pixels
        // Summed as integers: exact, as the float sums of whole values were below 2^24.
        std::uint64_t acc[4] = {0, 0, 0, 0};
        for (int yy = y.lo; yy < y.hi; ++yy) {
          const std::uint8_t* r = row(yy);
          for (int xx = x.lo; xx < x.hi; ++xx) {
            const std::uint8_t* p = r + col(xx);
            acc[0] += p[0], acc[1] += p[1], acc[2] += p[2], acc[3] += p[3];
          }
        }
        const float n = static_cast<float>((x.hi - x.lo) * (y.hi - y.lo));
        for (int ch = 0; ch < 4; ++ch) d[ch] = static_cast<std::uint8_t>(roundUp(static_cast<float>(acc[ch]) / n));
      } else {  // bilinear at the pixel centre
        const std::uint8_t *r0 = row(y.lo), *r1 = row(y.hi);
        const std::size_t c0 = col(x.lo), c1 = col(x.hi);
        for (int ch = 0; ch < 4; ++ch) {
          const auto at = [&](const std::uint8_t* r, std::size_t c) { return static_cast<float>(r[c + static_cast<std::size_t>(ch)]); };
          const float top = at(r0, c0) * (1 - x.f) + at(r0, c1) * x.f;
          const float bottom = at(r1, c0) * (1 - x.f) + at(r1, c1) * x.f;
          d[ch] = static_cast<std::uint8_t>(std::clamp(roundUp(top * (1 - y.f) + bottom * y.f), 0L, 255L));
        }
      }
      d += 4;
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
