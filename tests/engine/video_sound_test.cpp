// A desktop video's long sound track: streamed as it plays, with the samples the whole
// decode gives, across loops, and silent with one error when the file is cut short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/mixer.h"
#include "engine/video/video_file.h"
#include "support/alloc_counter.h"
#include "support/temp_folder.h"
#include "audio_test_util.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using audio::testing::Capture;

class LongVideoSound : public ::testing::Test {
 protected:
  // A 16x16 WebM of `seconds` with an Opus sound track of two tones, made by the ffmpeg tool;
  // with `wav`, also that sound track decoded to a 48 kHz stereo float WAV by the same tool.
  std::string make(const std::string& name, double seconds, std::string* wav = nullptr) {
    const std::string path = (dir / name).string();
    const std::string t = std::to_string(seconds);
    std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=gray:s=16x16:r=4:d=" + t +
                      " -f lavfi -i 'sine=f=330:r=48000:d=" + t + "' -f lavfi -i 'sine=f=507:r=48000:d=" + t +
                      "' -filter_complex '[1:a][2:a]amerge=inputs=2[a]' -map 0:v -map '[a]' -c:v libvpx-vp9"
                      " -c:a libopus '" + path + "'";
    if (wav) {
      *wav = (dir / (name + ".wav")).string();
      cmd += " && ffmpeg -v error -y -i '" + path + "' -vn -ac 2 -ar 48000 -c:a pcm_f32le '" + *wav + "'";
    }
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  }

  // 26 s of the clip playing looped, limiter off.
  static std::vector<float> mix(const std::shared_ptr<const audio::AudioClip>& clip, std::vector<std::string>& errors) {
    audio::Mixer mixer(64, audio::Mixer::Limiter::Off);
    Capture out;
    mixer.setSink(&out);
    mixer.setErrorHandler([&](const std::string& e) { errors.push_back(e); });
    mixer.play(clip, 1.0f, true, audio::Bus::Music);
    for (int frame = 0; frame < 26 * 60; ++frame) mixer.advance(1.0 / 60.0);
    return out.samples;
  }

  testing::TempFolder folder{"fc-video-sound"};
  const fs::path dir = folder.path();
};

TEST_F(LongVideoSound, ALongTrackIsStreamedWithTheSamplesOfTheWholeDecodeAcrossLoops) {
  std::string wav;
  const std::string path = make("long.webm", 12.0, &wav);
  std::string error;
  auto v = VideoFile::open(path, 16, 16, &error);
  ASSERT_TRUE(v) << error;
  ASSERT_TRUE(v->sound());
  EXPECT_TRUE(v->sound()->streamed());
  const auto whole = audio::AudioClip::load(wav, &error, audio::AudioClip::Decode::Whole);
  ASSERT_TRUE(whole) << error;
  EXPECT_EQ(v->sound()->frames(), whole->frames());
  std::vector<std::string> errors;
  const std::vector<float> a = mix(v->sound(), errors), b = mix(whole, errors);
  float worst = 0.0f;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  EXPECT_EQ(worst, 0.0f);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LongVideoSound, AShortTrackIsHeldWhole) {
  std::string error;
  auto v = VideoFile::open(make("short.webm", 9.5), 16, 16, &error);
  ASSERT_TRUE(v && v->sound()) << error;
  EXPECT_FALSE(v->sound()->streamed());
  EXPECT_NEAR(v->sound()->seconds(), 9.5, 0.05);
}

TEST_F(LongVideoSound, AFileCutShortWhilePlayingGoesSilentAndEndsWithOneError) {
  const std::string path = make("cut.webm", 12.0);
  std::string error;
  auto v = VideoFile::open(path, 16, 16, &error);
  ASSERT_TRUE(v && v->sound()) << error;
  fs::resize_file(path, fs::file_size(path) / 2);
  audio::Mixer mixer(64, audio::Mixer::Limiter::Off);
  Capture out;
  mixer.setSink(&out);
  std::vector<std::string> errors;
  mixer.setErrorHandler([&](const std::string& e) { errors.push_back(e); });
  const audio::VoiceId id = mixer.play(v->sound(), 1.0f, true);
  for (int frame = 0; frame < 14 * 60; ++frame) mixer.advance(1.0 / 60.0);
  EXPECT_FALSE(mixer.isPlaying(id));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("the sound track of video '" + path + "' cannot be read past ", 0), 0u) << errors[0];
  const auto after = out.samples.begin() + 2 * 12 * 48000;
  EXPECT_TRUE(std::all_of(after, out.samples.end(), [](float s) { return s == 0.0f; }));
}

}  // namespace
}  // namespace fc
