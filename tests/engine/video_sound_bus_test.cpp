// A video's own sound goes on the music bus: at full level on its own, ducked to 0.35 while
// speech plays and back after it, and not played at all when the player's `sound` is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_test_util.h"
#include "engine/content/video_player.h"
#include "support/world.h"

namespace fc {
namespace {

// 2 s of pictures with a 440 Hz sine of 2 s as its sound track (scripts/make-test-videos).
const std::string kVideo = std::string(FAKECALL_TEST_DATA) + "/clock_25fps_2s.mkv";

class VideoSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.scene("v", R"({"objects": [{"name": "V", "components": [{"type": "RawImage"}, {"type": "VideoPlayer"}]}]})");
    ASSERT_TRUE(w.start("v"));
    w.frames(1);
    player = w.component<VideoPlayer>("V");
    std::string error;
    ASSERT_TRUE(player->open(kVideo, 16, 16, &error)) << error;
  }
  void seconds(double s) { w.frames(static_cast<int>(std::lround(s * 60.0))); }
  // The loudest sample of the last 4096 frames of the left channel.
  float peak() const {
    std::vector<float> h(4096);
    EXPECT_TRUE(w.rt->audio().copyHistory(h, 0));
    float p = 0.0f;
    for (float s : h) p = std::max(p, std::abs(s));
    return p;
  }
  audio::Mixer& mixer() { return w.rt->audio(); }

  testing::World w;
  VideoPlayer* player = nullptr;
};

TEST_F(VideoSoundTest, TheSoundTrackIsMusicDuckedWhileSpeechPlaysAndBackAfter) {
  player->Play();
  seconds(0.5);
  EXPECT_FLOAT_EQ(mixer().duckGain(), 1.0f);  // the video alone ducks nothing
  const float full = peak();
  ASSERT_GT(full, 0.05f);
  // A second of silent speech: only its ducking is heard.
  const auto speech = audio::testing::clipOf(audio::testing::stereo(48000, audio::testing::constant(0.0f),
                                                                    audio::testing::constant(0.0f)));
  mixer().play(speech, 1.0f, false, audio::Bus::Speech);
  seconds(0.5);
  EXPECT_FLOAT_EQ(mixer().duckGain(), 0.35f);
  EXPECT_NEAR(peak() / full, 0.35f, 0.01f);
  seconds(1.0);  // speech ended 0.5 s ago, past the 0.4 s release
  EXPECT_FLOAT_EQ(mixer().duckGain(), 1.0f);
  EXPECT_NEAR(peak() / full, 1.0f, 0.01f);
}

TEST_F(VideoSoundTest, WithTheSoundOffThePictureLoopsAndNothingIsHeard) {
  player->sound = false;
  player->Play();
  seconds(2.5);  // past the end of the first pass
  EXPECT_TRUE(player->playing());
  EXPECT_GT(player->framesShown(), 55);
  EXPECT_EQ(mixer().playingCount(), 0u);
  EXPECT_EQ(peak(), 0.0f);
}

}  // namespace
}  // namespace fc
