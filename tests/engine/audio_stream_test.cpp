// Long clips decoded as they play: the same samples as a whole decode, through loops and
// with several voices on one clip, files deleted or cut short after load, and no allocation
// while a streamed voice plays.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/mixer.h"
#include "engine/content/audio_source.h"
#include "support/alloc_counter.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc::audio {
namespace {

namespace fs = std::filesystem;
using testing::Capture;

class StreamedClips : public ::testing::Test {
 protected:
  // `frames` frames of a sweep from 200 Hz up (left) and noise-like chords (right, and any
  // further channel), so that a frame out of place or a channel mixed up shows.
  std::string write(const std::string& name, int format, int rate, int channels, std::size_t frames) {
    const std::string path = (dir / name).string();
    std::vector<float> s;
    s.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / rate;
      s.push_back(static_cast<float>(0.4 * std::sin(2.0 * M_PI * (200.0 + 40.0 * t) * t)));
      for (int c = 1; c < channels; ++c)
        s.push_back(static_cast<float>(0.3 * std::sin(2.0 * M_PI * 331.0 * c * t) * std::sin(2.0 * M_PI * 3.7 * t)));
    }
    testing::writeSoundFile(path, format, rate, channels, s);
    return path;
  }

  // 13 s of mix: `clip` on the music bus from the start (looping), again on its own from
  // 3 s on, and a short speech clip at 5 s that ducks the music (the ramp's path). The
  // limiter is off, so the sum is what the voices gave.
  static std::vector<float> mix(const std::shared_ptr<const AudioClip>& clip, std::vector<std::string>* errors = nullptr) {
    Mixer mixer(64, Mixer::Limiter::Off);
    Capture out;
    mixer.setSink(&out);
    if (errors) mixer.setErrorHandler([errors](const std::string& e) { errors->push_back(e); });
    const auto speech = testing::clipOf(testing::stereo(24000, testing::constant(0.1f), testing::constant(-0.1f)));
    mixer.play(clip, 0.5f, true, Bus::Music);
    for (int frame = 0; frame < 13 * 60; ++frame) {
      if (frame == 3 * 60) mixer.play(clip, 0.25f, true);
      if (frame == 5 * 60) mixer.play(speech, 1.0f, false, Bus::Speech);
      mixer.advance(1.0 / 60.0);
    }
    return out.samples;
  }

  fc::testing::TempFolder folder{"fc-audio-stream"};
  const fs::path dir = folder.path();
};

// 10.5 s: just over the length from which clips are streamed.
constexpr std::size_t kFrames48 = 504000;

