#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/audio/clip.h"
#include "engine/content/video_player.h"
#include "engine/video/video_file.h"
#include "support/alloc_counter.h"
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
      // The margin after the picture is marked: how far the converter writes past it.
      VideoTexture& tex = *v->texture();
      const std::size_t size = tex.pixels().size();
      std::fill(tex.data() + size, tex.data() + tex.capacity(), std::uint8_t{0xAB});
      for (int i = 0; i < 10; ++i) ASSERT_GE(v->next(true), 0.0);
      EXPECT_EQ(size, static_cast<std::size_t>(tex.width()) * static_cast<std::size_t>(tex.height()) * 4);
      EXPECT_LE(tex.width(), std::min(w, 360));
      EXPECT_NEAR(static_cast<double>(tex.width()) / tex.height(), static_cast<double>(w) / h, 0.02);
      std::size_t touched = 0;
      for (std::size_t k = size; k < tex.capacity(); ++k)
        if (tex.data()[k] != 0xAB) touched = k + 1 - size;
      EXPECT_LT(touched, tex.capacity() - size) << "the converter wrote " << touched << " bytes past the picture";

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
