// The listening call on a small call scene: turns handed to the chat as taps are, taps still
// answering, never a second answer over one that plays, the closing line that ends the call,
// and no allocation in the frames that only listen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/file_microphone.h"
#include "engine/content/audio_source.h"
#include "engine/runtime/service_set.h"
#include "engine/ui/components.h"
#include "listen/listener.h"
#include "platform/speech/speech.h"
#include "support/alloc_counter.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc::listen {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;
constexpr int kRate = 16000;

constexpr const char* kCall = R"({"objects": [
  {"name": "Canvas", "rect": {"stretch": true}, "children": [
    {"name": "Incoming", "children": [
      {"name": "Accept", "components": [{"type": "Button", "onClick": [
        {"target": {"ref": "Canvas/Incoming"}, "op": "SetActive", "arg": false},
        {"target": {"ref": "Canvas/Answered"}, "op": "SetActive", "arg": true},
        {"target": {"ref": "CallFlow"}, "component": "CallFlow", "op": "accept"}]}]}]},
    {"name": "Answered", "active": false, "children": [
      {"name": "Chat", "components": [{"type": "CallerChat", "asks": {"ref": "Canvas/Answered/Chat/Asks"},
                                       "answers": {"ref": "Canvas/Answered/Chat/Answers"}, "voice": {"ref": "Voice"}}],
       "children": [{"name": "Asks", "components": [{"type": "VerticalStack", "from": "bottom"}]},
                    {"name": "Answers", "components": [{"type": "VerticalStack"}]}]}]},
    {"name": "Ended", "active": false, "children": [{"name": "Status", "components": [{"type": "Text"}]}]}]},
  {"name": "Voice", "components": [{"type": "AudioSource", "bus": "speech"}]},
  {"name": "CallFlow", "components": [{"type": "CallFlow", "incoming": {"ref": "Canvas/Incoming"},
    "answered": {"ref": "Canvas/Answered"}, "ended": {"ref": "Canvas/Ended"}, "endedText": {"ref": "Canvas/Ended/Status"},
    "voice": {"ref": "Voice"}}]}]})";

Samples readMono(const fs::path& file) {
  std::string err;
  const auto clip = audio::AudioClip::load(file.string(), &err, audio::AudioClip::Decode::Whole);
  EXPECT_TRUE(clip) << err;
  Samples out;
  for (std::size_t f = 0; clip && f + 2 < clip->frames(); f += 3) out.push_back(clip->pcm()[f * static_cast<std::size_t>(clip->channels())]);
  return out;
}

Samples speak(const std::string& text, const fs::path& scratch) {
  std::string err;
  EXPECT_TRUE(platform::speakToWav(text, scratch.string(), {}, &err)) << err;
  Samples s = readMono(scratch);
  auto loud = [](std::int16_t v) { return std::abs(static_cast<int>(v)) > 330; };
  const auto first = std::find_if(s.begin(), s.end(), loud);
  const auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
  return first < last ? Samples(first, last) : Samples{};
}

void silence(Samples& to, double seconds) { to.insert(to.end(), static_cast<std::size_t>(seconds * kRate), 0); }
double at(const Samples& s) { return static_cast<double>(s.size()) / kRate; }

