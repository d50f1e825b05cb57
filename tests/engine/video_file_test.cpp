#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/audio/clip.h"
#include "engine/content/video_player.h"
#include "engine/core/shared_library.h"
#include "engine/render/offscreen.h"
#include "engine/runtime/assets.h"
#include "engine/video/video_file.h"
#include "support/alloc_counter.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc {
namespace {

const std::string kContent = FAKECALL_SOURCE_CONTENT;
const std::string kWebm = kContent + "/callers/emma/video.webm";  // VP9 with an Opus sound track
const std::string kMp4 = kContent + "/callers/leo/video.mp4";     // H.264 without sound

TEST(VideoFile, WebmAndMp4DecodeAtTheDrawnSizeWithTheirSoundOrSilently) {
  for (const auto& [file, hasSound] : {std::pair{kWebm, true}, std::pair{kMp4, false}}) {
    SCOPED_TRACE(file);
    std::string error;
    auto v = VideoFile::open(file, 90, 120, &error);  // a frame of another shape than the video
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->texture()->width(), 90);  // decoded at the drawn size, never at its own
    EXPECT_EQ(v->texture()->height(), 120);
    // Drawn larger than the video: decoded at the video's own pixels, in the frame's shape.
    v = VideoFile::open(file, 1080, 1440, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->sourceWidth(), 360);
    EXPECT_EQ(v->sourceHeight(), 640);
    EXPECT_EQ(v->texture()->width(), 360);
    EXPECT_EQ(v->texture()->height(), 480);
    EXPECT_EQ(static_cast<bool>(v->sound()), hasSound);
    if (hasSound) {
      EXPECT_NEAR(v->sound()->seconds(), 6.0, 0.1);
    }
    // Frames come in time order, then start over.
    double last = -1.0;
    int frames = 0;
    bool wrapped = false;
    for (int i = 0; i < 200 && !wrapped; ++i) {
      const double t = v->next(true);
      ASSERT_GE(t, 0.0);
      wrapped = v->wrapped();
      if (!wrapped) {
        EXPECT_GT(t, last);
        last = t;
        ++frames;
      }
    }
    EXPECT_TRUE(wrapped);
    EXPECT_GE(frames, 48);
    EXPECT_NEAR(last, 6.0, 0.2);
  }
}

// Sizes that need no scaling, that shrink, that grow and that crop each way.
TEST(VideoFile, EveryDrawnSizeDecodesSafely) {
  for (const auto& [w, h] : {std::pair{360, 640}, std::pair{540, 960}, std::pair{270, 480}, std::pair{1080, 1920},
                             std::pair{641, 479}, std::pair{17, 999}}) {
    for (const std::string& file : {kMp4, kWebm}) {
      SCOPED_TRACE(::testing::Message() << file << " at " << w << "x" << h);
      std::string error;
      auto v = VideoFile::open(file, w, h, &error);
      ASSERT_TRUE(v) << error;
      // The margin after each plane's rows is marked: how far the scaler writes past them.
      VideoTexture& tex = *v->texture();
      for (int i = 0; i < 3; ++i) {
        const std::size_t used = static_cast<std::size_t>(tex.pitch(i)) * static_cast<std::size_t>(tex.rows(i));
        std::fill(tex.plane(i) + used, tex.plane(i) + tex.planeCapacity(i), std::uint8_t{0xAB});
      }
      for (int i = 0; i < 10; ++i) ASSERT_GE(v->next(true), 0.0);
      EXPECT_TRUE(tex.pixels().empty());
      ASSERT_NE(tex.yuv(), nullptr);
      EXPECT_EQ(tex.yuv()->y, tex.plane(0));
      EXPECT_EQ(tex.yuv()->u, tex.plane(1));
      EXPECT_EQ(tex.yuv()->v, tex.plane(2));
      EXPECT_GE(tex.pitch(0), tex.width());
      EXPECT_GE(tex.pitch(1), (tex.width() + 1) / 2);
      EXPECT_EQ(tex.rows(0), tex.height());
      EXPECT_EQ(tex.rows(1), (tex.height() + 1) / 2);
      EXPECT_LE(tex.width(), std::min(w, 360));
      EXPECT_NEAR(static_cast<double>(tex.width()) / tex.height(), static_cast<double>(w) / h, 0.02);
      for (int i = 0; i < 3; ++i) {
        const std::size_t used = static_cast<std::size_t>(tex.pitch(i)) * static_cast<std::size_t>(tex.rows(i));
        std::size_t touched = 0;
        for (std::size_t k = used; k < tex.planeCapacity(i); ++k)
          if (tex.plane(i)[k] != 0xAB) touched = k + 1 - used;
        EXPECT_LT(touched, tex.planeCapacity(i) - used) << "the scaler wrote " << touched << " bytes past plane " << i;
      }
    }
  }
}

