// Decoding clips from files and from memory, and the errors for files that are not clips.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/clip.h"

namespace fc::audio {
namespace {

namespace fs = std::filesystem;

class ClipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("fc_audio_clip_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes `frames` frames of a 440 Hz sine (left) and its half (right) with libsndfile.
  std::string write(const std::string& name, int format, int rate, int channels,
                    std::size_t frames) {
    const std::string path = (dir / name).string();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return path;
    std::vector<float> s;
    for (std::size_t i = 0; i < frames; ++i) {
      const float v = testing::sine(440, 0.5f, rate)(i);
      s.push_back(v);
      if (channels == 2) s.push_back(v * 0.5f);
    }
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
    return path;
  }
  std::string writeBytes(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir;
};

TEST_F(ClipFiles, WavFlacAndOggDecodeToStereoAtTheMixRate) {
  struct Case {
    const char* file;
    int format;
    float tolerance;
  };
  const Case cases[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1e-4f},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1e-4f},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05f},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto clip = AudioClip::load(write(c.file, c.format, 48000, 2, 24000), &error);
    ASSERT_TRUE(clip) << c.file << ": " << error;
    EXPECT_EQ(clip->name(), "tone");
    EXPECT_EQ(clip->frames(), 24000u) << c.file;
    EXPECT_DOUBLE_EQ(clip->seconds(), 0.5) << c.file;
    float worst = 0.0f;
    for (std::size_t i = 1000; i < 23000; ++i) {
      const float v = testing::sine(440, 0.5f)(i);
      worst = std::max({worst, std::abs(clip->samples()[2 * i] - v),
                        std::abs(clip->samples()[2 * i + 1] - v * 0.5f)});
    }
    EXPECT_LT(worst, c.tolerance) << c.file;
  }
}

TEST_F(ClipFiles, OtherRatesAreResampledAndMonoFillsBothChannels) {
  std::string error;
  const auto clip =
      AudioClip::load(write("mono.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 44100), &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_NEAR(clip->seconds(), 1.0, 1e-4);
  float worst = 0.0f;
  for (std::size_t i = 0; i < 47000; ++i) {
    const float v = testing::sine(440, 0.5f)(i);
    worst = std::max(worst, std::abs(clip->samples()[2 * i] - v));
    ASSERT_EQ(clip->samples()[2 * i], clip->samples()[2 * i + 1]) << i;
  }
  EXPECT_LT(worst, 2e-3f);  // linear interpolation of a 440 Hz tone
}

TEST_F(ClipFiles, FilesThatAreNotClipsGiveAnErrorNamingTheFileAndTheProblem) {
  const std::string whole = write("whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 4800);
  std::string bytes;
  {
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    std::string path;
    const char* problem;
  };
  const Case cases[] = {
      {(dir / "missing.wav").string(), "does not exist"},
      {dir.string(), "not a regular file"},
      {writeBytes("empty.wav", ""), "is empty"},
      {writeBytes("text.wav", "this is not a sound file\n"), "not a readable"},
      {writeBytes("cut.wav", bytes.substr(0, bytes.size() / 2)), "truncated"},
      {writeBytes("header.wav", bytes.substr(0, 30)), "not a readable"},
      {write("silent.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 0), "no audio frames"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(AudioClip::load(c.path, &error), nullptr) << c.path;
    EXPECT_NE(error.find("'" + c.path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

TEST(ClipFromSamples, ResamplesLinearlyAndChecksItsFormat) {
  const std::vector<float> mono = {0.0f, 1.0f, 0.5f};
  const auto clip = AudioClip::fromSamples("up", mono, 1, 24000);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name(), "up");
  const std::vector<float> expected = {0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.75f, 0.75f, 0.5f, 0.5f};
  EXPECT_EQ(std::vector<float>(clip->samples().begin(), clip->samples().end()), expected);

  std::string error;
  EXPECT_EQ(AudioClip::fromSamples("odd", mono, 2, 48000, &error), nullptr);
  EXPECT_NE(error.find("'odd'"), std::string::npos) << error;
  EXPECT_EQ(AudioClip::fromSamples("none", mono, 0, 48000, &error), nullptr);
  EXPECT_EQ(AudioClip::fromSamples("norate", mono, 1, 0, &error), nullptr);
}

}  // namespace
}  // namespace fc::audio
