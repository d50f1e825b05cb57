// The beat finder on a generated click track: beats, gating, plot and errors.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/beats_command.h"
#include "app/beats_plot.h"
#include "engine/runtime/assets.h"
#include "engine/ui/components.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

// Eight clicks (a 40 ms step of 0.5 above silence: band 0 reads 0.5, the level 50), one every
// half second from 0.25 s, in a 4 s 48 kHz stereo WAV.
constexpr int kClicks = 8;
// Click c starts at 0.25 + 0.5 * c seconds, so the last one, c = 7, starts at 3.75 s and ends at
// 3.79 s, still inside the 4 s track.
constexpr double kFirstClick = 0.25, kClickEvery = 0.5;

class BeatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    track = (dir / "clicks.wav").string();
    // Interleaved stereo: frame i has its left sample at 2 * i and its right one at 2 * i + 1.
    // Whatever is not overwritten below stays silent.
    std::vector<float> s(4 * 48000 * 2, 0.0f);
    for (int c = 0; c < kClicks; ++c) {
      // Click 1 starts at (0.25 + 0.5) * 48000 = frame 36000. These times are exact in binary, so
      // the cast cuts nothing off.
      const auto start = static_cast<std::size_t>((kFirstClick + c * kClickEvery) * 48000);
      for (std::size_t i = start; i < start + 1920; ++i) s[2 * i] = s[2 * i + 1] = 0.5f;
    }
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    // Float samples keep 0.5 exactly, with no rounding to an integer format that could shift the
    // expected level.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(track.c_str(), SFM_WRITE, &info);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a track
    // that was not written.
    ASSERT_NE(f, nullptr);
    // The writef call counts frames, not samples, hence half of the vector's size for two
    // channels.
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size() / 2));
    // The file has to be closed before a test loads it, since closing writes out what is still
    // buffered and completes the header.
    sf_close(f);
  }

  // Takes the arguments by value because argv points into these very strings, which have to stay
  // alive and writable until the command returns. No program name is put in front, so the first
  // argument is argv[0] and an empty list gives argc 0.
  int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return beatsCommand(static_cast<int>(argv.size()), argv.data());
  }

  const testing::TempFolder dir{"fc-beats"};
  std::string track;
};

TEST_F(BeatsTest, FindsOneBeatPerClickOrTwoOrFewerAsTheTimeStepAllows) {
  struct Case {
    // An interval of 0.0 means that the mean is not checked: with no beats there is none, and when
    // the falls count the gaps alternate between 40 ms and 460 ms.
    float bias, timeStep;
    std::size_t beats;
    double interval;
    int firstClick;  // the click of the first beat
  };
  // With a time step of 0.6 the rise at 0.25 s is too close to 0, the one at 0.75 s counts, the
  // one at 1.25 s is only 0.5 s later and is dropped, and 1.75 s counts again: 4 beats, 1 s apart.
  const Case cases[] = {
      {10.0f, 0.2f, kClicks, kClickEvery, 0},          // each rise; each fall comes too soon
      {10.0f, 0.02f, 2 * kClicks, 0.0, 0},             // the falls after 40 ms count as well
      // Every other click is gated out, the first one too: the timer starts at 0.
      {10.0f, 0.6f, kClicks / 2, 2 * kClickEvery, 1},
      {60.0f, 0.2f, 0, 0.0, 0},                        // the clicks never pass the bias
  };
  const auto clip = audio::AudioClip::load(track, nullptr);
  ASSERT_TRUE(clip);
  for (const Case& c : cases) {
    BeatsOptions opt;
    opt.bias = c.bias;
    opt.timeStep = c.timeStep;
    const BeatsAnalysis a = analyseBeats(clip, opt);
    // Fatal, because the checks below rely on the beat count, and front() on an empty list would
    // be undefined.
    ASSERT_EQ(a.beatFrames.size(), c.beats) << "bias " << c.bias << ", time step " << c.timeStep;
    if (c.interval > 0.0) {
      EXPECT_NEAR(a.meanInterval(), c.interval, 1e-4);
    }
    // For a time step of 0.2 the first beat is expected at 0.25 + 1/60 = 0.2667 s, for 0.6 at
    // 0.7667 s.
    if (c.beats > 0) {
      // A beat fires in the first frame whose analysis window holds the click.
      EXPECT_NEAR(a.timeOf(a.beatFrames.front()),
                  kFirstClick + c.firstClick * kClickEvery + 1.0 / 60, 1e-4);
    }
  }
}