TEST(VideoFile, FilesThatAreNoVideoGiveAnErrorNamingThem) {
  const struct {
    std::string file;
    const char* what;
  } cases[] = {
      {kContent + "/no such video.webm", "file not found"},
      {kContent + "/settings.json", "not a readable video"},
      {kContent + "/sounds/ringtone.wav", "no video stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    EXPECT_FALSE(VideoFile::open(c.file, 64, 64, &error));
    EXPECT_EQ(error.rfind(c.file + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
    EXPECT_FALSE(VideoFile::probe(c.file, &error));
  }
}

// A playing video drawn by the software renderer, against captures of the same frames made
// when pictures were converted to RGB before they were uploaded: the YUV planes the renderer
// now takes give the same picture within the rounding of two conversions. The cases copy the
// decoded planes (the video's own size), scale them down, and crop and scale them.
TEST(VideoPlayer, DrawsThePictureTheRgbConversionDrew) {
  const struct {
    std::string file;
    int w, h;
    const char* reference;
  } cases[] = {
      {kMp4, 360, 640, "video_mp4_360x640.png"},
      {kWebm, 144, 256, "video_webm_144x256.png"},
      {kWebm, 200, 150, "video_webm_200x150.png"},
  };
  const testing::TempFolder dir("fc-video-capture");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    RuntimeSettings settings;
    settings.screenWidth = c.w;
    settings.screenHeight = c.h;
    testing::World w({}, settings);
    w.scene("v", R"({"objects": [{"name": "V", "rect": {"stretch": true},
        "components": [{"type": "RawImage"}, {"type": "VideoPlayer"}]}]})");
    ASSERT_TRUE(w.start("v"));
    w.frames(1, 0.0f);
    auto* player = w.component<VideoPlayer>("V");
    std::string error;
    ASSERT_TRUE(player->open(c.file, c.w, c.h, &error)) << error;
    player->Play();
    w.frames(10, 0.1f);
    const std::string shot = (dir / c.reference).string();
    ASSERT_TRUE(renderToPng(*w.rt, c.w, c.h, shot, &error)) << error;
    auto got = loadImageFile(shot, "got", &error);
    auto want = loadImageFile(std::string(FAKECALL_TEST_DATA) + "/" + c.reference, "want", &error);
    ASSERT_TRUE(got && want) << error;
    ASSERT_EQ(got->pixels().size(), want->pixels().size());
    int worst = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < got->pixels().size(); ++i) {
      const int d = std::abs(got->pixels()[i] - want->pixels()[i]);
      worst = std::max(worst, d);
      sum += d;
    }
    EXPECT_LE(worst, 6);
    EXPECT_LE(sum / static_cast<double>(got->pixels().size()), 2.5);
  }
}

// Without FFmpeg installed, a video is refused at the point of use (opened or probed) with a
// message naming the file and the library, the same each time. It runs in a child process of
// its own, as the libraries are opened once per process.
// In the child: both videos opened and one probed with FFmpeg refused, the messages printed.
void openWithoutTheDecoder() {
  testing::refuseSharedLibraries("libavformat.so.");
  std::string first, second, probed;
  const bool opened = VideoFile::open(kMp4, 64, 64, &first) != nullptr;
  const bool openedToo = VideoFile::open(kWebm, 64, 64, &second) != nullptr;
  const bool passed = VideoFile::probe(kMp4, &probed);
  std::fprintf(stderr, "[%s][%s][%s]\n", first.c_str(), second.c_str(), probed.c_str());
  std::exit(opened || openedToo || passed ? 1 : 0);
}

TEST(VideoFile, AMissingDecoderLibraryIsNamedWhereAVideoIsUsed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string named =
      "the video decoder cannot be loaded: libavformat\\.so\\.[0-9]+ cannot be opened \\(it is not installed\\)";
  EXPECT_EXIT(openWithoutTheDecoder(), ::testing::ExitedWithCode(0),
              "^\\[" + kMp4 + ": " + named + "\\]\\[" + kWebm + ": " + named + "\\]\\[" + kMp4 + ": " + named + "\\]\n$");
}

TEST(VideoPlayer, PlaysInStepWithTheClockAndAllocatesNothingPerFrame) {
  testing::World w;
  w.scene("v", R"({"objects": [{"name": "V", "components": [{"type": "RawImage"}, {"type": "VideoPlayer"}]}]})");
  ASSERT_TRUE(w.start("v"));
  w.frames(1);
  auto* player = w.component<VideoPlayer>("V");
  std::string error;
  ASSERT_TRUE(player->open(kMp4, 540, 960, &error)) << error;
  player->Play();
  EXPECT_EQ(player->framesShown(), 1);
  w.frames(60);  // one second of a 24 frames a second video
  EXPECT_NEAR(static_cast<double>(player->framesShown()), 25.0, 1.0);
  std::size_t allocations = 0;
  {
    fc::testing::AllocationScope scope;
    w.frames(120);
    allocations = scope.count();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_NEAR(static_cast<double>(player->framesShown()), 73.0, 2.0);
  EXPECT_EQ(w.component<RawImage>("V")->texture.get(), player->file()->texture().get());
}

}  // namespace
}  // namespace fc
