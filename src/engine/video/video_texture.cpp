// The texture a video draws into, in both builds, and the conversion of an RGBA picture into
// its planes (the browser hands its decoded pictures over as RGBA).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/video/video_file.h"

namespace fc {

VideoTexture::VideoTexture(int w, int h) : w_(w), h_(h) {
  constexpr std::size_t kAlign = 64;
  auto padded = [&](int n) { return (static_cast<std::size_t>(n) + kAlign - 1) / kAlign * kAlign; };
  planes_.yPitch = static_cast<int>(padded(w));
  planes_.uvPitch = static_cast<int>(padded((w + 1) / 2));
  const std::size_t ySize = planes_.yPitch * static_cast<std::size_t>(h + 1);
  const std::size_t uvSize = planes_.uvPitch * static_cast<std::size_t>((h + 1) / 2 + 1);
  buffer_.assign(kAlign + ySize + 2 * uvSize, 0);
  const auto at = reinterpret_cast<std::uintptr_t>(buffer_.data());
  offset_[0] = (kAlign - at % kAlign) % kAlign;
  offset_[1] = offset_[0] + ySize;
  offset_[2] = offset_[1] + uvSize;
  buffer_.resize(offset_[2] + uvSize);
  // Black: Y at its floor, U and V at their middle.
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(offset_[0]), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_[1]), 16);
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(offset_[1]), buffer_.end(), 128);
  planes_.y = plane(0);
  planes_.u = plane(1);
  planes_.v = plane(2);
}


namespace {

// BT.601 at limited range (Y 16..235, U and V 16..240) in 16-bit fixed point, rounded: the
// weights of the studio-swing matrix the desktop's decoder path uses for the same picture.
constexpr int kYr = 16829, kYg = 33039, kYb = 6416;
constexpr int kUr = -9714, kUg = -19070, kUb = 28784;
constexpr int kVr = 28784, kVg = -24103, kVb = -4681;

inline std::uint8_t luma(const std::uint8_t* p) {
  return static_cast<std::uint8_t>((kYr * p[0] + kYg * p[1] + kYb * p[2] + (16 << 16) + (1 << 15)) >> 16);
}

// One row pair: Y for both rows, U and V from each 2x2 block's summed colour (an odd last
// column or row counts its pixels twice).
void rowPair(const std::uint8_t* a, const std::uint8_t* b, int w, std::uint8_t* ya, std::uint8_t* yb, std::uint8_t* u,
             std::uint8_t* v) {
  for (int x = 0; x < w; ++x) {
    ya[x] = luma(a + 4 * x);
    if (yb) yb[x] = luma(b + 4 * x);
  }
  const std::uint8_t* rb = b ? b : a;
  for (int x = 0; x < w; x += 2) {
    const int x1 = std::min(x + 1, w - 1);
    int s[3];
    for (int c = 0; c < 3; ++c) s[c] = a[4 * x + c] + a[4 * x1 + c] + rb[4 * x + c] + rb[4 * x1 + c];
    constexpr int kRound = (128 << 18) + (1 << 17);
    u[x / 2] = static_cast<std::uint8_t>(std::clamp((kUr * s[0] + kUg * s[1] + kUb * s[2] + kRound) >> 18, 0, 255));
    v[x / 2] = static_cast<std::uint8_t>(std::clamp((kVr * s[0] + kVg * s[1] + kVb * s[2] + kRound) >> 18, 0, 255));
  }
}

}  // namespace

void VideoTexture::fillFromRgba(const std::uint8_t* rgba, int stride) {
  for (int y = 0; y < h_; y += 2) {
    const std::uint8_t* a = rgba + static_cast<std::ptrdiff_t>(y) * stride;
    const bool pair = y + 1 < h_;
    std::uint8_t* ya = plane(0) + static_cast<std::ptrdiff_t>(y) * planes_.yPitch;
    rowPair(a, pair ? a + stride : nullptr, w_, ya, pair ? ya + planes_.yPitch : nullptr,
            plane(1) + static_cast<std::ptrdiff_t>(y / 2) * planes_.uvPitch, plane(2) + static_cast<std::ptrdiff_t>(y / 2) * planes_.uvPitch);
  }
  touch();
}

