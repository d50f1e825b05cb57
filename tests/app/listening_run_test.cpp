// A listening caller heard through `--mic FILE.wav` in headless runs: speech made by
// espeak-ng now, turns counted in the log and answers found in the run's own sound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/audio/clip.h"
#include "platform/speech/speech.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kRate = 16000;
using Samples = std::vector<std::int16_t>;

void writeWav(const fs::path& file, const Samples& s) {
  const auto data = static_cast<std::uint32_t>(s.size() * 2);
  std::string h = "RIFF____WAVEfmt ____" + std::string(16, '\0') + "data____";
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) h[at + k] = static_cast<char>(v >> (8 * k));
  };
  le32(4, 36 + data);
  le32(16, 16);
  h[20] = 1;  // PCM
  h[22] = 1;  // mono
  le32(24, kRate);
  le32(28, kRate * 2);
  h[32] = 2;
  h[34] = 16;
  le32(40, data);
  std::ofstream out(file, std::ios::binary);
  out << h;
  out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(data));
}

// A sound file's left channel at kRate (every third frame of the clip's 48 kHz).
Samples readMono(const fs::path& file) {
  std::string err;
  const auto clip = audio::AudioClip::load(file.string(), &err, audio::AudioClip::Decode::Whole);
  EXPECT_TRUE(clip) << err;
  Samples out;
  if (!clip) return out;
  for (std::size_t f = 0; f + 2 < clip->frames(); f += 3) out.push_back(clip->pcm()[f * static_cast<std::size_t>(clip->channels())]);
  return out;
}

// `text` spoken by espeak-ng, without the silence it leaves before and after.
Samples speak(const std::string& text, const fs::path& scratch) {
  std::string err;
  platform::SpeechVoice voice;
  voice.name = "en-us+m3";
  EXPECT_TRUE(platform::speakToWav(text, scratch.string(), voice, &err)) << err;
  Samples s = readMono(scratch);
  auto loud = [](std::int16_t v) { return std::abs(static_cast<int>(v)) > 330; };  // -40 dBFS
  const auto first = std::find_if(s.begin(), s.end(), loud);
  const auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
  return first < last ? Samples(first, last) : Samples{};
}

void append(Samples& to, const Samples& s) { to.insert(to.end(), s.begin(), s.end()); }
void silence(Samples& to, double seconds) { to.insert(to.end(), static_cast<std::size_t>(seconds * kRate), 0); }
double at(const Samples& s) { return static_cast<double>(s.size()) / kRate; }

// The first sound of `out` (the run's own, read at kRate) louder than -40 dBFS at or after
// `from` seconds; -1 without one.
double onsetAfter(const Samples& out, double from) {
  for (auto i = static_cast<std::size_t>(from * kRate); i < out.size(); ++i)
    if (std::abs(static_cast<int>(out[i])) > 330) return static_cast<double>(i) / kRate;
  return -1.0;
}

class ListeningRun : public ::testing::Test {
 protected:
  // A listening caller whose greeting and answers are short words, so that the user's next
  // words come after each answer.
  void SetUp() override {
    const fs::path content = FAKECALL_SOURCE_CONTENT;
    fs::create_directories(profile);
    fs::copy_file(content / "images/avatar.png", profile / "photo.png");
    const auto clip = [&](const std::string& text, const std::string& name) {
      writeWav(profile / name, speak(text, dir / "scratch.wav"));
    };
    clip("Hi.", "hello.wav");
    const char* answers[] = {"Yes.", "Okay.", "Sure.", "Fine."};
    for (int i = 0; i < 4; ++i) clip(answers[i], "a" + std::to_string(i + 1) + ".wav");
    clip("mm-hmm", "f1.wav");
    clip("yes", "f2.wav");
    clip("right", "f3.wav");
    dir.write(profile / "caller.json", R"({"name": "Sam", "photo": "photo.png", "greeting": "hello.wav",
      "messages": [{"ask": "One?", "answer": "Yes.", "voice": "a1.wav"},
                   {"ask": "Two?", "answer": "Okay.", "voice": "a2.wav"},
                   {"ask": "Three?", "answer": "Sure.", "voice": "a3.wav"},
                   {"ask": "Four?", "answer": "Fine.", "voice": "a4.wav"}],
      "listen": true, "fillers": ["f1.wav", "f2.wav", "f3.wav"]})");
  }

  // Answers the call at 1.0 s, runs to `quitAt` with the file as the microphone (none when
  // empty); the log's lines and the run's sound are kept.
  void run(const std::string& mic, double quitAt, const std::string& more = "") {
    RunOptions opt;
    opt.contentDir = FAKECALL_SOURCE_CONTENT;
    opt.headless = true;
    opt.quiet = true;
    opt.permission = "grant";
    opt.caller = profile.string();
    opt.mic = mic;
    opt.audioOut = (dir / "out.wav").string();
    opt.logJsonl = (dir / "log.jsonl").string();
    opt.script = dir.write("run.script", "at 0.5 tap \"Canvas/StartCall\"\nat 1.0 tap \"Canvas/Incoming/Accept\"\n" +
                                             more + "at " + std::to_string(quitAt) + " quit\n")
                     .string();
    App app(opt);
    ASSERT_TRUE(app.init());
    ASSERT_EQ(app.run(), 0);
    lines.clear();
    std::istringstream in(dir.read("log.jsonl"));
    for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l)["message"]);
    out = readMono(dir / "out.wav");
  }
  std::vector<std::string> with(const std::string& word) const {
    std::vector<std::string> found;
    for (const std::string& l : lines)
      if (l.find(word) != std::string::npos) found.push_back(l);
    return found;
  }

  const testing::TempFolder dir{"fc-listen"};
  const fs::path profile = dir / "sam";
  std::vector<std::string> lines;
  Samples out;
};