class ListenerTest : public ::testing::Test {
 protected:
  // A listening caller with two answers (the first one `answerSeconds` long) and, when
  // `goodbye`, a closing line; its greeting is a tenth of a second of tone.
  void make(double answerSeconds, bool goodbye) {
    const fs::path p = root / "callers" / "ada";
    fs::create_directories(p);
    fs::copy_file(fs::path(FAKECALL_SOURCE_CONTENT) / "images/avatar.png", p / "photo.png");
    const auto tone = [&](const char* name, double seconds) {
      std::vector<float> s(static_cast<std::size_t>(seconds * 48000));
      for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
      auto clip = audio::AudioClip::fromSamples(name, s, 1, 48000);
      // Written as 16-bit mono WAV.
      std::string h = "RIFF____WAVEfmt ____" + std::string(16, '\0') + "data____";
      const auto data = static_cast<std::uint32_t>(s.size() * 2);
      auto le32 = [&](std::size_t o, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) h[o + k] = static_cast<char>(v >> (8 * k));
      };
      le32(4, 36 + data), le32(16, 16), le32(24, 48000), le32(28, 96000), le32(40, data);
      h[20] = 1, h[22] = 1, h[32] = 2, h[34] = 16;
      std::string body(data, '\0');
      for (std::size_t i = 0; i < s.size(); ++i) {
        const auto v = static_cast<std::int16_t>(s[i] * 32767.0f);
        body[2 * i] = static_cast<char>(v & 0xff);
        body[2 * i + 1] = static_cast<char>((v >> 8) & 0xff);
      }
      root.write(p / name, h + body);
    };
    tone("hello.wav", 0.1);
    tone("a1.wav", answerSeconds);
    tone("a2.wav", 0.3);
    tone("f1.wav", 0.2);
    tone("bye.wav", 0.5);
    root.write(p / "caller.json",
               std::string(R"({"name": "Ada", "photo": "photo.png", "greeting": "hello.wav", "listen": true,
                 "fillers": ["f1.wav"],
                 "messages": [{"ask": "One?", "answer": "First.", "voice": "a1.wav"},
                              {"ask": "Two?", "answer": "Second.", "voice": "a2.wav"}])") +
                   (goodbye ? R"(, "goodbye": {"text": "Bye.", "voice": "bye.wav"}})" : "}"));
  }

  // The call scene with the microphone hearing `mic` from the run's start; answered at once.
  void start(const Samples& mic) {
    RuntimeSettings rs;
    rs.contentDir = root.string();
    world = std::make_unique<fc::testing::World>(nullptr, rs);
    world->rt->catalog().setValue("caller", "ada");
    world->rt->services().add<audio::Microphone>(std::make_unique<audio::FileMicrophone>("speech", mic));
    world->scene("call", kCall).scene("menu", R"({"objects": []})");
    ASSERT_TRUE(world->start("call"));
    world->frames(1);
    ASSERT_TRUE(world->rt->tapObject("Canvas/Incoming/Accept"));
    world->frames(1);
  }
  void until(double seconds) {
    while (world->rt->clock().time + 1e-9 < seconds) world->frames(1);
  }
  bool shown(int answer) { return world->find("Canvas/Answered/Chat/Answers/Answer" + std::to_string(answer))->activeSelf(); }
  std::vector<std::string> turns() const {
    std::vector<std::string> out;
    for (const std::string& l : world->infos())
      if (l.rfind("turn ", 0) == 0) out.push_back(l);
    return out;
  }

  const fc::testing::TempFolder root{"fc-listener"};
  std::unique_ptr<fc::testing::World> world;
};

TEST_F(ListenerTest, ATurnAnswersTheNextAskNotTappedAtOnceAndATapStillAnswers) {
  make(0.3, false);
  Samples mic;
  silence(mic, 2.0);
  const Samples words = speak("Are you coming to the party tonight?", root / "s.wav");
  mic.insert(mic.end(), words.begin(), words.end());
  const double end = at(mic);
  silence(mic, 3.0);
  start(mic);
  until(0.5);
  ASSERT_TRUE(world->rt->tapObject("Canvas/Answered/Chat/Asks/Message1"));
  until(2.6);
  EXPECT_TRUE(shown(1)) << "a tap answers two seconds later";
  EXPECT_FALSE(shown(2));
  until(end + 0.6);
  EXPECT_FALSE(shown(2)) << "answered before the pause was long enough";
  until(end + 1.2);
  EXPECT_TRUE(shown(2)) << "the turn answers the ask that was not tapped";
  ASSERT_EQ(turns().size(), 1u);
  EXPECT_THAT(turns()[0], ::testing::EndsWith(", answer 2"));
}

TEST_F(ListenerTest, TalkOverAnAnswerThatPlaysIsNotATurn) {
  make(4.0, false);
  Samples mic;
  silence(mic, 2.0);
  const Samples words = speak("Hello there, how are you?", root / "s.wav");
  mic.insert(mic.end(), words.begin(), words.end());
  const double first = at(mic);
  silence(mic, 1.0);  // the first answer starts here and plays for 4 s
  mic.insert(mic.end(), words.begin(), words.end());
  silence(mic, 5.0);
  start(mic);
  until(first + 1.2);
  EXPECT_TRUE(shown(1));
  until(at(mic));
  EXPECT_FALSE(shown(2)) << "a second answer over the first";
  EXPECT_EQ(turns().size(), 1u) << ::testing::PrintToString(turns());
}

