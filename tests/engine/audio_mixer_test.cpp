// Mixing voices: sums, volume, loops, ends, stops, stale ids, timing and reproducibility.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstring>
#include <filesystem>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/mixer.h"
#include "support/alloc_counter.h"
#include "support/temp_folder.h"

namespace fc::audio {
namespace {

using testing::clipOf;
using testing::constant;
using testing::stereo;
using testing::Capture;

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() { mixer.setSink(&out); }

  static std::shared_ptr<const AudioClip> level(float l, float r, std::size_t frames) {
    return clipOf(stereo(frames, constant(l), constant(r)));
  }
  // Frame i holds the value i (left) and -i (right).
  // Frame i holds i / 128 (left) and -i / 128 (right): exact as 16-bit samples.
  static constexpr float kStep = 1.0f / 128.0f;
  static std::shared_ptr<const AudioClip> ramp(std::size_t frames) {
    return clipOf(stereo(
        frames, [](std::size_t i) { return static_cast<float>(i) * kStep; },
        [](std::size_t i) { return -static_cast<float>(i) * kStep; }));
  }

  // Ramps beyond full scale mark positions here, so the limiter stays out of the way.
  Mixer mixer{64, Mixer::Limiter::Off};
  Capture out;
};

TEST_F(MixerTest, TwoVoicesSumAndVolumeScalesEach) {
  mixer.play(level(0.25f, -0.5f, 1000), 1.0f, false);
  mixer.play(level(0.5f, 0.125f, 1000), 0.5f, false);
  mixer.mixFrames(10);
  EXPECT_FLOAT_EQ(out.left(9), 0.25f + 0.25f);
  EXPECT_FLOAT_EQ(out.right(9), -0.5f + 0.0625f);
}

TEST_F(MixerTest, SetVolumeAppliesFromTheNextMixedFrame) {
  const VoiceId v = mixer.play(level(0.5f, 0.5f, 1000), 1.0f, false);
  mixer.mixFrames(4);
  mixer.setVolume(v, 0.25f);
  mixer.mixFrames(4);
  EXPECT_FLOAT_EQ(out.left(3), 0.5f);
  EXPECT_FLOAT_EQ(out.left(4), 0.125f);
}

TEST_F(MixerTest, AVoiceEndsByItselfAtTheEndOfItsClip) {
  const VoiceId v = mixer.play(ramp(100), 1.0f, false);
  mixer.mixFrames(99);
  EXPECT_TRUE(mixer.isPlaying(v));
  mixer.mixFrames(51);
  EXPECT_FALSE(mixer.isPlaying(v));
  EXPECT_EQ(mixer.playingCount(), 0u);
  EXPECT_FLOAT_EQ(out.left(0), 0.0f);
  EXPECT_FLOAT_EQ(out.left(99), 99.0f * kStep);
  EXPECT_FLOAT_EQ(out.right(99), -99.0f * kStep);
  for (std::size_t i = 100; i < 150; ++i) ASSERT_EQ(out.left(i), 0.0f) << i;
}

TEST_F(MixerTest, ALoopedVoiceStartsOverAcrossBlocksAndKeepsPlaying) {
  const VoiceId v = mixer.play(ramp(10), 1.0f, true);
  mixer.mixFrames(Mixer::kBlockFrames + 25);
  EXPECT_TRUE(mixer.isPlaying(v));
  for (std::size_t i = 0; i < Mixer::kBlockFrames + 25; ++i)
    ASSERT_EQ(out.left(i), static_cast<float>(i % 10) * kStep) << i;
}

TEST_F(MixerTest, StopSilencesAtOnceAndLeavesOtherVoicesPlaying) {
  const VoiceId a = mixer.play(level(0.25f, 0.25f, 1000), 1.0f, true);
  const VoiceId b = mixer.play(level(0.5f, 0.5f, 1000), 1.0f, true);
  mixer.mixFrames(1);
  mixer.stop(a);
  mixer.mixFrames(1);
  EXPECT_FALSE(mixer.isPlaying(a));
  EXPECT_TRUE(mixer.isPlaying(b));
  EXPECT_FLOAT_EQ(out.left(0), 0.75f);
  EXPECT_FLOAT_EQ(out.left(1), 0.5f);
}

TEST_F(MixerTest, ASecondVoiceOnTopOfAPlayingOneDoesNotStopIt) {
  const auto clip = level(0.25f, 0.25f, 48000);
  const VoiceId first = mixer.play(clip, 1.0f, false);
  mixer.advance(0.5);
  const VoiceId second = mixer.play(clip, 1.0f, false);
  mixer.mixFrames(1);
  EXPECT_TRUE(mixer.isPlaying(first));
  EXPECT_TRUE(mixer.isPlaying(second));
  EXPECT_NE(first, second);
  EXPECT_FLOAT_EQ(out.left(24000), 0.5f);
}

TEST_F(MixerTest, AStaleIdDoesNotReachTheVoiceThatReusedItsSlot) {
  const VoiceId old = mixer.play(level(0.25f, 0.25f, 10), 1.0f, false);
  mixer.mixFrames(20);  // ends, freeing the slot
  const VoiceId fresh = mixer.play(level(0.5f, 0.5f, 1000), 1.0f, false);
  ASSERT_EQ(fresh.slot, old.slot);
  mixer.stop(old);
  mixer.setVolume(old, 0.0f);
  EXPECT_FALSE(mixer.isPlaying(old));
  EXPECT_TRUE(mixer.isPlaying(fresh));
  mixer.mixFrames(1);
  EXPECT_FLOAT_EQ(out.left(20), 0.5f);
}

TEST_F(MixerTest, ANullOrEmptyClipPlaysNothingAndGivesAnInvalidId) {
  const VoiceId none = mixer.play(nullptr, 1.0f, true);
  const VoiceId empty = mixer.play(clipOf({}), 1.0f, true);
  EXPECT_FALSE(none.valid());
  EXPECT_FALSE(empty.valid());
  EXPECT_FALSE(mixer.isPlaying(none));
  EXPECT_EQ(mixer.playingCount(), 0u);
  mixer.stop(none);  // harmless
  mixer.mixFrames(8);
  EXPECT_EQ(out.left(7), 0.0f);
}

TEST_F(MixerTest, MoreVoicesThanSlotsStillPlay) {
  Mixer small(2);
  small.setSink(&out);
  for (int i = 0; i < 5; ++i) small.play(level(0.125f, 0.0f, 100), 1.0f, false);
  small.mixFrames(1);
  EXPECT_EQ(small.playingCount(), 5u);
  EXPECT_FLOAT_EQ(out.left(0), 0.625f);
}

// A mixer that nobody listens to skips mixing silence once its history holds only silence;
// what it keeps (history, frame count, gains) must stay exactly what mixing would give. The
// one with a sink always mixes.
// A mono clip is held as one channel; it plays exactly as the stereo clip with its samples
// on both sides, however it is played, and allocates nothing as it plays.
TEST(MixerMono, AMonoClipPlaysTheSameBitsAsItsStereoTwinWithoutAllocating) {
  // Not a round value anywhere: 16-bit steps of a tone and a slow swell.
  const auto wave = [](std::size_t i) {
    return static_cast<float>(0.6 * std::sin(0.013 * static_cast<double>(i)) * (0.5 + 0.5 * std::cos(0.0007 * static_cast<double>(i))));
  };
  std::vector<float> mono(7000);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = wave(i);
  const auto one = AudioClip::fromSamples("one", mono, 1, 48000);
  const auto two = clipOf(stereo(7000, wave, wave));
  ASSERT_TRUE(one && two);
  ASSERT_EQ(one->channels(), 1);
  ASSERT_EQ(two->channels(), 2);
  ASSERT_EQ(one->frames(), 7000u);
  struct Case {
    const char* name;
    bool loop;
    Bus bus;
    bool speechStarts;  // speech over music: the music's gain ramps down within the blocks
  };
  const Case cases[] = {{"plain, to its end", false, Bus::Other, false},
                        {"looping over its end", true, Bus::Other, false},
                        {"music ducked as speech starts", true, Bus::Music, true}};
  const auto speech = clipOf(stereo(4000, constant(0.0f), constant(0.0f)));
  for (const Case& c : cases) {
    std::vector<float> played[2];
    std::size_t allocations[2] = {};
    for (int k = 0; k < 2; ++k) {
      Mixer m;
      Capture cap;
      cap.samples.reserve(2 * 48000);
      m.setSink(&cap);
      m.play(k == 0 ? one : two, 0.8f, c.loop, c.bus);
      m.advance(1.0 / 60.0);
      if (c.speechStarts) m.play(speech, 1.0f, false, Bus::Speech);
      const std::size_t before = fc::testing::allocationCount();
      for (int f = 0; f < 40; ++f) m.advance(1.0 / 60.0);
      allocations[k] = fc::testing::allocationCount() - before;
      played[k] = cap.samples;
    }
    ASSERT_EQ(played[0].size(), 41u * 800 * 2) << c.name;
    EXPECT_TRUE(played[0] == played[1]) << c.name;
    EXPECT_EQ(allocations[0], 0u) << c.name;
    // The case tells: the clip is heard (and, looping, heard again after its end).
    EXPECT_NE(played[0][2 * 100], 0.0f) << c.name;
    EXPECT_EQ(played[0][2 * 7100] != 0.0f, c.loop) << c.name;
  }
}

TEST(MixerSilence, SkippingSilenceKeepsTheHistoryExactlyAsMixingIt) {
  Mixer skipping, mixing;
  Capture heard;
  mixing.setSink(&heard);
  const auto tone = clipOf(stereo(3000, constant(0.25f), constant(-0.5f)));
  const auto speech = clipOf(stereo(500, constant(0.1f), constant(0.1f)));
  std::vector<float> a(Mixer::kHistoryFrames), b(Mixer::kHistoryFrames);
  const auto same = [&](const char* when) {
    EXPECT_EQ(skipping.framesMixed(), mixing.framesMixed()) << when;
    EXPECT_EQ(skipping.duckGain(), mixing.duckGain()) << when;
    for (int ch = 0; ch < 2; ++ch) {
      ASSERT_TRUE(skipping.copyHistory(a, ch));
      ASSERT_TRUE(mixing.copyHistory(b, ch));
      EXPECT_TRUE(a == b) << when << ", channel " << ch;
    }
  };
  const auto both = [&](auto&& step) {
    step(skipping);
    step(mixing);
  };
  both([&](Mixer& m) { m.play(tone, 1.0f, false); });
  both([](Mixer& m) { m.mixFrames(3100); });
  same("just after the sound");
  both([](Mixer& m) { m.mixFrames(Mixer::kHistoryFrames / 2); });
  same("half a history of silence later: the sound's end is still there");
  EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](float v) { return v != 0.0f; }));
  both([](Mixer& m) { m.mixFrames(3 * Mixer::kHistoryFrames); });
  same("long after");
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float v) { return v == 0.0f; }));
  // Speech over music ducks it; the gain must come back the same way in both.
  both([&](Mixer& m) {
    m.play(tone, 1.0f, false, Bus::Music);
    m.play(speech, 1.0f, false, Bus::Speech);
  });
  both([](Mixer& m) { m.mixFrames(700); });
  same("while speech ducks the music");
  both([](Mixer& m) { m.stopAll(); });
  for (int i = 0; i < 40; ++i) both([](Mixer& m) { m.mixFrames(800); });
  same("after the duck has come back");
  EXPECT_EQ(skipping.duckGain(), 1.0f);
  both([&](Mixer& m) { m.play(speech, 1.0f, false); });
  both([](Mixer& m) { m.mixFrames(300); });
  same("a sound after a long silence");
}