TEST_F(ListeningRun, ThreeUtterancesMakeThreeTurnsEachAnsweredAfterItsPause) {
  Samples mic;
  silence(mic, 4.0);
  std::vector<double> ends;
  const char* said[] = {"Hello, can you hear me well?", "I am on my way to the station now.",
                        "Tell me when you will be there."};
  for (const char* s : said) {
    append(mic, speak(s, dir / "scratch.wav"));
    ends.push_back(at(mic));
    silence(mic, 1.5);
  }
  silence(mic, 2.0);
  writeWav(dir / "mic.wav", mic);
  run((dir / "mic.wav").string(), at(mic));
  const auto turns = with("turn");
  ASSERT_EQ(turns.size(), 3u) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("utterance " + std::to_string(i + 1));
    EXPECT_THAT(turns[i], HasSubstr("turn " + std::to_string(i + 1) + ": voice "));
    EXPECT_THAT(turns[i], HasSubstr(", answer " + std::to_string(i + 1)));
    const double onset = onsetAfter(out, ends[i]);
    EXPECT_GE(onset - ends[i], 0.7);
    EXPECT_LE(onset - ends[i], 1.2);
  }
  EXPECT_TRUE(with("listening sign").empty());
}

TEST_F(ListeningRun, ALongUtteranceGetsListeningSignsAndItsAnswerOnlyAtItsEnd) {
  Samples mic;
  silence(mic, 4.0);
  const double start = at(mic);
  // Words run together until 10 s of talk.
  while (at(mic) - start < 10.0) {
    append(mic, speak("and then we walked along the river to the old bridge and on to the market square",
                      dir / "scratch.wav"));
    silence(mic, 0.05);
  }
  mic.resize(static_cast<std::size_t>((start + 10.0) * kRate));
  const double end = at(mic);
  silence(mic, 3.0);
  writeWav(dir / "mic.wav", mic);
  run((dir / "mic.wav").string(), at(mic));
  const auto signs = with("listening sign");
  EXPECT_GE(signs.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_LE(signs.size(), 2u) << ::testing::PrintToString(lines);
  ASSERT_EQ(with("turn").size(), 1u) << ::testing::PrintToString(lines);
  // The signs are quiet (at a third of the answer's level): the answer is the first loud
  // sound after the talk ends.
  std::size_t loud = 0;
  for (auto i = static_cast<std::size_t>(start * kRate); i < static_cast<std::size_t>(end * kRate); ++i)
    loud += std::abs(static_cast<int>(out[i])) > 16000;
  EXPECT_EQ(loud, 0u) << "an answer played during the talk";
  const double onset = onsetAfter(out, end);
  EXPECT_GE(onset - end, 0.7);
  EXPECT_LE(onset - end, 1.2);
}

TEST_F(ListeningRun, NoiseAndMusicAtMinus30DbfsMakeNoTurn) {
  Samples mic;
  silence(mic, 3.0);
  // White noise at -30 dBFS RMS (uniform: RMS is its peak over the square root of 3).
  std::uint32_t seed = 12345;
  const double peak = std::pow(10.0, -30.0 / 20.0) * std::sqrt(3.0) * 32767.0;
  for (int i = 0; i < 5 * kRate; ++i) {
    seed = seed * 1664525u + 1013904223u;
    mic.push_back(static_cast<std::int16_t>((static_cast<double>(seed) / 4294967296.0 * 2.0 - 1.0) * peak));
  }
  // The bundled music, scaled to -30 dBFS RMS.
  Samples music = readMono(fs::path(FAKECALL_SOURCE_CONTENT) / "sounds/music.wav");
  music.resize(std::min<std::size_t>(music.size(), 8 * kRate));
  double sum = 0.0;
  for (std::int16_t v : music) sum += static_cast<double>(v) * v;
  const double gain = std::pow(10.0, -30.0 / 20.0) * 32767.0 / std::sqrt(sum / static_cast<double>(music.size()));
  for (std::int16_t& v : music) v = static_cast<std::int16_t>(std::lround(v * gain));
  append(mic, music);
  silence(mic, 1.0);
  writeWav(dir / "mic.wav", mic);
  run((dir / "mic.wav").string(), at(mic));
  EXPECT_TRUE(with("turn").empty()) << ::testing::PrintToString(with("turn"));
  EXPECT_THAT(with("listening:"), ::testing::SizeIs(1));
}

TEST_F(ListeningRun, TheRunsOwnSoundHeardBackMakesNoTurn) {
  // First the answers of tapped asks, recorded; then the same run hearing that recording at
  // full level as its microphone, in step with its own sound.
  const std::string taps = "at 3.0 tap \"Canvas/Answered/Chat/Asks/Message1\"\n"
                           "at 6.0 tap \"Canvas/Answered/Chat/Asks/Message2\"\n"
                           "at 9.0 tap \"Canvas/Answered/Chat/Asks/Message3\"\n";
  run("", 13.0, taps);
  EXPECT_EQ(with("The microphone is not available (no microphone in this run)").size(), 1u);
  fs::copy_file(dir / "out.wav", dir / "heard.wav");
  for (double tap : {3.0, 6.0, 9.0}) EXPECT_NEAR(onsetAfter(out, tap), tap + 2.0, 0.05) << "the tapped answer";
  run((dir / "heard.wav").string(), 13.0, taps);
  EXPECT_TRUE(with("turn").empty()) << ::testing::PrintToString(with("turn"));
  for (double tap : {3.0, 6.0, 9.0}) EXPECT_NEAR(onsetAfter(out, tap), tap + 2.0, 0.05) << "a tap still answers";
}

}  // namespace
}  // namespace fc