TEST_F(StreamedClips, PlayTheSameSamplesAsTheWholeDecodeAcrossLoopsAndVoices) {
  struct Case {
    const char* file;
    int format, rate, channels;
    float maxDifference;  // of any mixed sample, streamed against whole
  };
  const Case cases[] = {
      {"stereo16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 0.0f},
      {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 0.0f},
      {"float3.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 3, 0.0f},
      {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 0.0f},
      {"resampled.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.0f},
      {"resampled-mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, 0.0f},
  };
  for (const Case& c : cases) {
    const auto frames = static_cast<std::size_t>(std::llround(10.5 * c.rate));
    const std::string path = write(c.file, c.format, c.rate, c.channels, frames);
    std::string error;
    const auto streamed = AudioClip::load(path, &error);
    ASSERT_TRUE(streamed) << error;
    const auto whole = AudioClip::load(path, &error, AudioClip::Decode::Whole);
    ASSERT_TRUE(whole) << error;
    EXPECT_TRUE(streamed->streamed()) << c.file;
    EXPECT_FALSE(whole->streamed()) << c.file;
    EXPECT_EQ(streamed->frames(), kFrames48) << c.file;
    EXPECT_EQ(whole->frames(), kFrames48) << c.file;
    EXPECT_DOUBLE_EQ(streamed->seconds(), 10.5) << c.file;

    std::vector<std::string> errors;
    const std::vector<float> a = mix(streamed, &errors), b = mix(whole);
    ASSERT_EQ(a.size(), b.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    EXPECT_LE(worst, c.maxDifference) << c.file;
    EXPECT_TRUE(errors.empty()) << c.file << ": " << errors.front();
    EXPECT_GT(std::fabs(a[2 * 624000 - 2]), 0.0f) << c.file << " still plays at 13 s";
  }
}

TEST_F(StreamedClips, AreThoseLongerThanTenSeconds) {
  struct Case {
    const char* file;
    int rate;
    std::size_t frames;
    bool streamed;
    std::size_t clipFrames;
  };
  const Case cases[] = {
      {"ten.wav", 48000, 480000, false, 480000},
      {"ten-and-a-frame.wav", 48000, 480001, true, 480001},
      {"ten-at-44k.wav", 44100, 441000, false, 480000},
      {"over-at-44k.wav", 44100, 441001, true, 480001},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto clip = AudioClip::load(write(c.file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, 2, c.frames), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->streamed(), c.streamed) << c.file;
    EXPECT_EQ(clip->frames(), c.clipFrames) << c.file;
  }
}

TEST_F(StreamedClips, AFileDeletedAfterLoadStillPlaysWhole) {
  const std::string path = write("song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, kFrames48);
  std::string error;
  const auto streamed = AudioClip::load(path, &error);
  const auto whole = AudioClip::load(path, &error, AudioClip::Decode::Whole);
  ASSERT_TRUE(streamed && whole) << error;
  fs::remove(path);
  std::vector<std::string> errors;
  EXPECT_EQ(mix(streamed, &errors), mix(whole));
  EXPECT_TRUE(errors.empty());
}

// The file is cut short after load: the voice plays up to the cut, is silent from there and
// ends, and one error line names the file and the place.
TEST_F(StreamedClips, AFileCutShortWhilePlayingGoesSilentAndEndsWithOneError) {
  struct Case {
    const char* file;
    int format;
    int rate;
    std::uintmax_t keepBytes;  // 0: half the file
    const char* error;         // the line's start; its place follows for a WAV
  };
  const Case cases[] = {
      // the 44-byte header and 5 s of 16-bit stereo
      {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 44 + 5 * 48000 * 4, "' cannot be read past 5.00 s (cut short or corrupt); its sound stops there"},
      {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 0, "' cannot be read past "},
      // the float path and the resampled path of a stream, each cut after about 5.25 s
      {"cut-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 0, "' cannot be read past "},
      {"cut-44100.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 0, "' cannot be read past "},
      {"cut-44100-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 0, "' cannot be read past "},
  };
  for (const Case& c : cases) {
    const std::string path = write(c.file, c.format, c.rate, 2, kFrames48 * static_cast<std::size_t>(c.rate) / 48000);
    std::string error;
    const auto clip = AudioClip::load(path, &error);
    ASSERT_TRUE(clip && clip->streamed()) << error;
    fs::resize_file(path, c.keepBytes ? c.keepBytes : fs::file_size(path) / 2);

    Mixer mixer(64, Mixer::Limiter::Off);
    Capture out;
    mixer.setSink(&out);
    std::vector<std::string> errors;
    mixer.setErrorHandler([&](const std::string& e) { errors.push_back(e); });
    const VoiceId id = mixer.play(clip, 1.0f, true);
    ASSERT_TRUE(id.valid());
    for (int frame = 0; frame < 12 * 60; ++frame) mixer.advance(1.0 / 60.0);
    EXPECT_FALSE(mixer.isPlaying(id)) << c.file;
    ASSERT_EQ(errors.size(), 1u) << c.file;
    EXPECT_EQ(errors[0].rfind("audio file '" + path + c.error, 0), 0u) << errors[0];
    // Sound before the cut, nothing but silence for the last 5 s.
    EXPECT_GT(std::fabs(out.samples.at(2 * 48123)), 0.0f) << c.file;
    const auto after = out.samples.begin() + 2 * 7 * 48000;
    EXPECT_TRUE(std::all_of(after, out.samples.end(), [](float v) { return v == 0.0f; })) << c.file;
  }
}

// In a run, the fault's line goes to the run's log as an error, once, and the scene goes on.
TEST_F(StreamedClips, AFileCutShortInARunLogsOneErrorAndTheSceneGoesOn) {
  const std::string path = write("ringtone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, kFrames48);
  std::string error;
  const auto clip = AudioClip::load(path, &error);
  ASSERT_TRUE(clip) << error;
  fs::resize_file(path, 44 + 48000 * 4);  // one second left
  ::fc::testing::World w;
  w.scene("s", R"({"objects": [{"name": "Speaker", "components": [{"type": "AudioSource", "loop": true}]}]})");
  ASSERT_TRUE(w.start("s"));
  AudioSource& source = *w.component<AudioSource>("Speaker");
  source.clip = clip;
  source.Play();
  w.frames(120);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(w.errors(), std::vector<std::string>{"audio file '" + path +
                                                 "' cannot be read past 1.00 s (cut short or corrupt); its sound stops there"});
}

TEST_F(StreamedClips, AFileReplacedByAnotherFormatAfterLoadPlaysNothingWithOneError) {
  const std::string path = write("swap.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, kFrames48);
  std::string error;
  const auto clip = AudioClip::load(path, &error);
  ASSERT_TRUE(clip) << error;
  fs::resize_file(path, 0);  // rewritten in place: the same file, another content
  write("swap.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 1000);
  Mixer mixer;
  std::vector<std::string> errors;
  mixer.setErrorHandler([&](const std::string& e) { errors.push_back(e); });
  EXPECT_FALSE(mixer.play(clip, 1.0f, false).valid());
  EXPECT_EQ(mixer.playingCount(), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "audio file '" + path + "' cannot be played: it is no longer the file that was loaded");
}

TEST_F(StreamedClips, PlayingAllocatesNothingOnceStartedThroughALoop) {
  struct Case {
    const char* file;
    int format, rate;
  };
  const Case cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000},
      {"b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto frames = static_cast<std::size_t>(std::llround(10.5 * c.rate));
    const auto clip = AudioClip::load(write(c.file, c.format, c.rate, 2, frames), &error);
    ASSERT_TRUE(clip && clip->streamed()) << error;
    Mixer mixer;
    mixer.play(clip, 0.5f, true);
    mixer.advance(1.0 / 60.0);
    std::size_t allocations = 0;
    {
      fc::testing::AllocationScope scope;
      for (int frame = 0; frame < 12 * 60; ++frame) mixer.advance(1.0 / 60.0);  // past the loop
      allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u) << c.file;
    EXPECT_EQ(mixer.playingCount(), 1u) << c.file;
  }
}

}  // namespace
}  // namespace fc::audio
