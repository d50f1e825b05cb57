// AudioSource: its own clip, one-shot sounds on top, operations by name, lifetime.
#include "engine/content/audio_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio_test_util.h"
#include "engine/audio/mixer.h"
#include "support/world.h"

namespace fc::audio {
namespace {

using testing::clipOf;
using testing::constant;
using testing::stereo;

// Each test calls load(), assigns the clip, then runs frames and reads the result from the mixer's
// history. The clip is set after the scene starts but before the first frame, which is early
// enough for playOnAwake.
class AudioSourceTest : public ::testing::Test {
 protected:
  // The fields are pasted straight after the type in the JSON, so the string must be empty or
  // begin with a comma.
  void load(const std::string& sourceFields) {
    w.scene("s", R"({"objects": [
      {"name": "Speaker", "components": [{"type": "AudioSource")" + sourceFields + R"(}]},
      {"name": "PlayButton", "components": [{"type": "Button", "onClick": [
        {"target": {"ref": "Speaker"}, "component": "AudioSource", "op": "Play"}]}]},
      {"name": "StopButton", "components": [{"type": "Button", "onClick": [
        {"target": {"ref": "Speaker"}, "component": "AudioSource", "op": "Stop"}]}]}]})");
    // Holds no Speaker, so switching to this scene destroys the source under test.
    w.scene("other", R"({"objects": [{"name": "Nothing"}]})");
    ASSERT_TRUE(w.start("s")) << ::testing::PrintToString(w.errors());
  }
  // Looked up afresh on each call and dereferenced unchecked, so a scene with a Speaker must be
  // loaded.
  AudioSource& source() { return *w.component<AudioSource>("Speaker"); }
  Mixer& mixer() { return w.rt->audio(); }
  // The newest output sample of the left channel.
  float output() {
    float last = 0.0f;
    mixer().copyHistory(std::span<float>(&last, 1), 0);
    return last;
  }

  ::fc::testing::World w;
  // Both clips last 0.1 s at 48 kHz. Their levels are constant, so the output depends on which
  // voices sound and how loud, not on the position within a clip.
  const std::shared_ptr<const AudioClip> loopClip = clipOf(stereo(4800, constant(0.25f), constant(0.25f)));
  const std::shared_ptr<const AudioClip> shortClip = clipOf(stereo(4800, constant(0.5f), constant(0.5f)));
};

TEST_F(AudioSourceTest, PlayOnAwakeStartsTheOwnClipAndTheButtonsPlayAndStopIt) {
  load(R"(, "volume": 0.5, "loop": true, "playOnAwake": true)");
  source().clip = loopClip;
  w.frames(30);  // half a second: the 0.1 s clip has looped
  EXPECT_TRUE(source().isPlaying());
  EXPECT_FLOAT_EQ(output(), 0.125f);

  ASSERT_TRUE(w.rt->tapObject("StopButton"));
  w.frames(1);
  EXPECT_FALSE(source().isPlaying());
  EXPECT_EQ(output(), 0.0f);

  ASSERT_TRUE(w.rt->tapObject("PlayButton"));
  ASSERT_TRUE(w.rt->tapObject("PlayButton"));  // a restart, not a second voice
  w.frames(1);
  EXPECT_TRUE(source().isPlaying());
  EXPECT_EQ(mixer().playingCount(), 1u);
  // A second voice would have doubled this to 0.25.
  EXPECT_FLOAT_EQ(output(), 0.125f);
}

TEST_F(AudioSourceTest, WithoutPlayOnAwakeOrAClipNothingPlays) {
  load(R"(, "loop": true)");
  source().clip = loopClip;
  w.frames(2);
  EXPECT_FALSE(source().isPlaying());
  // The first half had a clip but no trigger; this half has the trigger but no clip.
  source().clip = nullptr;
  source().Play();
  EXPECT_FALSE(source().isPlaying());
  EXPECT_EQ(mixer().playingCount(), 0u);
}

TEST_F(AudioSourceTest, AOneShotPlaysOnceOnTopOfTheOwnClipAtVolumeTimesScale) {
  load(R"(, "volume": 0.5, "loop": true, "playOnAwake": true)");
  source().clip = loopClip;
  w.frames(1);
  source().playOnce(shortClip, 0.5f);
  source().playOnce(shortClip, 1.0f);  // overlaps the first
  w.frames(1);
  EXPECT_TRUE(source().isPlaying());
  EXPECT_EQ(source().playingOneShots(), 2u);
  // 0.125 from the own clip, 0.125 and 0.25 from the one-shots: 0.5 in all.
  EXPECT_FLOAT_EQ(output(), 0.25f * 0.5f + 0.5f * 0.25f + 0.5f * 0.5f);
  EXPECT_EQ(source().clip, loopClip);  // not replaced

  w.frames(10);  // the 0.1 s one-shots have ended, the own clip goes on
  EXPECT_EQ(source().playingOneShots(), 0u);
  EXPECT_TRUE(source().isPlaying());
  EXPECT_FLOAT_EQ(output(), 0.125f);
}

TEST_F(AudioSourceTest, ANullOneShotWarnsNamingTheObjectAndPlaysNothing) {
  load("");
  source().playOnce(nullptr, 1.0f);
  // Comparing the whole list also proves that there was no other warning.
  EXPECT_EQ(w.warnings(), std::vector<std::string>{"playOnce was called with a null audio clip on 'Speaker'"});
  EXPECT_EQ(mixer().playingCount(), 0u);
}

TEST_F(AudioSourceTest, VolumeChangesReachEveryVoiceOfTheSource) {
  load(R"(, "volume": 1.0, "loop": true, "playOnAwake": true)");
  source().clip = loopClip;
  w.frames(1);
  source().playOnce(loopClip, 0.5f);
  // A plain field write; the next frame carries it to the playing voices. The one-shot keeps its
  // own scale, so the sum falls from 0.375 to 0.1875.
  source().volume = 0.5f;
  w.frames(1);
  EXPECT_FLOAT_EQ(output(), 0.25f * 0.5f + 0.25f * 0.25f);
}

TEST_F(AudioSourceTest, DestroyingTheSourceStopsEverythingItPlays) {
  load(R"(, "loop": true, "playOnAwake": true)");
  source().clip = loopClip;
  w.frames(1);
  source().playOnce(shortClip, 1.0f);
  ASSERT_EQ(mixer().playingCount(), 2u);
  w.rt->loadScene("other");
  // One frame is shorter than the 0.1 s one-shot, and the own clip loops, so neither voice could
  // have ended by itself.
  w.frames(1);
  EXPECT_EQ(mixer().playingCount(), 0u);
  EXPECT_EQ(output(), 0.0f);
}

}  // namespace
}  // namespace fc::audio
