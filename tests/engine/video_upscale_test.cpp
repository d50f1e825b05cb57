// A video smaller than the size it is drawn at: scaled up once per picture as it is decoded
// where the processor draws every frame, else left at its own pixels (a headless run draws
// only its captures; a graphics processor scales for nothing).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/content/video_player.h"
#include "engine/ui/components.h"
#include "engine/video/video_file.h"
#include "support/world.h"

namespace fc {
namespace {

const std::string kMp4 = std::string(FAKECALL_SOURCE_CONTENT) + "/callers/leo/video.mp4";  // 360x640

// The luma at (fx, fy) of the picture in `t` (fractions of its width and height).
int lumaAt(VideoTexture& t, float fx, float fy) {
  const int x = static_cast<int>(fx * static_cast<float>(t.width()));
  const int y = static_cast<int>(fy * static_cast<float>(t.height()));
  return t.plane(0)[static_cast<std::ptrdiff_t>(y) * t.pitch(0) + x];
}

TEST(VideoUpscale, DecodedAtTheDrawnSizeOnlyWhenScaledAsDecoded) {
  std::string error;
  auto own = VideoFile::open(kMp4, 360, 640, &error);
  ASSERT_TRUE(own) << error;
  ASSERT_GE(own->next(true), 0.0);
  struct Case {
    VideoFile::Upscale upscale;
    int w, h;
    int textureW, textureH;
  };
  for (const Case& c : {Case{VideoFile::Upscale::WhenDrawn, 540, 960, 360, 640},
                        Case{VideoFile::Upscale::WhenDecoded, 540, 960, 540, 960},
                        Case{VideoFile::Upscale::WhenDecoded, 1080, 1920, 1080, 1920},
                        // Smaller than the video: the drawn size either way.
                        Case{VideoFile::Upscale::WhenDrawn, 180, 320, 180, 320},
                        Case{VideoFile::Upscale::WhenDecoded, 180, 320, 180, 320}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto v = VideoFile::open(kMp4, c.w, c.h, &error, c.upscale);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->texture()->width(), c.textureW);
    EXPECT_EQ(v->texture()->height(), c.textureH);
    // The first picture, scaled: the same light as the video's own pixels all over it.
    ASSERT_GE(v->next(true), 0.0);
    for (const float fy : {0.1f, 0.5f, 0.9f})
      for (const float fx : {0.1f, 0.5f, 0.9f})
        EXPECT_NEAR(lumaAt(*v->texture(), fx, fy), lumaAt(*own->texture(), fx, fy), 12) << fx << ", " << fy;
  }
}

TEST(VideoUpscale, APlayerScalesAsDecodedOnlyInARunThatDrawsEveryFrameOnTheProcessor) {
  for (const bool onCpu : {true, false}) {
    SCOPED_TRACE(onCpu ? "drawn by the processor" : "a headless run, or a graphics processor");
    testing::World w;
    if (onCpu) w.rt->setDrawsOnCpu(true);
    w.scene("v", R"({"objects": [{"name": "V", "components": [{"type": "RawImage"}, {"type": "VideoPlayer"}]}]})");
    ASSERT_TRUE(w.start("v"));
    auto* player = w.component<VideoPlayer>("V");
    ASSERT_NE(player, nullptr);
    std::string error;
    ASSERT_TRUE(player->open(kMp4, 540, 960, &error)) << error;
    EXPECT_EQ(player->file()->texture()->width(), onCpu ? 540 : 360);
  }
}

}  // namespace
}  // namespace fc