TEST(MixerTiming, AdvanceMixesTheFramesDueAndCarriesTheFraction) {
  struct Case {
    double dt;
    int steps;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {1.0 / 60.0, 60, 48000},                             // 800 frames a step
      {static_cast<float>(1.0 / 60.0), 60, 48000},          // a float frame time: 800.00004
      {static_cast<float>(1.0 / 60.0), 30000, 24000001},   // ... whose excess adds up
      {1.0f / 4096, 100, 1171},                            // 11.71875 frames a step
      {static_cast<float>(1e-5), 101, 48},                 // 0.47999999 frames a step
      {0.0, 10, 0},
      {-0.5, 10, 0},
  };
  for (const Case& c : cases) {
    Mixer mixer;
    for (int i = 0; i < c.steps; ++i) mixer.advance(c.dt);
    EXPECT_EQ(mixer.framesMixed(), c.frames) << c.dt << " x " << c.steps;
  }
}

TEST(MixerTiming, ManySmallStepsMixTheSameFramesAsOneStepOfTheirSum) {
  Mixer stepped, once;
  const float dt = 1.0f / 60.0f;
  double sum = 0.0;
  for (int i = 0; i < 600; ++i) {
    stepped.advance(dt);
    sum += dt;
  }
  once.advance(sum);
  EXPECT_EQ(stepped.framesMixed(), once.framesMixed());
}

