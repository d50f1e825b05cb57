#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/video/video_file.h"

namespace fc {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// A w x h RGBA picture of the given colours, row after row.
std::vector<std::uint8_t> picture(const std::vector<Rgb>& colours) {
  std::vector<std::uint8_t> out;
  for (const Rgb& c : colours) out.insert(out.end(), {c.r, c.g, c.b, 255});
  return out;
}

// The pictures the browser hands over in RGBA come out in the planes as BT.601 at limited
// range, as the desktop's decoder path gives them: the primaries, white, black and grey.
TEST(VideoTexture, RgbaBecomesLimitedRangeYuv) {
  const struct {
    Rgb rgb;
    int y, u, v;
  } cases[] = {
      {{255, 255, 255}, 235, 128, 128}, {{0, 0, 0}, 16, 128, 128},  {{128, 128, 128}, 126, 128, 128},
      {{255, 0, 0}, 81, 90, 240},       {{0, 255, 0}, 145, 54, 34}, {{0, 0, 255}, 41, 240, 110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.rgb.r} << "," << int{c.rgb.g} << "," << int{c.rgb.b});
    VideoTexture tex(2, 2);
    const auto rgba = picture({c.rgb, c.rgb, c.rgb, c.rgb});
    const auto before = tex.version();
    tex.fillFromRgba(rgba.data(), 8);
    EXPECT_EQ(tex.version(), before + 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tex.plane(0)[(i / 2) * tex.pitch(0) + i % 2], c.y);
    EXPECT_EQ(tex.plane(1)[0], c.u);
    EXPECT_EQ(tex.plane(2)[0], c.v);
  }
}

// An odd width and height: the last column's and the last row's U and V come from the pixels
// there are; rows are read `stride` bytes apart; nothing past a row's pixels is written.
TEST(VideoTexture, OddSizesTakeTheirLastColumnAndRowWhole) {
  const Rgb w{255, 255, 255}, k{0, 0, 0}, r{255, 0, 0}, b{0, 0, 255};
  // 3x3 with a spare pixel at the end of each row (a stride of 16 bytes), never read.
  const auto rgba = picture({w, k, r, b, /**/ k, w, b, r, /**/ w, k, r, b});
  VideoTexture tex(3, 3);
  tex.fillFromRgba(rgba.data(), 16);
  const std::uint8_t* y = tex.plane(0);
  const int yp = tex.pitch(0), cp = tex.pitch(1);
  EXPECT_EQ((std::vector<int>{y[0], y[1], y[2], y[yp], y[yp + 1], y[yp + 2], y[2 * yp], y[2 * yp + 1], y[2 * yp + 2]}),
            (std::vector<int>{235, 16, 81, 16, 235, 41, 235, 16, 81}));
  const std::uint8_t* u = tex.plane(1);
  const std::uint8_t* v = tex.plane(2);
  // Top left block: white, black, black, white: grey. Top right: red over blue.
  EXPECT_EQ(u[0], 128);
  EXPECT_EQ(v[0], 128);
  EXPECT_EQ(u[1], 165);
  EXPECT_EQ(v[1], 175);
  // Bottom row alone: white, black; then red.
  EXPECT_EQ(u[cp], 128);
  EXPECT_EQ(v[cp], 128);
  EXPECT_EQ(u[cp + 1], 90);
  EXPECT_EQ(v[cp + 1], 240);
  // Past the pixels: still the black the texture started as.
  EXPECT_EQ(y[3], 16);
  EXPECT_EQ(u[2], 128);
}

// The browser's planes: a rectangle of the video's own size is copied byte for byte whether U
// and V come apart (I420) or interleaved (NV12); a larger one is scaled, each sample blended
// from the four around its centre.
TEST(VideoTexture, BrowserPlanesAreCopiedOrScaled) {
  // 6x2 luma 0..11, chroma 3x1: U 100, 110, 120 and V 200, 210, 220.
  const std::uint8_t y[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::uint8_t u[3] = {100, 110, 120}, v[3] = {200, 210, 220};
  const std::uint8_t uv[6] = {100, 200, 110, 210, 120, 220};
  const VideoTexture::Yuv420 i420{y, u, v, 6, 3, 3, 6, 2, false};
  const VideoTexture::Yuv420 nv12{y, uv, nullptr, 6, 6, 0, 6, 2, true};
  for (const auto* src : {&i420, &nv12}) {
    SCOPED_TRACE(src->interleaved ? "NV12" : "I420");
    VideoTexture tex(4, 2);
    tex.fillFromYuv(*src, 2, 0, 4, 2);
    const std::uint8_t* p = tex.plane(0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3], p[tex.pitch(0)], p[tex.pitch(0) + 3]}),
              (std::vector<int>{2, 3, 4, 5, 8, 11}));
    EXPECT_EQ((std::vector<int>{tex.plane(1)[0], tex.plane(1)[1], tex.plane(2)[0], tex.plane(2)[1]}),
              (std::vector<int>{110, 120, 210, 220}));
  }
  // Halved: each output sample between two columns of a ramp; U and V between their two.
  const std::uint8_t ramp[8] = {0, 100, 200, 255, 0, 100, 200, 255};
  const std::uint8_t cu[2] = {50, 150}, cv[2] = {90, 90};
  VideoTexture half(2, 1);
  half.fillFromYuv({ramp, cu, cv, 4, 2, 2, 4, 2, false}, 0, 0, 4, 2);
  EXPECT_EQ(half.plane(0)[0], 50);
  EXPECT_EQ(half.plane(0)[1], 228);
  EXPECT_EQ(half.plane(1)[0], 100);
  EXPECT_EQ(half.plane(2)[0], 90);
}

}  // namespace
}  // namespace fc