namespace {

// One plane's samples (`step` apart in a row: 2 for NV12's interleaved U and V) from the
// rectangle at (x, y) of w x h samples, into dw x dh: copied when it is that size at whole
// samples, else each output sample blended from the four source samples around its centre
// (8-bit weights; the columns' positions and weights worked out once per call).
void scalePlane(const std::uint8_t* src, int stride, int step, int planeW, int planeH, float x, float y, float w, float h,
                std::uint8_t* dst, int pitch, int dw, int dh) {
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  if (static_cast<float>(dw) == w && static_cast<float>(dh) == h && static_cast<float>(ix) == x &&
      static_cast<float>(iy) == y) {
    for (int r = 0; r < dh; ++r) {
      const std::uint8_t* in = src + static_cast<std::ptrdiff_t>(iy + r) * stride + static_cast<std::ptrdiff_t>(ix) * step;
      std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(r) * pitch;
      if (step == 1) {
        std::memcpy(out, in, static_cast<std::size_t>(dw));
      } else {
        for (int c = 0; c < dw; ++c) out[c] = in[2 * c];
      }
    }
    return;
  }
  const double kx = static_cast<double>(w) / dw, ky = static_cast<double>(h) / dh;
  // Source position of an output sample's centre, in 1/256 samples, clamped to the plane.
  auto at = [](double pos, int n, int& i0, int& i1) {
    const int f = std::max(0, static_cast<int>(std::lround(pos * 256.0)));
    i0 = std::min(f >> 8, n - 1);
    i1 = std::min(i0 + 1, n - 1);
    return f & 0xFF;
  };
  thread_local std::vector<int> columns;  // per output column: x0, x1 (in bytes), weight
  if (columns.size() < static_cast<std::size_t>(dw) * 3) columns.resize(static_cast<std::size_t>(dw) * 3);
  for (int c = 0; c < dw; ++c) {
    int x0 = 0, x1 = 0;
    columns[3 * c + 2] = at(x + (c + 0.5) * kx - 0.5, planeW, x0, x1);
    columns[3 * c] = x0 * step, columns[3 * c + 1] = x1 * step;
  }
  for (int r = 0; r < dh; ++r) {
    int y0 = 0, y1 = 0;
    const int wy = at(y + (r + 0.5) * ky - 0.5, planeH, y0, y1);
    const std::uint8_t* a = src + static_cast<std::ptrdiff_t>(y0) * stride;
    const std::uint8_t* b = src + static_cast<std::ptrdiff_t>(y1) * stride;
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(r) * pitch;
    const int* col = columns.data();
    for (int c = 0; c < dw; ++c, col += 3) {
      const int wx = col[2];
      const int top = a[col[0]] * (256 - wx) + a[col[1]] * wx, bottom = b[col[0]] * (256 - wx) + b[col[1]] * wx;
      out[c] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
    }
  }
}

}  // namespace

void VideoTexture::fillFromYuv(const Yuv420& src, float x, float y, float w, float h) {
  scalePlane(src.y, src.yStride, 1, src.w, src.h, x, y, w, h, plane(0), planes_.yPitch, w_, h_);
  const int cw = (src.w + 1) / 2, ch = (src.h + 1) / 2, dw = (w_ + 1) / 2, dh = (h_ + 1) / 2;
  // U and V sit at even pixels: a copied rectangle keeps them whole.
  const float ux = x / 2, uy = y / 2, uw = static_cast<float>(dw) * (w / static_cast<float>(w_)),
              uh = static_cast<float>(dh) * (h / static_cast<float>(h_));
  if (src.interleaved) {
    scalePlane(src.u, src.uStride, 2, cw, ch, ux, uy, uw, uh, plane(1), planes_.uvPitch, dw, dh);
    scalePlane(src.u + 1, src.uStride, 2, cw, ch, ux, uy, uw, uh, plane(2), planes_.uvPitch, dw, dh);
  } else {
    scalePlane(src.u, src.uStride, 1, cw, ch, ux, uy, uw, uh, plane(1), planes_.uvPitch, dw, dh);
    scalePlane(src.v, src.vStride, 1, cw, ch, ux, uy, uw, uh, plane(2), planes_.uvPitch, dw, dh);
  }
  touch();
}

}  // namespace fc
