// Decoding clips from files and from memory, and the errors for files that are not clips.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sndfile.h>

#include <unistd.h>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/clip.h"
#include "support/temp_folder.h"

namespace fc::audio {
namespace {

namespace fs = std::filesystem;

class ClipFiles : public ::testing::Test {
 protected:
  // Writes `frames` frames of a 440 Hz sine (left) and its half (right) with libsndfile.
  std::string write(const std::string& name, int format, int rate, int channels,
                    std::size_t frames) {
    const std::string path = (dir / name).string();
    std::vector<float> s;
    for (std::size_t i = 0; i < frames; ++i) {
      const float v = testing::sine(440, 0.5f, rate)(i);
      s.push_back(v);
      if (channels == 2) s.push_back(v * 0.5f);
    }
    testing::writeSoundFile(path, format, rate, channels, s);
    return path;
  }
  std::string writeBytes(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fc::testing::TempFolder folder{"fc-audio-clip"};
  const fs::path dir = folder.path();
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
      worst = std::max({worst, std::abs(clip->sample(2 * i) - v),
                        std::abs(clip->sample(2 * i + 1) - v * 0.5f)});
    }
    EXPECT_LT(worst, c.tolerance) << c.file;
  }
}

// 16-bit files at the mix rate keep every sample exactly, full scale both ways included.
TEST_F(ClipFiles, SixteenBitSamplesAtTheMixRateKeepTheirValues) {
  const std::vector<short> values{-32768, -32767, -1, 0, 1, 12345, 32767};
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::string path = (dir / ("pcm" + std::to_string(channels) + ".wav")).string();
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_short(f, values.data(), static_cast<sf_count_t>(values.size()) / channels);
    sf_close(f);
    std::string error;
    const auto clip = AudioClip::load(path, &error);
    ASSERT_NE(clip, nullptr) << error;
    std::vector<int> got;
    for (std::size_t i = 0; i < clip->frames() * 2; ++i) got.push_back(static_cast<int>(clip->sample(i) * 32768.0f));
    if (channels == 1)
      EXPECT_EQ(got, (std::vector<int>{-32768, -32768, -32767, -32767, -1, -1, 0, 0, 1, 1, 12345, 12345, 32767, 32767}));
    else  // the seventh sample makes no whole frame
      EXPECT_EQ(got, (std::vector<int>{-32768, -32767, -1, 0, 1, 12345}));
  }
}

