#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/ui/components.h"
#include "engine/ui/picture_fit.h"

namespace fc {
namespace {

// A picture whose left half is red and right half blue, with a green row at the top.
ImageAsset halves(int w, int h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = x < w / 2 ? 255 : 0;
      p[1] = y == 0 ? 255 : 0;
      p[2] = x < w / 2 ? 0 : 255;
      p[3] = 255;
    }
  return ImageAsset("halves", w, h, std::move(px));
}

const std::uint8_t* at(const ImageAsset& img, int x, int y) {
  return &img.pixels()[(static_cast<std::size_t>(y) * img.width() + x) * 4];
}

TEST(CoverFit, TheCropIsTheLargestCentredRectangleOfTheFramesShape) {
  const struct {
    int w, h;
    float aspect;
    RectF crop;
  } cases[] = {
      {640, 480, 9.0f / 16.0f, {185.0f, 0.0f, 270.0f, 480.0f}},   // landscape photo in a portrait frame
      {1080, 1920, 1.0f, {0.0f, 420.0f, 1080.0f, 1080.0f}},        // portrait photo in a square
      {500, 500, 1.0f, {0.0f, 0.0f, 500.0f, 500.0f}},              // same shape: nothing cut
      {3840, 2160, 540.0f / 960.0f, {1312.5f, 0.0f, 1215.0f, 2160.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    const RectF r = coverCrop(c.w, c.h, c.aspect);
    EXPECT_NEAR(r.x, c.crop.x, 0.01f);
    EXPECT_NEAR(r.y, c.crop.y, 0.01f);
    EXPECT_NEAR(r.w, c.crop.w, 0.01f);
    EXPECT_NEAR(r.h, c.crop.h, 0.01f);
    EXPECT_NEAR(r.w / r.h, c.aspect, 0.001f);
  }
}

TEST(CoverFit, APictureFillsItsFrameWithoutStretchingAndKeepsItsCentre) {
  // 640x480 into 90x160: the middle 270x480 columns are kept, so both halves stay equal
  // and the top row stays at the top (nothing is squeezed).
  const ImageAsset src = halves(640, 480);
  auto out = coverFit(src, 90, 160);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width(), 90);
  EXPECT_EQ(out->height(), 160);
  EXPECT_EQ(at(*out, 10, 80)[0], 255);  // left: red
  EXPECT_EQ(at(*out, 80, 80)[2], 255);  // right: blue
  EXPECT_GT(at(*out, 10, 0)[1], 0);     // the green top row is still the first row
  EXPECT_EQ(at(*out, 10, 1)[1], 0);
  // Enlarging keeps the shape too.
  auto big = coverFit(halves(4, 4), 8, 16);
  ASSERT_TRUE(big);
  EXPECT_EQ(at(*big, 0, 8)[0], 255);
  EXPECT_EQ(at(*big, 7, 8)[2], 255);
  EXPECT_FALSE(coverFit(src, 0, 10));
}

// A w x h picture whose red channel holds `red` row by row, the other channels 0 and alpha 255.
ImageAsset reds(int w, int h, std::vector<int> red) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, 0);
  for (std::size_t i = 0; i < red.size(); ++i) {
    px[i * 4] = static_cast<std::uint8_t>(red[i]);
    px[i * 4 + 3] = 255;
  }
  return ImageAsset("reds", w, h, std::move(px));
}

// The values of each path of the fit, worked by hand: means of the covered pixels when
// shrinking (or at one scale), bilinear weights at pixel centres when enlarging, a copy one
// to one; halves round away from zero.
TEST(CoverFit, EachPathGivesTheValuesWorkedByHand) {
  const struct {
    const char* what;
    ImageAsset src;
    int w, h;
    std::vector<int> red;  // of the result, row by row
  } cases[] = {
      {"shrink: 2x2 means", reds(4, 2, {0, 10, 2, 3, 40, 50, 2, 3}), 2, 1, {25, 3}},
      {"shrink: 45.25", reds(4, 2, {20, 30, 0, 0, 60, 71, 0, 0}), 2, 1, {45, 0}},
      {"enlarge: a quarter and three", reds(2, 1, {0, 10}), 4, 2, {0, 3, 8, 10, 0, 3, 8, 10}},
      {"one to one: the middle columns", reds(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}), 2, 2, {2, 3, 6, 7}},
      {"half a pixel off at one scale: the pixel each starts in", reds(3, 2, {0, 10, 21, 0, 10, 21}), 2, 2, {0, 10, 0, 10}},
      {"half a pixel off, enlarged", reds(3, 2, {0, 10, 21, 0, 10, 21}), 4, 4,
       {3, 8, 13, 18, 3, 8, 13, 18, 3, 8, 13, 18, 3, 8, 13, 18}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = coverFit(c.src, c.w, c.h);
    ASSERT_TRUE(out);
    std::vector<int> red, alpha;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        red.push_back(at(*out, x, y)[0]);
        alpha.push_back(at(*out, x, y)[3]);
      }
    EXPECT_EQ(red, c.red);
    EXPECT_EQ(alpha, std::vector<int>(red.size(), 255));
  }
}

TEST(CircleCut, AnyPictureBecomesARoundPictureOfItsShorterSide) {
  auto round = circleCut(halves(300, 200));
  ASSERT_TRUE(round);
  EXPECT_EQ(round->width(), 200);
  EXPECT_EQ(round->height(), 200);
  EXPECT_EQ(at(*round, 0, 0)[3], 0);        // corners are transparent
  EXPECT_EQ(at(*round, 199, 199)[3], 0);
  EXPECT_EQ(at(*round, 100, 100)[3], 255);  // the centre is opaque
  EXPECT_EQ(at(*round, 100, 2)[3], 255);    // inside the rim at the top
  EXPECT_EQ(at(*round, 20, 20)[3], 0);      // outside the disc near a corner
  const int edge = at(*round, 28, 30)[3];   // the rim is soft, neither cut nor full
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
}

}  // namespace
}  // namespace fc
