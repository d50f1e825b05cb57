// Lines given as words to speak, as the call flow hands them to the platform's voices: asked
// for as sounds when the call's media open, spoken when they show where the platform makes
// no sounds, played as a recorded voice where it does; in content whose call scene and
// objects have names of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "caller/flow.h"
#include "caller/session.h"
#include "caller_fixture.h"
#include "engine/audio/clip.h"
#include "engine/content/audio_source.h"
#include "platform/platform.h"
#include "platform/speech/speech_service.h"

namespace fc::caller {
namespace {

// The call scene under another name, with its objects named otherwise too.
constexpr const char* kTalk = R"({"objects": [
  {"name": "Screen", "rect": {"stretch": true}, "children": [
    {"name": "Ringing", "children": [
      {"name": "Take", "components": [{"type": "Button", "onClick": [
        {"target": {"ref": "Screen/Ringing"}, "op": "SetActive", "arg": false},
        {"target": {"ref": "Screen/Talking"}, "op": "SetActive", "arg": true},
        {"target": {"ref": "Flow"}, "component": "CallFlow", "op": "accept"}]}]}]},
    {"name": "Talking", "active": false, "children": [
      {"name": "Time", "components": [{"type": "Text", "text": "00:00"}]},
      {"name": "Thread", "components": [{"type": "CallerChat", "asks": {"ref": "Screen/Talking/Thread/Questions"},
                                         "answers": {"ref": "Screen/Talking/Thread/Replies"}, "voice": {"ref": "Mouth"}}],
       "children": [{"name": "Questions", "components": [{"type": "VerticalStack", "from": "bottom"}]},
                    {"name": "Replies", "components": [{"type": "VerticalStack"}]}]},
      {"name": "HangUp", "components": [{"type": "Button", "onClick": [{"target": {"ref": "Flow"}, "component": "CallFlow", "op": "end"}]}]}]},
    {"name": "Over", "active": false, "children": [{"name": "Says", "components": [{"type": "Text"}]}]}]},
  {"name": "Mouth", "components": [{"type": "AudioSource", "bus": "speech"}]},
  {"name": "Flow", "components": [{"type": "CallFlow", "incoming": {"ref": "Screen/Ringing"},
    "answered": {"ref": "Screen/Talking"}, "ended": {"ref": "Screen/Over"}, "endedText": {"ref": "Screen/Over/Says"},
    "clock": {"ref": "Screen/Talking/Time"}, "voice": {"ref": "Mouth"}, "menuScene": "home"}]}]})";

constexpr const char* kHome = R"({"objects": [
  {"name": "Home", "components": [{"type": "CallMenu", "callScene": "talk"}]}]})";

// A phone-made caller: the greeting and the first answer are words, the second answer a file.
constexpr const char* kCaller = R"({"name": "Ida", "photo": "photo.png",
  "greetingSpeak": {"text": "Hallo, ich bin es.", "lang": "de-DE", "voice": null},
  "messages": [{"ask": "Where are you?", "answer": "At the station.", "voice": null, "speak": {"lang": "en-GB", "voice": "Daniel"}},
               {"ask": "Coming?", "answer": "Yes.", "voice": "a1.wav"}]})";

// The platform's voices as a log of what they were asked: "sound TEXT|LANG|VOICE", "speak
// ...", "silence". sound() gives `made` (null: the platform speaks lines itself).
class RecordingSpeech : public platform::Speech {
 public:
  std::shared_ptr<const audio::AudioClip> sound(const platform::SpokenLine& line) override {
    calls.push_back("sound " + said(line));
    return made;
  }
  void speak(const platform::SpokenLine& line) override { calls.push_back("speak " + said(line)); }
  void silence() override { calls.push_back("silence"); }

