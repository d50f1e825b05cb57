// The texture a video draws into, in both builds, and the conversion of an RGBA picture into
// its planes (the browser hands its decoded pictures over as RGBA).
#include <algorithm>
#include <cstdint>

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

}  // namespace fc