TEST(MixerTiming, TheSameAdvanceSequenceGivesIdenticalOutputBitsHoweverItIsSplit) {
  const auto music = clipOf(stereo(
      30000, testing::sine(123.4, 0.3f), [](std::size_t i) { return 0.001f * static_cast<float>(i % 977); }));
  const auto blip = clipOf(stereo(777, testing::sine(2000, 0.2f), testing::sine(3000, 0.1f)));
  const float dts[] = {1.0f / 60, 1.0f / 30, 0.0071f, 1.0f / 144, 0.1f};

  auto run = [&](bool split) {
    Mixer mixer;
    Capture cap;
    mixer.setSink(&cap);
    mixer.play(music, 0.7f, true);
    for (int frame = 0; frame < 200; ++frame) {
      if (frame % 17 == 0) mixer.play(blip, 0.5f, false);
      const float dt = dts[frame % 5];
      if (split) {
        mixer.advance(dt / 2);
        mixer.advance(dt / 2);
      } else {
        mixer.advance(dt);
      }
    }
    return cap.samples;
  };
  const auto a = run(false);
  const auto again = run(false);
  const auto halves = run(true);
  EXPECT_GT(a.size(), 48000u);
  ASSERT_EQ(a.size(), again.size());
  EXPECT_EQ(std::memcmp(a.data(), again.data(), a.size() * sizeof(float)), 0);
  ASSERT_EQ(a.size(), halves.size());
  EXPECT_EQ(std::memcmp(a.data(), halves.data(), a.size() * sizeof(float)), 0);
}

