#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/camera/synthetic_camera.h"

namespace fc::platform {
namespace {

SyntheticCameraSystem makeSystem(std::string_view setting) {
  auto list = parseSyntheticCameras(setting);
  EXPECT_EQ(list.error, "") << setting;
  return SyntheticCameraSystem(std::move(list.devices));
}

struct ParseCase {
  std::string setting;
  std::vector<SyntheticCameraSettings> expected;
};

class SyntheticCameraParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(SyntheticCameraParsing, ReadsEachDeviceWithItsOptions) {
  const auto& c = GetParam();
  const auto list = parseSyntheticCameras(c.setting);
  ASSERT_EQ(list.error, "");
  ASSERT_EQ(list.devices.size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const auto& got = list.devices[i];
    const auto& want = c.expected[i];
    SCOPED_TRACE("device " + std::to_string(i));
    EXPECT_EQ(got.device.name, want.device.name);
    EXPECT_EQ(got.device.frontFacing, want.device.frontFacing);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.rotation, want.rotation);
    EXPECT_EQ(got.mirrored, want.mirrored);
    EXPECT_EQ(got.changeAfterFrames, want.changeAfterFrames);
    EXPECT_EQ(got.changedWidth, want.changedWidth);
    EXPECT_EQ(got.changedHeight, want.changedHeight);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SyntheticCameraParsing,
    testing::Values(
        ParseCase{std::string(kDefaultCameraSetting),
                  {{{"Back Camera", false}, 1920, 1080, 90, false, 0, 0, 0},
                   {{"Front Camera", true}, 1280, 720, 270, true, 0, 0, 0}}},
        ParseCase{"none", {}},
        ParseCase{"front", {{{"Front Camera", true}, 1280, 720, 0, false, 0, 0, 0}}},
        ParseCase{"front:mirror:name=Selfie:640x480:rot=180",
                  {{{"Selfie", true}, 640, 480, 180, true, 0, 0, 0}}},
        ParseCase{"back:1920x1080:change=30:640x480:rot=90",
                  {{{"Back Camera", false}, 1920, 1080, 90, false, 30, 640, 480}}},
        ParseCase{"front,front,back",
                  {{{"Front Camera", true}, 1280, 720, 0, false, 0, 0, 0},
                   {{"Front Camera 2", true}, 1280, 720, 0, false, 0, 0, 0},
                   {{"Back Camera", false}, 1280, 720, 0, false, 0, 0, 0}}}));

struct ErrorCase {
  std::string setting;
  std::string mentions;  // the bad token the error must name
};

class SyntheticCameraParseErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(SyntheticCameraParseErrors, NameTheBadTokenAndListNoDevice) {
  const auto list = parseSyntheticCameras(GetParam().setting);
  EXPECT_NE(list.error.find(GetParam().mentions), std::string::npos) << list.error;
  EXPECT_TRUE(list.devices.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SyntheticCameraParseErrors,
    testing::Values(ErrorCase{"", "'none'"}, ErrorCase{"side:640x480", "'side'"},
                    ErrorCase{"front:rot=45", "'rot=45'"}, ErrorCase{"front:rot=x", "'rot=x'"},
                    ErrorCase{"front:0x480", "'0x480'"}, ErrorCase{"front:640x", "'640x'"},
                    ErrorCase{"front:99999x10", "'99999x10'"},
                    ErrorCase{"front:640x480:320x240", "'320x240'"},
                    ErrorCase{"front:change=30", "'change=30'"},
                    ErrorCase{"front:change=0:640x480", "'change=0'"},
                    ErrorCase{"front:change=5:big", "'change=5'"},
                    ErrorCase{"front:name=", "'name='"}, ErrorCase{"front:zoom=2", "'zoom=2'"},
                    ErrorCase{"front,,back", "empty camera"},
                    ErrorCase{"front:name=A,back:name=A", "'A'"}));

TEST(SyntheticCamera, DeliversItsOwnSizeMirrorAndRotationFromTheFirstTickAfterStart) {
  auto cams = makeSystem("back:1920x1080:rot=90,front:1280x720:rot=270:mirror");
  auto tex = cams.createTexture("Front Camera", 1080, 2340);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->requestedWidth(), 1080);
  EXPECT_EQ(tex->requestedHeight(), 2340);

  cams.tick(0.0);  // not started: nothing arrives
  EXPECT_EQ(tex->width(), 0);
  tex->start();
  EXPECT_TRUE(tex->isPlaying());
  EXPECT_EQ(tex->width(), 0);
  EXPECT_EQ(tex->height(), 0);
  EXPECT_TRUE(tex->pixels().empty());
  const auto before = tex->version();

