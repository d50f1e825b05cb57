#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/clip.h"
#include "engine/content/video_player.h"
#include "engine/video/video_file.h"
#include "support/world.h"

namespace fc {
namespace {

const std::string kData = FAKECALL_TEST_DATA;

// How far the sound the mixer has played is ahead of the picture shown, in seconds, over a
// pass as long as the sound track; the sound's position taken from the frames the mixer has
// mixed since Play.
double soundAhead(const VideoPlayer& player, const audio::Mixer& mixer, std::uint64_t mixedAtPlay, std::size_t clipFrames) {
  const double sound = static_cast<double>((mixer.framesMixed() - mixedAtPlay) % clipFrames) / 48000.0;
  const double pass = static_cast<double>(clipFrames) / 48000.0;
  double ahead = sound - player.pictureTime();
  if (ahead > pass / 2) ahead -= pass;
  if (ahead < -pass / 2) ahead += pass;
  return ahead;
}

// A minute of looping, at the frame rates a window or a page runs at: each picture is drawn
// within 40 ms of its time in the sound track, in the last pass as in the first. The videos
// (scripts/make-test-videos): 50 pictures in 2 s with a sound track of 2 s, and with one of
// 1.5 s (the 12 pictures past its end left out); the sound tracks come out 2 ms shorter at
// the mixer's rate, so a minute is 30 passes and 2 pictures of the next. Emma's: 48 pictures
// in 5.93 s.
TEST(VideoPlayer, PictureAndSoundLoopOnOneClockForAMinute) {
  const struct {
    std::string file;
    int rate;
    long pictures;  // in the minute
  } cases[] = {
      {kData + "/clock_25fps_2s.mkv", 60, 1502},    {kData + "/clock_25fps_2s.mkv", 50, 1502},
      {kData + "/clock_25fps_2s.mkv", 144, 1502},   {kData + "/clock_25fps_short.mkv", 60, 1523},
      {std::string(FAKECALL_SOURCE_CONTENT) + "/callers/emma/video.webm", 60, 487},
  };
  for (const auto& [file, rate, pictures] : cases) {
    SCOPED_TRACE(::testing::Message() << file << " at " << rate << " frames a second");
    testing::World w;
    w.scene("v", R"({"objects": [{"name": "V", "components": [{"type": "RawImage"}, {"type": "VideoPlayer"}]}]})");
    ASSERT_TRUE(w.start("v"));
    w.frames(1);
    auto* player = w.component<VideoPlayer>("V");
    std::string error;
    ASSERT_TRUE(player->open(file, 16, 16, &error)) << error;
    ASSERT_TRUE(player->file()->sound());
    const std::size_t clipFrames = player->file()->sound()->frames();
    const std::uint64_t mixedAtPlay = w.rt->audio().framesMixed();
    player->Play();
    double worstEarly = 0.0, worstLate = 0.0;
    long shown = player->framesShown();
    for (int i = 0; i < rate * 60; ++i) {
      w.frames(1, 1.0f / static_cast<float>(rate));
      if (player->framesShown() == shown) continue;
      shown = player->framesShown();
      const double ahead = soundAhead(*player, w.rt->audio(), mixedAtPlay, clipFrames);
      worstEarly = std::min(worstEarly, ahead);
      worstLate = std::max(worstLate, ahead);
    }
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(shown, pictures);
    EXPECT_GE(worstEarly, -0.040);
    EXPECT_LE(worstLate, 0.040);
  }
}

}  // namespace
}  // namespace fc