TEST(MixerRecording, TheRecordedWavHoldsTheMixAndErrorsNameTheFile) {
  const fc::testing::TempFolder folder("fc-mixer-recording");
  const auto& dir = folder.path();
  const std::string path = (dir / "mix.wav").string();
  {
    Mixer mixer{64, Mixer::Limiter::Off};  // the recorder's own clipping is under test
    std::string error;
    ASSERT_TRUE(mixer.startRecording(path, &error)) << error;
    EXPECT_TRUE(mixer.isRecording());
    mixer.play(clipOf(stereo(4800, constant(0.5f), constant(-0.25f))), 1.0f, false);
    mixer.play(clipOf(stereo(100, constant(0.9f), constant(0.0f))), 1.0f, false);  // clips
    mixer.advance(0.2);
    mixer.stopRecording();
    EXPECT_FALSE(mixer.isRecording());
    mixer.advance(0.1);  // not recorded
  }
  std::string error;
  const auto clip = AudioClip::load(path, &error);
  ASSERT_TRUE(clip) << error;
  ASSERT_EQ(clip->frames(), 9600u);
  EXPECT_NEAR(clip->sample(0), 1.0f, 1e-3f);  // 1.4 clipped to full scale
  EXPECT_NEAR(clip->sample(2 * 200), 0.5f, 1e-4f);
  EXPECT_NEAR(clip->sample(2 * 200 + 1), -0.25f, 1e-4f);
  EXPECT_EQ(clip->sample(2 * 5000), 0.0f);

  Mixer mixer;
  const std::string bad = (dir / "no such folder" / "mix.wav").string();
  EXPECT_FALSE(mixer.startRecording(bad, &error));
  EXPECT_NE(error.find(bad), std::string::npos) << error;
}

// A mixer skips silence that nobody hears; a recording hears it. Three seconds of silence
// (far longer than the history) must be in the file, and the sound after it in its place.
TEST(MixerRecording, ALongSilenceIsRecordedWholeAndTheSoundAfterItLandsInPlace) {
  const fc::testing::TempFolder folder("fc-mixer-silence");
  const auto& dir = folder.path();
  const std::string path = (dir / "mix.wav").string();
  {
    Mixer mixer;
    std::string error;
    ASSERT_TRUE(mixer.startRecording(path, &error)) << error;
    mixer.play(clipOf(stereo(4800, constant(0.5f), constant(-0.25f))), 1.0f, false);
    mixer.advance(0.1);
    for (int f = 0; f < 180; ++f) mixer.advance(1.0 / 60.0);  // 3 s of silence
    mixer.play(clipOf(stereo(4800, constant(0.25f), constant(0.125f))), 1.0f, false);
    mixer.advance(0.1);
    EXPECT_TRUE(mixer.stopRecording(&error)) << error;
  }
  std::string error;
  const auto clip = AudioClip::load(path, &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->frames(), 4800u + 144000u + 4800u);
  EXPECT_NEAR(clip->sample(2 * 4799), 0.5f, 1e-4f);
  EXPECT_EQ(clip->sample(2 * 4800), 0.0f);
  EXPECT_EQ(clip->sample(2 * 148799), 0.0f);
  EXPECT_NEAR(clip->sample(2 * 148800), 0.25f, 1e-4f);
  EXPECT_NEAR(clip->sample(2 * 148800 + 1), 0.125f, 1e-4f);
}