TEST_F(ListenerTest, WhenTheAnswersAreUsedUpTheClosingLineEndsTheCall) {
  make(0.3, true);
  Samples mic;
  silence(mic, 1.0);
  const Samples words = speak("Yes, I will be there at eight.", root / "s.wav");
  for (int i = 0; i < 3; ++i) {
    mic.insert(mic.end(), words.begin(), words.end());
    silence(mic, 2.0);
  }
  silence(mic, 2.0);
  start(mic);
  until(at(mic));
  const auto t = turns();
  ASSERT_EQ(t.size(), 3u) << ::testing::PrintToString(world->infos());
  EXPECT_THAT(t[0], ::testing::EndsWith(", answer 1"));
  EXPECT_THAT(t[1], ::testing::EndsWith(", answer 2"));
  EXPECT_THAT(t[2], ::testing::EndsWith(", goodbye: Bye."));
  // The call ended after the closing line, and its ended screen led back to the menu.
  const auto infos = world->infos();
  EXPECT_EQ(std::count_if(infos.begin(), infos.end(), [](const std::string& l) { return l.rfind("call ended: Ada", 0) == 0; }),
            1);
  EXPECT_EQ(world->rt->activeSceneName(), "menu");
}

TEST_F(ListenerTest, WithoutAClosingLineTheCallerOnlyListensWhenItsAnswersAreUsedUp) {
  make(0.3, false);
  Samples mic;
  silence(mic, 1.0);
  const Samples words = speak("Yes, I will be there at eight.", root / "s.wav");
  for (int i = 0; i < 3; ++i) {
    mic.insert(mic.end(), words.begin(), words.end());
    silence(mic, 2.0);
  }
  start(mic);
  until(at(mic));
  const auto t = turns();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_THAT(t[2], ::testing::EndsWith(", no answer left"));
  EXPECT_EQ(world->count("listening sign 1 at " + t[2].substr(t[2].find("pause ended ") + 12, 5) + " s"), 1u)
      << ::testing::PrintToString(world->infos());
  EXPECT_EQ(world->rt->activeSceneName(), "call");
  EXPECT_FALSE(world->find("Canvas/Ended")->activeSelf());
}

// A refused microphone (here none at all) leaves the taps, and says so once on the call
// screen and in the log.
TEST_F(ListenerTest, WithoutAMicrophoneTheLineIsShownAndTapsStillAnswer) {
  make(0.3, false);
  RuntimeSettings rs;
  rs.contentDir = root.string();
  world = std::make_unique<fc::testing::World>(nullptr, rs);
  world->rt->catalog().setValue("caller", "ada");
  world->scene("call", kCall).scene("menu", R"({"objects": []})");
  ASSERT_TRUE(world->start("call"));
  world->frames(1);
  ASSERT_TRUE(world->rt->tapObject("Canvas/Incoming/Accept"));
  world->frames(2);
  const std::string line = "The microphone is not available (no microphone in this run): tap the messages to be answered";
  EXPECT_EQ(world->warnings(), std::vector<std::string>{line});
  Text* shown = world->component<Text>("Canvas/Answered/Chat/MicrophoneNotice/Text");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text, line);
  ASSERT_TRUE(world->rt->tapObject("Canvas/Answered/Chat/Asks/Message2"));
  until(world->rt->clock().time + 2.05);
  EXPECT_TRUE(this->shown(2));
  EXPECT_FALSE(this->shown(1));
}

TEST_F(ListenerTest, FramesThatOnlyListenAllocateNothing) {
  make(0.3, false);
  Samples mic;
  silence(mic, 1.0);
  const Samples words = speak("and then we walked along the river to the old bridge and on", root / "s.wav");
  mic.insert(mic.end(), words.begin(), words.end());
  silence(mic, 3.0);
  start(mic);
  until(1.1);
  std::size_t n = 0;
  {
    fc::testing::AllocationScope scope;
    until(1.1 + std::min(3.0, at(words) - 0.2));  // speech heard, no turn ended, no sign yet
    n = scope.count();
  }
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(world->count("listening: the file speech is heard until the call ends; nothing heard is kept"), 1u)
      << ::testing::PrintToString(world->infos());
  EXPECT_TRUE(turns().empty());
}

}  // namespace
}  // namespace fc::listen