TEST_F(BeatsTest, TheCommandWritesThePlotAndPrintsASummary) {
  const std::string png = (dir / "plot.png").string();
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run({track, "--bias", "10", "--time-step", "0.2", "--fps", "60", "--out", png}), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("8 beats"), std::string::npos) << out;
  EXPECT_NE(out.find("mean interval 0.500 s"), std::string::npos) << out;

  std::ifstream in(png, std::ios::binary);
  // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
  // type, 4 of width and 4 of height.
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  // A read that gets fewer than 24 bytes sets the fail bit, so a missing plot and a truncated one
  // both end here.
  ASSERT_TRUE(in) << "no plot at " << png;
  // The letters are bytes 1 to 3 of the signature; byte 0 is not a printable character.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
  // PNG stores its numbers with the high byte first: the bytes 0, 0, 5, 0 give 5 * 256 = 1280.
  const auto be32 = [&](int at) {
    return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
  };
  EXPECT_EQ(be32(16), BeatsPlotLayout::kWidth);  // IHDR width
  EXPECT_EQ(be32(20), BeatsPlotLayout::kHeight);  // and height
}

TEST_F(BeatsTest, BadFilesAndBadOptionsGiveClearErrors) {
  struct Case {
    std::vector<std::string> args;
    // 1 stands for a file that cannot be read or written, 2 for a mistake in the command line.
    int status;
    std::string message;
  };
  const std::string missing = (dir / "missing.wav").string();
  // The last rows settle which mistake is reported when there are several: a bad --bands is
  // refused even if a good one follows, and --time-step -1 is named before the later --fps 0.
  const Case cases[] = {
      {{missing}, 1, "'" + missing + "' does not exist"},
      {{track, "--out", (dir / "no folder" / "p.png").string()}, 1, "cannot write the plot"},
      {{}, 2, "no audio file"},
      {{track, "--bands", "100"}, 2, "power of two"},
      {{track, "--fps", "0"}, 2, "--fps"},
      {{track, "--bias"}, 2, "needs a value"},
      {{track, "--bias", "loud"}, 2, "'loud' is not a number"},
      {{track, "--speed", "2"}, 2, "unknown option --speed"},
      {{track, "--start", "4.5"}, 2, "--start 4.50 is past the end of " + track + " (4.00 s)"},
      {{track, "--start", "-1"}, 2, "--start must be 0 seconds or more"},
      {{track, "--duration", "0"}, 2, "--duration must be above 0 seconds"},
      {{track, "--out"}, 2, "fakecall beats: option --out needs a value\n"},
      {{track, "other.wav"}, 2, "fakecall beats: only one audio file, got '" + track + "' and 'other.wav'\n"},
      {{"--fps", "30", track, "-x"}, 2, "only one audio file, got '" + track + "' and '-x'"},
      {{track, "--bands", "100", "--bands", "128"}, 2, "--bands must be a power of two from 64 to 8192"},
      {{track, "--fps", "30", "--time-step", "-1", "--fps", "0"}, 2, "fakecall beats: --time-step must be 0 or more\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    // Not fatal, so one wrong row does not hide the rows after it.
    EXPECT_EQ(run(c.args), c.status) << c.message;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.message << " in: " << err;
  }
}

TEST_F(BeatsTest, TheTempoIsFoundAndTheSuggestedBiasGivesOneBeatPerPeriod) {
  const auto clip = audio::AudioClip::load(track, nullptr);
  ASSERT_TRUE(clip);
  BeatsOptions opt;
  const BeatsAnalysis a = analyseBeats(clip, opt);
  // The tempo, the bias and the beats are worked out from the same levels and frame time, so the
  // three results can be compared.
  const auto tempo = estimateTempo(a.levels, a.frameTime);
  ASSERT_TRUE(tempo);
  EXPECT_NEAR(tempo->bpm, 120.0, 1.0);  // a click every half second
  const auto bias = suggestBias(a.levels, a.frameTime, opt.timeStep, *tempo);
  ASSERT_TRUE(bias);
  // Any bias under the clicks' level (50) gives one beat per click; the middle is safest.
  EXPECT_GT(*bias, 15.0f);
  // The limits lie around 25, halfway between silence at 0 and the clicks at 50.
  EXPECT_LT(*bias, 35.0f);
  EXPECT_EQ(findBeats(a.levels, a.frameTime, *bias, opt.timeStep).size(), static_cast<std::size_t>(kClicks));

  // Without --bias the command takes the suggestion, and says so.
  const std::string png = (dir / "suggested.png").string();
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(run({track, "--out", png}), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("8 beats"), std::string::npos) << out;
  // The dot pins the whole part of the tempo: 120.3 would match, 119.9 would not.
  EXPECT_NE(out.find("tempo 120."), std::string::npos) << out;
  EXPECT_NE(out.find("(suggested)"), std::string::npos) << out;
}

TEST_F(BeatsTest, SilenceHasNoTempoAndKeepsTheDefaultBias) {
  const std::string quiet = (dir / "quiet.wav").string();
  std::vector<float> s(48000, 0.0f);
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(quiet.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  // With one channel a frame is one sample, so the size is not halved here.
  sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(f);
  ::testing::internal::CaptureStdout();
  // Silence is a valid input: the command succeeds and still writes a plot.
  ASSERT_EQ(run({quiet, "--out", (dir / "quiet.png").string()}), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("0 beats"), std::string::npos) << out;
  EXPECT_NE(out.find("tempo not found, bias 10.00 (default: no tempo found), suggested bias none"), std::string::npos)
      << out;
}

// The plot of a part: one tick on the beat strip per beat in the part, the suggested bias
// drawn dashed across the level.
TEST_F(BeatsTest, ThePlotOfAPartHasATickPerBeatOnTheStripAndTheSuggestedBias) {
  const std::string png = (dir / "part.png").string();
  ::testing::internal::CaptureStdout();
  // The part from 1 to 3 s holds the clicks at 1.25, 1.75, 2.25 and 2.75 s, which makes the 4
  // beats expected below.
  ASSERT_EQ(run({track, "--bias", "10", "--start", "1", "--duration", "2", "--out", png}), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("1.00 to 3.00 s: 4 beats, mean interval 0.500 s"), std::string::npos) << out;
  std::string error;
  const auto img = loadImageFile(png, "part", &error);
  ASSERT_TRUE(img) << error;
  ASSERT_EQ(img->width(), BeatsPlotLayout::kWidth);
  const auto px = img->pixels();
  // Compares the red, green and blue of one pixel, four bytes per pixel and row after row; the
  // fourth byte is ignored.
  const auto is = [&](int x, int y, int r, int g, int b) {
    const std::size_t at = (static_cast<std::size_t>(y) * img->width() + x) * 4;
    return px[at] == r && px[at + 1] == g && px[at + 2] == b;
  };
  const int stripY = BeatsPlotLayout::kStripTop + BeatsPlotLayout::kStripHeight / 2;
  int ticks = 0;
  // Counts the left edges of ticks, a tick-coloured pixel whose left neighbour has another colour,
  // so a tick several pixels wide counts once. Looking at x - 1 needs a kLeft of at least 1.
  for (int x = BeatsPlotLayout::kLeft; x < img->width() - BeatsPlotLayout::kRight; ++x)
    if (is(x, stripY, 255, 190, 60) && !is(x - 1, stripY, 255, 190, 60)) ++ticks;
  EXPECT_EQ(ticks, 4);
  int dashes = 0;
  for (int y = BeatsPlotLayout::kTop; y < BeatsPlotLayout::kTop + BeatsPlotLayout::kPlotHeight; ++y) {
    int here = 0;
    for (int x = BeatsPlotLayout::kLeft; x < img->width() - BeatsPlotLayout::kRight; ++x)
      here += is(x, y, 90, 230, 120) ? 1 : 0;
    // Keeps the fullest row. A level dashed line puts its pixels in one row, whereas the same
    // number scattered over many rows would not reach the limit.
    dashes = std::max(dashes, here);
  }
  EXPECT_GT(dashes, 300);  // a dashed line across the plot
}

}  // namespace
}  // namespace fc
