// Sound files the program writes itself: whole under their name, or nothing under either name.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/wav_file.h"
#include "support/temp_folder.h"

namespace fc::audio {
namespace {

namespace fs = std::filesystem;

TEST(WavFile, WritesSamplesThatReadBackAsTheyWere) {
  const fc::testing::TempFolder dir{"fc-wav-file"};
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 480; ++i) samples.push_back(static_cast<std::int16_t>(i * 64 - 16384));
  std::string error = "untouched";
  ASSERT_TRUE(writeWavFile((dir / "voice.wav").string(), samples, 1, 48000, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(dir.entries(), "voice.wav");
  const auto clip = AudioClip::load((dir / "voice.wav").string(), &error, AudioClip::Decode::Whole);
  ASSERT_NE(clip, nullptr) << error;
  ASSERT_EQ(clip->frames(), 480u);
  // Mono comes back on both channels.
  for (std::size_t i : {0u, 1u, 256u, 479u}) {
    EXPECT_EQ(clip->sample(2 * i), static_cast<float>(static_cast<int>(i) * 64 - 16384) / 32768.0f) << i;
    EXPECT_EQ(clip->sample(2 * i + 1), clip->sample(2 * i)) << i;
  }
}

// A write that fails partway (a file size limit, as a full disk fails it) leaves nothing.
TEST(WavFile, AFailedWriteLeavesNothingAndNamesTheFile) {
  const fc::testing::TempFolder dir{"fc-wav-file"};
  const std::vector<std::int16_t> samples(48000, 1000);
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  const bool ok = writeWavFile((dir / "voice.wav").string(), samples, 1, 48000, &error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, (dir / "voice.wav").string() + ": cannot be written (File too large)");
  EXPECT_EQ(dir.entries(), "");
}

TEST(WavFile, AFolderThatIsNotThereIsNamed) {
  const fc::testing::TempFolder dir{"fc-wav-file"};
  std::string error;
  EXPECT_FALSE(writeWavFile((dir / "none" / "voice.wav").string(), std::vector<std::int16_t>(10, 0), 1, 48000, &error));
  EXPECT_EQ(error, (dir / "none" / "voice.wav").string() + ": cannot be written (No such file or directory)");
  EXPECT_EQ(dir.entries(), "");
}

}  // namespace
}  // namespace fc::audio
