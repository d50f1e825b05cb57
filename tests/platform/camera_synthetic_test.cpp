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
    EXPECT_EQ(got.fps, want.fps);
    EXPECT_EQ(got.pattern, want.pattern);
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
        ParseCase{"front:fps=24:pattern=bars", {{{"Front Camera", true}, 1280, 720, 0, false, 0, 0, 0, 24,
                                                 SyntheticCameraSettings::Pattern::Bars}}},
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
                    ErrorCase{"front:fps=0", "'fps=0'"}, ErrorCase{"front:fps=241", "'fps=241'"},
                    ErrorCase{"front:fps=30:fps=30", "'fps=30'"}, ErrorCase{"front:pattern=card", "'pattern=card'"},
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

using Picture = std::vector<std::uint8_t>;

Picture pictureOf(const CameraTexture& t) { return Picture(t.pixels().begin(), t.pixels().end()); }

// Ticks at 60 a second from `from` and keeps each new picture.
std::vector<Picture> picturesOver(SyntheticCameraSystem& cams, CameraTexture& t, double from, int ticks) {
  std::vector<Picture> out;
  for (int i = 0; i < ticks; ++i) {
    const auto before = t.version();
    cams.tick(from + i / 60.0);
    if (t.version() != before) out.push_back(pictureOf(t));
  }
  return out;
}

TEST(SyntheticCamera, RoomPictureMovesALittleAndDependsOnlyOnThePictureCount) {
  auto cams = makeSystem("front:160x96");
  auto a = cams.createTexture("Front Camera", 160, 96);
  a->start();
  const auto seen = picturesOver(cams, *a, 0.0, 240);
  ASSERT_EQ(seen.size(), 120u);
  for (std::size_t i = 3; i < seen[0].size(); i += 4) ASSERT_EQ(seen[0][i], 255) << "alpha at " << i;

  // The picture moves, and only a small part of it: the pixels that ever change cover far
  // less than the picture.
  std::size_t changed = 0;
  for (std::size_t px = 0; px < seen[0].size(); px += 4) {
    bool differs = false;
    for (const Picture& p : seen) differs |= !std::equal(p.begin() + px, p.begin() + px + 4, seen[0].begin() + px);
    changed += differs;
  }
  EXPECT_GT(changed, 0u);
  EXPECT_LT(changed, 160u * 96u / 5u);

  // The same pictures in the same order from a texture started later, at another pace.
  auto b = cams.createTexture("Front Camera", 160, 96);
  b->start();
  for (std::size_t i = 0; i < 40; ++i) {
    cams.tick(100.0 + static_cast<double>(i));
    ASSERT_EQ(pictureOf(*b), seen[i]) << "picture " << i;
  }
}

TEST(SyntheticCamera, ACameraOpenedAgainStartsFromTheSamePicture) {
  auto fresh = makeSystem("front:120x80:rot=90:mirror");
  auto f = fresh.createTexture("Front Camera", 1, 1);
  f->start();
  const auto expected = picturesOver(fresh, *f, 0.0, 20);

  auto cams = makeSystem("front:120x80:rot=90:mirror");
  for (int round = 0; round < 3; ++round) {
    auto t = cams.createTexture("Front Camera", 1, 1);
    t->start();
    EXPECT_EQ(picturesOver(cams, *t, round * 7.0, 20), expected) << "round " << round;
    // Leave the picture somewhere in its sway before the texture goes.
    picturesOver(cams, *t, round * 7.0 + 1.0, 31 + round * 50);
  }
}

// Every rotation and mirroring shows the same upright room once the picture is turned
// clockwise by its rotation after undoing the mirroring, as the camera preview does.
TEST(SyntheticCamera, TheRoomIsUprightOnceTurnedByTheDeviceRotation) {
  auto upright = makeSystem("front:60x100");
  auto u = upright.createTexture("Front Camera", 1, 1);
  u->start();
  upright.tick(0.0);
  const Picture want = pictureOf(*u);
  for (const char* setting : {"front:60x100:mirror", "front:100x60:rot=90", "front:60x100:rot=180:mirror",
                              "front:100x60:rot=270:mirror", "front:100x60:rot=270"}) {
    SCOPED_TRACE(setting);
    auto cams = makeSystem(setting);
    auto t = cams.createTexture("Front Camera", 1, 1);
    t->start();
    cams.tick(0.0);
    const int w = t->width(), h = t->height(), rot = t->videoRotationAngle();
    const bool mirrored = t->videoVerticallyMirrored();
    int mismatches = 0;
    for (int v = 0; v < 100; ++v)
      for (int x = 0; x < 60; ++x) {
        int bx = 0, y1 = 0;  // where upright pixel (x, v) lies in the delivered picture
        switch (rot) {
          case 90: bx = v, y1 = h - 1 - x; break;
          case 180: bx = w - 1 - x, y1 = h - 1 - v; break;
          case 270: bx = w - 1 - v, y1 = x; break;
          default: bx = x, y1 = v; break;
        }
        const int by = mirrored ? h - 1 - y1 : y1;
        const auto* got = &t->pixels()[(static_cast<std::size_t>(by) * w + bx) * 4];
        mismatches += !std::equal(got, got + 4, &want[(static_cast<std::size_t>(v) * 60 + x) * 4]);
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(SyntheticCamera, DeliversPicturesAtItsOwnFrameRate) {
  struct Case {
    const char* setting;
    int ticksAt60;
    int pictures;
  };
  for (const Case c : {Case{"front:32x32", 120, 60}, Case{"front:32x32:fps=10", 120, 20},
                       Case{"front:32x32:fps=60", 120, 120}, Case{"front:32x32:fps=240", 120, 120}}) {
    auto cams = makeSystem(c.setting);
    auto t = cams.createTexture("Front Camera", 1, 1);
    t->start();
    EXPECT_EQ(static_cast<int>(picturesOver(cams, *t, 0.25, c.ticksAt60).size()), c.pictures) << c.setting;
  }
  // A late tick brings one picture, not the ones it missed.
  auto cams = makeSystem("front:32x32");
  auto t = cams.createTexture("Front Camera", 1, 1);
  t->start();
  cams.tick(0.0);
  const auto v = t->version();
  cams.tick(2.0);
  cams.tick(2.001);
  EXPECT_EQ(t->version(), v + 1);
  cams.tick(2.0 + 1.0 / 30.0);
  EXPECT_EQ(t->version(), v + 2);
}

TEST(SyntheticCamera, BarsPatternIsTheTestCardWithASquareMovingEveryPicture) {
  auto cams = makeSystem("front:64x48:pattern=bars");
  auto a = cams.createTexture("Front Camera", 64, 48);
  a->start();
  cams.tick(0.0);
  const Picture first = pictureOf(*a);
  EXPECT_EQ((std::vector<int>{first[0], first[1], first[2]}), (std::vector<int>{235, 235, 235}));  // white bar
  const std::size_t lastBar = (7 * 64 / 8 + 1) * 4;
  EXPECT_EQ((std::vector<int>{first[lastBar], first[lastBar + 1], first[lastBar + 2]}), (std::vector<int>{16, 16, 16}));
  cams.tick(0.5);
  const Picture second = pictureOf(*a);
  EXPECT_NE(first, second);

  auto b = cams.createTexture("Front Camera", 64, 48);
  b->start();
  cams.tick(9.0);
  EXPECT_EQ(pictureOf(*b), first);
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