// A mono source is held as one channel at the mix rate: half the bytes of stereo.
TEST_F(ClipFiles, MonoSourcesAreHeldAsOneChannel) {
  struct Case {
    const char* file;
    int format, rate, channels;
    std::size_t frames;
    int heldChannels;
    std::size_t heldBytes;
  };
  const Case cases[] = {
      {"mono48.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 4800, 1, 9600},
      {"mono22.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 2205, 1, 9600},
      {"mono44.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 4410, 1, 9600},
      {"stereo48.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 4800, 2, 19200},
      {"stereo22.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 2205, 2, 19200},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto clip = AudioClip::load(write(c.file, c.format, c.rate, c.channels, c.frames), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->frames(), 4800u) << c.file;
    EXPECT_EQ(clip->channels(), c.heldChannels) << c.file;
    EXPECT_EQ(clip->heldBytes(), c.heldBytes) << c.file;
    // Either way, frame 1000 reads as the tone on the left, and on the right its half (stereo)
    // or the same (mono).
    const float v = testing::sine(440, 0.5f)(1000);
    EXPECT_NEAR(clip->sample(2 * 1000), v, 2e-3f) << c.file;
    EXPECT_NEAR(clip->sample(2 * 1000 + 1), c.channels == 1 ? v : v * 0.5f, 2e-3f) << c.file;
  }
  const std::vector<float> three{0.25f, -0.5f, 0.75f};
  const auto fromMemory = AudioClip::fromSamples("three", three, 1, 48000);
  ASSERT_TRUE(fromMemory);
  EXPECT_EQ(fromMemory->channels(), 1);
  EXPECT_EQ(fromMemory->heldBytes(), 6u);
  EXPECT_EQ(fromMemory->sample(5), 0.75f);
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
    worst = std::max(worst, std::abs(clip->sample(2 * i) - v));
    ASSERT_EQ(clip->sample(2 * i), clip->sample(2 * i + 1)) << i;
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
  // A FIFO is looked at through the descriptor the decoder would read: opening it must not
  // wait for a writer.
  const std::string pipe = (dir / "pipe.wav").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const Case cases[] = {
      {(dir / "missing.wav").string(), "does not exist"},
      {dir.string(), "not a regular file"},
      {pipe, "not a regular file"},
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

TEST(ClipFromSamples, KeepsTheDurationAndChecksItsFormat) {
  const std::vector<float> mono = {0.0f, 1.0f, 0.5f};
  const auto clip = AudioClip::fromSamples("up", mono, 1, 24000);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name(), "up");
  EXPECT_EQ(clip->frames(), 6u);  // 3 frames at 24 kHz last 6 frames at the mix rate
  for (std::size_t i = 0; i < clip->frames(); ++i) EXPECT_EQ(clip->sample(2 * i), clip->sample(2 * i + 1));

  std::string error;
  EXPECT_EQ(AudioClip::fromSamples("odd", mono, 2, 48000, &error), nullptr);
  EXPECT_NE(error.find("'odd'"), std::string::npos) << error;
  EXPECT_EQ(AudioClip::fromSamples("none", mono, 0, 48000, &error), nullptr);
  EXPECT_EQ(AudioClip::fromSamples("norate", mono, 1, 0, &error), nullptr);
}

// Largest difference from a sine of `hz` at the mix rate over the middle of the clip, and
// the clip's RMS level there.
struct Fit {
  float worst = 0.0f, rms = 0.0f;
};
Fit fitOf(const AudioClip& clip, double hz, float amplitude) {
  Fit f;
  double sum = 0.0;
  const std::size_t from = clip.frames() / 4, to = clip.frames() * 3 / 4;
  for (std::size_t i = from; i < to; ++i) {
    const float got = clip.sample(2 * i);
    f.worst = std::max(f.worst, std::abs(got - testing::sine(hz, amplitude)(i)));
    sum += static_cast<double>(got) * got;
  }
  f.rms = static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
  return f;
}

// A band-limited resampler: tones below the new Nyquist frequency come through in place,
// tones above it are removed instead of folding back as audible aliases (a linear
// resampler turns 30 kHz at 96 kHz into a loud 18 kHz tone, and misses a 3 kHz tone from
// 8 kHz by a third of its amplitude).
TEST(ClipFromSamples, ResamplingKeepsTonesAndRemovesThoseAboveTheNewNyquistFrequency) {
  struct Case {
    int rate;
    double hz;
    float maxError, maxRms;
  };
  for (const Case c : {Case{8000, 3000.0, 0.01f, 1.0f}, Case{22050, 5000.0, 0.005f, 1.0f},
                       Case{96000, 10000.0, 0.005f, 1.0f}, Case{96000, 30000.0, 1.0f, 0.002f},
                       Case{192000, 40000.0, 1.0f, 0.002f}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, tone of " + std::to_string(c.hz));
    std::vector<float> mono(static_cast<std::size_t>(c.rate / 2));
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = testing::sine(c.hz, 0.5f, c.rate)(i);
    const auto clip = AudioClip::fromSamples("tone", mono, 1, c.rate);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frames(), 24000u);
    const Fit f = fitOf(*clip, c.hz, 0.5f);
    EXPECT_LT(f.worst, c.maxError);
    EXPECT_LT(f.rms, c.maxRms);
  }
}

TEST_F(ClipFiles, RatesAndLengthsBeyondTheCapsAreClearErrorsNamingTheFile) {
  struct Case {
    std::string path;
    const char* problem;
  };
  // A million frames at 1 Hz: resampled to the mix rate it would need 384 GB.
  const Case cases[] = {
      {write("one_hertz.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 1000000), "8 to 192 kHz"},
      {write("low.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 7999, 1, 100), "8 to 192 kHz"},
      {write("high.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 192001, 1, 100), "8 to 192 kHz"},
      {write("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, 8000 * 600 + 1), "at most 10 minutes"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(AudioClip::load(c.path, &error), nullptr) << c.path;
    EXPECT_NE(error.find("'" + c.path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
  // Just within the caps.
  for (const auto& [rate, frames] : {std::pair{8000, 8000 * 600}, std::pair{192000, 1000}}) {
    std::string error;
    const auto clip = AudioClip::load(write("edge.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, rate, 1, frames), &error);
    ASSERT_TRUE(clip) << rate << ": " << error;
    EXPECT_EQ(clip->frames(), static_cast<std::size_t>(std::llround(frames * 48000.0 / rate)));
  }

  std::string error;
  EXPECT_EQ(AudioClip::fromSamples("slow", std::vector<float>(10, 0.0f), 1, 4000, &error), nullptr);
  EXPECT_NE(error.find("'slow'"), std::string::npos) << error;
  EXPECT_NE(error.find("8 to 192 kHz"), std::string::npos) << error;
  EXPECT_EQ(AudioClip::fromSamples("long", std::vector<float>(8000 * 601, 0.0f), 1, 8000, &error), nullptr);
  EXPECT_NE(error.find("at most 10 minutes"), std::string::npos) << error;
}

// Samples become 16-bit values as std::lround rounds v * 32768 (halves away from zero),
// clipped to full scale; a NaN is silence. Read back through sample() * 32768.
TEST(ClipFromSamples, SamplesRoundHalfAwayFromZeroAndClipToFullScale) {
  struct Case {
    float in;
    float out;  // the 16-bit value
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.0f, 0.0f},
      {0.5f / 32768, 1.0f},       // a half rounds away from zero
      {-0.5f / 32768, -1.0f},
      {1.5f / 32768, 2.0f},
      {2.5f / 32768, 3.0f},       // not to even
      {-2.5f / 32768, -3.0f},
      {std::nextafter(0.5f, 0.0f) / 32768, 0.0f},  // just under a half
      {std::nextafter(-0.5f, 0.0f) / 32768, 0.0f},
      {1e-30f, 0.0f},
      {32766.5f / 32768, 32767.0f},
      {32767.0f / 32768, 32767.0f},  // exactly the cap
      {1.0f, 32767.0f},              // one over: clipped
      {-1.0f, -32768.0f},            // exactly the cap below
      {-1.5f, -32768.0f},
      {inf, 32767.0f},
      {-inf, -32768.0f},
      {nan, 0.0f},
  };
  std::vector<float> in;
  for (const Case& c : cases) in.push_back(c.in);
  const auto clip = AudioClip::fromSamples("edges", in, 1, AudioClip::kRate);
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->frames(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(clip->sample(2 * i) * 32768.0f, cases[i].out) << "input " << cases[i].in;
    EXPECT_EQ(clip->sample(2 * i + 1) * 32768.0f, cases[i].out) << "mono fills the right side, input " << cases[i].in;
  }
}

// check() makes load()'s checks with its errors and learns the length from the header alone.
TEST_F(ClipFiles, CheckReadsTheHeaderAndGivesTheErrorsOfLoad) {
  AudioClip::Header h;
  std::string error;
  ASSERT_TRUE(AudioClip::check(write("mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 22050), &h, &error))
      << error;
  EXPECT_EQ(h.channels, 1);
  EXPECT_EQ(h.rate, 22050);
  EXPECT_EQ(h.frames, 48000u);
  EXPECT_EQ(h.seconds(), 1.0);
  ASSERT_TRUE(AudioClip::check(write("stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 1000), &h, &error));
  EXPECT_EQ(h.frames, 1000u);

  const std::string low = write("low.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 7999, 1, 100);
  const std::string text = writeBytes("text.wav", "not a sound at all");
  const std::string empty = writeBytes("empty.wav", "");
  const std::string missing = (dir / "none.wav").string();
  for (const std::string& path : {low, text, empty, missing, dir.string()}) {
    std::string checked, loaded;
    EXPECT_FALSE(AudioClip::check(path, &h, &checked)) << path;
    EXPECT_EQ(AudioClip::load(path, &loaded), nullptr) << path;
    EXPECT_EQ(checked, loaded);
  }
  std::string e;
  AudioClip::check(low, nullptr, &e);
  EXPECT_EQ(e, "audio file '" + low + "' has a sample rate of 7999 Hz; clips must be 8 to 192 kHz");
  AudioClip::check(empty, nullptr, &e);
  EXPECT_EQ(e, "audio file '" + empty + "' is empty");
  AudioClip::check(missing, nullptr, &e);
  EXPECT_EQ(e, "audio file '" + missing + "' does not exist");
}

}  // namespace
}  // namespace fc::audio
