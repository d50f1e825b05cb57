#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/camera/v4l2_camera.h"

namespace fc::platform {
namespace {

class V4l2Listing : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("fc_v4l2_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void touch(const char* name) { std::ofstream(dir_ / name) << "not a device"; }
  std::filesystem::path dir_;
};

TEST_F(V4l2Listing, DirectoryWithoutVideoNodesListsNoCamera) {
  V4l2CameraSystem cams(dir_.string());
  EXPECT_TRUE(cams.devices().empty());
  EXPECT_EQ(cams.createTexture("anything", 640, 480), nullptr);
  cams.tick(0.0);
  EXPECT_EQ(cams.openCount(), 0);
}

TEST_F(V4l2Listing, NodesThatAreNotCaptureDevicesAreLeftOut) {
  touch("video0");
  touch("video12");
  touch("videoX");
  V4l2CameraSystem cams(dir_.string());
  EXPECT_TRUE(cams.devices().empty());
}

TEST_F(V4l2Listing, MissingDirectoryListsNoCamera) {
  V4l2CameraSystem cams((dir_ / "absent").string());
  EXPECT_TRUE(cams.devices().empty());
}

struct YuvCase {
  const char* colour;
  std::uint8_t y, u, v;
  std::uint8_t r, g, b;
};

class YuyvConversion : public testing::TestWithParam<YuvCase> {};

TEST_P(YuyvConversion, GivesTheStudioRangeColour) {
  const auto& c = GetParam();
  const std::vector<std::uint8_t> src = {c.y, c.u, c.y, c.v};
  std::vector<std::uint8_t> dst(8, 0);
  yuyvToRgba(src, 2, 1, 4, dst);
  for (int px = 0; px < 2; ++px) {
    EXPECT_NEAR(dst[px * 4 + 0], c.r, 2) << c.colour;
    EXPECT_NEAR(dst[px * 4 + 1], c.g, 2) << c.colour;
    EXPECT_NEAR(dst[px * 4 + 2], c.b, 2) << c.colour;
    EXPECT_EQ(dst[px * 4 + 3], 255) << c.colour;
  }
}

INSTANTIATE_TEST_SUITE_P(Colours, YuyvConversion,
                         testing::Values(YuvCase{"black", 16, 128, 128, 0, 0, 0},
                                         YuvCase{"white", 235, 128, 128, 255, 255, 255},
                                         YuvCase{"grey", 126, 128, 128, 128, 128, 128},
                                         YuvCase{"red", 81, 90, 240, 255, 0, 0},
                                         YuvCase{"green", 145, 54, 34, 0, 255, 0},
                                         YuvCase{"blue", 41, 240, 110, 0, 0, 255},
                                         YuvCase{"below black clamps", 0, 128, 128, 0, 0, 0},
                                         YuvCase{"above white clamps", 255, 128, 128, 255, 255, 255}));

TEST(YuyvToRgba, EachPixelOfAPairKeepsItsOwnLumaAndRowPaddingIsSkipped) {
  // Two rows of one pair each; every row is padded to 8 bytes with bytes that must be ignored.
  const std::vector<std::uint8_t> src = {16, 128, 235, 128, 99, 99, 99, 99,
                                         235, 128, 16, 128, 99, 99, 99, 99};
  std::vector<std::uint8_t> dst(2 * 2 * 4, 7);
  yuyvToRgba(src, 2, 2, 8, dst);
  const std::vector<std::uint8_t> want = {0,   0,   0,   255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 0,   0,   0,   255};
  EXPECT_EQ(dst, want);
}

TEST(YuyvToRgba, TooSmallBuffersLeaveTheOutputUntouched) {
  const std::vector<std::uint8_t> src = {16, 128, 235};
  std::vector<std::uint8_t> dst(8, 7);
  yuyvToRgba(src, 2, 1, 4, dst);
  EXPECT_EQ(dst, std::vector<std::uint8_t>(8, 7));
  std::vector<std::uint8_t> small(4, 7);
  yuyvToRgba(std::vector<std::uint8_t>{16, 128, 16, 128}, 2, 1, 4, small);
  EXPECT_EQ(small, std::vector<std::uint8_t>(4, 7));
}

}  // namespace
}  // namespace fc::platform