TEST(MixerRecording, AWriteThatFailsIsReportedAndTheCutFileRemoved) {
  const fc::testing::TempFolder folder("fc-mixer-full");
  const auto& dir = folder.path();
  const std::string path = (dir / "mix.wav").string();
  // A file size limit stands in for a full disk: writes beyond 64 KiB fail.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  bool started = false, failedWhileRunning = false, stopped = true;
  {
    Mixer mixer;
    started = mixer.startRecording(path, &error);
    mixer.play(clipOf(stereo(48000, constant(0.5f), constant(-0.25f))), 1.0f, true);
    mixer.advance(1.0);  // 192 KB of samples
    failedWhileRunning = mixer.recordingFailed();
    stopped = mixer.stopRecording(&error);
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(started);
  EXPECT_TRUE(failedWhileRunning);
  EXPECT_FALSE(stopped);
  EXPECT_NE(error.find("cannot write audio file '" + path + "'"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace fc::audio

namespace fc::audio {
namespace {

// With the limiter on, each block's first frames may come from the forecast made after the
// block before: any change between the two blocks must show from the change's frame on.
struct ForecastCase {
  const char* change;
  float frame512, frame600;  // left samples of the second block's first frame and a later one
};

TEST(MixerForecast, AChangeBetweenBlocksShowsFromItsFirstFrame) {
  const ForecastCase cases[] = {
      {"volume", 0.125f, 0.125f},
      {"same volume", 0.25f, 0.25f},
      {"stop", 0.0f, 0.0f},
      {"stop all", 0.0f, 0.0f},
      {"second voice", 0.375f, 0.375f},
  };
  for (const ForecastCase& c : cases) {
    SCOPED_TRACE(c.change);
    Mixer mixer;
    Capture out;
    mixer.setSink(&out);
    const VoiceId a = mixer.play(testing::clipOf(testing::stereo(4000, constant(0.25f), constant(0.25f))), 1.0f, true);
    mixer.mixFrames(512);
    const std::string change = c.change;
    if (change == "volume") mixer.setVolume(a, 0.5f);
    if (change == "same volume") mixer.setVolume(a, 1.0f);
    if (change == "stop") mixer.stop(a);
    if (change == "stop all") mixer.stopAll();
    if (change == "second voice") mixer.play(testing::clipOf(testing::stereo(4000, constant(0.125f), constant(0.125f))), 1.0f, false);
    mixer.mixFrames(512);
    EXPECT_EQ(out.left(511), 0.25f);
    EXPECT_EQ(out.left(512), c.frame512);
    EXPECT_EQ(out.left(600), c.frame600);
    EXPECT_EQ(mixer.limiterGain(), 1.0f);
  }
}

// A loop shorter than the forecast wraps inside the frames taken from it, and a clip that
// ends there ends on its last frame.
TEST(MixerForecast, LoopsAndEndsInsideTheForecastFramesLandInPlace) {
  Mixer mixer;
  Capture out;
  mixer.setSink(&out);
  mixer.play(testing::clipOf(testing::stereo(50, [](std::size_t i) { return static_cast<float>(i) / 128.0f; },
                                             constant(0.0f))),
             1.0f, true);
  const VoiceId ending = mixer.play(testing::clipOf(testing::stereo(552, constant(0.0f), constant(0.25f))), 1.0f, false);
  for (int block = 0; block < 3; ++block) mixer.mixFrames(512);
  for (std::size_t n : {0u, 49u, 50u, 511u, 512u, 513u, 561u, 600u, 1023u, 1024u, 1100u, 1535u})
    EXPECT_EQ(out.left(n), static_cast<float>(n % 50) / 128.0f) << "frame " << n;
  EXPECT_EQ(out.right(551), 0.25f);
  EXPECT_EQ(out.right(552), 0.0f);
  EXPECT_FALSE(mixer.isPlaying(ending));
}

}  // namespace
}  // namespace fc::audio