  static std::string said(const platform::SpokenLine& l) { return l.text + "|" + l.lang + "|" + l.voice; }
  std::shared_ptr<const audio::AudioClip> made;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class SpeechFlowTest : public testing::ProfileDir {
 protected:
  // A run of the renamed content, with `speech` as its voices (none: the run has no voices).
  void startRun(RecordingSpeech* speech) {
    profile("ida", kCaller);
    RuntimeSettings rs;
    rs.contentDir = root.string();
    world = std::make_unique<fc::testing::World>(nullptr, rs);
    world->rt->catalog().setValue("callScene", "talk");
    if (speech) platform::install(*world->rt).speech = speech;
    world->scene("talk", kTalk).scene("home", kHome);
    ASSERT_TRUE(world->start("home"));
    world->frames(6);
  }
  void seconds(float s) { world->frames(static_cast<int>(s * 60.0f + 0.5f)); }
  CallSession& session() { return CallSession::in(*world->rt); }
  void callNow() {
    auto* menu = world->component<CallMenu>("Home");
    menu->type().op("callNow")->call(*menu, Value{});
    seconds(0.2f);
  }

  std::unique_ptr<fc::testing::World> world;
};

const char* kGreeting = "Hallo, ich bin es.|de-DE|";
const char* kAnswer = "At the station.|en-GB|Daniel";

TEST_F(SpeechFlowTest, WhereThePlatformSpeaksItselfEachLineIsSpokenWhenItShowsAndStopsWithTheCall) {
  RecordingSpeech speech;
  startRun(&speech);
  callNow();
  ASSERT_EQ(world->rt->activeSceneName(), "talk");
  EXPECT_TRUE(session().onCallScreen());
  EXPECT_EQ(speech.calls, Calls{});

  // Asked once for sounds when the call's media open (here when it is answered: nothing on
  // the ringing screen holds them); it made none, so the greeting is spoken.
  ASSERT_TRUE(world->rt->tapObject("Screen/Ringing/Take"));
  EXPECT_EQ(speech.calls, (Calls{std::string("sound ") + kGreeting, std::string("sound ") + kAnswer,
                                 std::string("speak ") + kGreeting}));
  speech.calls.clear();
  seconds(0.1f);

  ASSERT_TRUE(world->rt->tapObject("Screen/Talking/Thread/Questions/Message1"));
  seconds(1.9f);
  EXPECT_EQ(speech.calls, Calls{});  // not before the answer shows
  seconds(0.2f);
  ASSERT_TRUE(world->find("Screen/Talking/Thread/Replies/Answer1")->activeSelf());
  EXPECT_EQ(speech.calls, (Calls{std::string("speak ") + kAnswer}));

  // The recorded answer plays its file; the voices are not asked.
  ASSERT_TRUE(world->rt->tapObject("Screen/Talking/Thread/Questions/Message2"));
  seconds(2.2f);
  ASSERT_TRUE(world->find("Screen/Talking/Thread/Replies/Answer2")->activeSelf());
  EXPECT_EQ(speech.calls.size(), 1u);
  EXPECT_EQ(world->component<audio::AudioSource>("Mouth")->playingOneShots(), 1u);

  ASSERT_TRUE(world->rt->tapObject("Screen/Talking/HangUp"));
  EXPECT_EQ(speech.calls.back(), "silence");
  seconds(2.2f);
  EXPECT_EQ(world->rt->activeSceneName(), "home");
  EXPECT_FALSE(session().onCallScreen());
  // The message behaviour has no clip for a line the platform speaks itself, and says so.
  EXPECT_EQ(world->warnings(), std::vector<std::string>{"playOnce was called with a null audio clip on 'Mouth'"});
  EXPECT_EQ(world->errors(), std::vector<std::string>{});
}

TEST_F(SpeechFlowTest, WhereThePlatformMakesSoundsTheyPlayAsRecordedVoicesAndNothingIsSpokenTwice) {
  RecordingSpeech speech;
  std::vector<float> tone(audio::AudioClip::kRate, 0.25f);  // one second
  speech.made = audio::AudioClip::fromSamples("made", tone, 1, audio::AudioClip::kRate);
  ASSERT_NE(speech.made, nullptr);
  startRun(&speech);
  callNow();
  auto* mouth = world->component<audio::AudioSource>("Mouth");

  ASSERT_TRUE(world->rt->tapObject("Screen/Ringing/Take"));
  EXPECT_EQ(mouth->playingOneShots(), 1u);  // the greeting's sound
  seconds(0.1f);
  ASSERT_TRUE(world->rt->tapObject("Screen/Talking/Thread/Questions/Message1"));
  seconds(1.2f);  // the greeting is over
  EXPECT_EQ(mouth->playingOneShots(), 0u);
  seconds(0.9f);
  EXPECT_EQ(mouth->playingOneShots(), 1u);  // the answer's sound
  EXPECT_EQ(speech.calls, (Calls{std::string("sound ") + kGreeting, std::string("sound ") + kAnswer}));
  EXPECT_EQ(world->warnings(), std::vector<std::string>{});
}

TEST_F(SpeechFlowTest, ARunWithoutVoicesSaysWhichLinesGoUnspoken) {
  startRun(nullptr);
  callNow();
  ASSERT_TRUE(world->rt->tapObject("Screen/Ringing/Take"));
  seconds(0.1f);
  ASSERT_TRUE(world->rt->tapObject("Screen/Talking/Thread/Questions/Message1"));
  seconds(2.2f);
  EXPECT_EQ(world->warnings(),
            (std::vector<std::string>{
                "CallFlow on 'Flow': this run has no voices; the greeting is not spoken",
                "playOnce was called with a null audio clip on 'Mouth'",
                "SpeakOnShow on 'Screen/Talking/Thread/Replies/Answer1': this run has no voices; \"At the station.\" is not spoken"}));
}

}  // namespace
}  // namespace fc::caller