  cams.tick(0.016);
  EXPECT_EQ(tex->width(), 1280);
  EXPECT_EQ(tex->height(), 720);
  EXPECT_EQ(tex->pixels().size(), 1280u * 720u * 4u);
  EXPECT_GT(tex->version(), before);
  EXPECT_TRUE(tex->videoVerticallyMirrored());
  EXPECT_EQ(tex->videoRotationAngle(), 270);

  auto back = cams.createTexture("Back Camera", 10, 10);
  EXPECT_FALSE(back->videoVerticallyMirrored());
  EXPECT_EQ(back->videoRotationAngle(), 90);
}

TEST(SyntheticCamera, PictureMovesEveryTickAndDependsOnlyOnTheFrameCount) {
  auto cams = makeSystem("front:64x48");
  auto a = cams.createTexture("Front Camera", 64, 48);
  a->start();
  cams.tick(0.0);
  const std::vector<std::uint8_t> first(a->pixels().begin(), a->pixels().end());
  cams.tick(0.5);
  const std::vector<std::uint8_t> second(a->pixels().begin(), a->pixels().end());
  EXPECT_NE(first, second);
  for (std::size_t i = 3; i < second.size(); i += 4) ASSERT_EQ(second[i], 255) << "alpha at " << i;

  auto b = cams.createTexture("Front Camera", 64, 48);
  b->start();
  cams.tick(9.0);
  EXPECT_TRUE(std::equal(b->pixels().begin(), b->pixels().end(), first.begin()));
}

TEST(SyntheticCamera, SizeChangesAfterTheGivenNumberOfPictures) {
  auto cams = makeSystem("back:320x240:change=3:160x200");
  auto tex = cams.createTexture("Back Camera", 320, 240);
  tex->start();
  for (int frame = 1; frame <= 3; ++frame) {
    cams.tick(frame);
    EXPECT_EQ(tex->width(), 320) << "picture " << frame;
  }
  cams.tick(4);
  EXPECT_EQ(tex->width(), 160);
  EXPECT_EQ(tex->height(), 200);
  EXPECT_EQ(tex->pixels().size(), 160u * 200u * 4u);
}

TEST(SyntheticCamera, UnknownDeviceGivesNoTexture) {
  auto cams = makeSystem("front");
  EXPECT_EQ(cams.createTexture("Back Camera", 10, 10), nullptr);
  EXPECT_EQ(cams.createTexture("", 10, 10), nullptr);
}

TEST(CameraOpenCount, CountsTexturesStartedAndNeitherStoppedNorReleased) {
  auto cams = makeSystem(kDefaultCameraSetting);
  auto a = cams.createTexture("Front Camera", 10, 10);
  auto b = cams.createTexture("Back Camera", 10, 10);
  EXPECT_EQ(cams.openCount(), 0);
  a->start();
  a->start();
  b->start();
  EXPECT_EQ(cams.openCount(), 2);
  a->stop();
  a->stop();
  EXPECT_FALSE(a->isPlaying());
  EXPECT_EQ(cams.openCount(), 1);
  b.reset();
  EXPECT_EQ(cams.openCount(), 0);
  a->start();
  EXPECT_EQ(cams.openCount(), 1);
}

TEST(CameraOpenCount, TextureMayOutliveItsCameraSystem) {
  std::shared_ptr<CameraTexture> tex;
  {
    auto cams = makeSystem("front");
    tex = cams.createTexture("Front Camera", 10, 10);
    tex->start();
    cams.tick(0);
  }
  EXPECT_EQ(tex->width(), 1280);
  tex->stop();
  tex.reset();
}

TEST(CameraSystemSetting, BuildsTheBackendTheSettingNames) {
  std::string error;
  auto none = makeCameraSystem("none", error);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->devices().empty());

  auto pair = makeCameraSystem(std::string(kDefaultCameraSetting), error);
  ASSERT_NE(pair, nullptr);
  ASSERT_EQ(pair->devices().size(), 2u);
  EXPECT_FALSE(pair->devices()[0].frontFacing);
  EXPECT_TRUE(pair->devices()[1].frontFacing);

  EXPECT_NE(makeCameraSystem("v4l2", error), nullptr);
  EXPECT_EQ(error, "");

  EXPECT_EQ(makeCameraSystem("front:rot=1", error), nullptr);
  EXPECT_NE(error.find("'rot=1'"), std::string::npos) << error;
}

}  // namespace
}  // namespace fc::platform
