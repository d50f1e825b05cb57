/*
 * Checks a delayed reveal: `showAnswer()` is called, the world is stepped in quarter-second
 * frames, and two seconds later the answer object, the playing voices and the log are compared
 * with what is expected. The scene is built from JSON and holds the message, the answer, an audio
 * source and the host that refers to them. Parameterised tests vary the message flag or leave one
 * reference empty. The last tests restart the scene and look for a new host, no leftover delayed
 * call and a single open camera.
 */
#include "call/show_msg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "call/webcam.h"
#include "call_fixture.h"
#include "engine/audio/mixer.h"

namespace fc {
namespace {

using call_testing::CallWorld;
constexpr float kDt = 0.25f;  // exact in binary, so 8 frames are exactly 2 seconds

// The length of one second matters to the overlap test: with reveals half a second apart, the
// first voice still sounds when the second starts and has ended half a second later.
std::shared_ptr<const audio::AudioClip> oneSecondTone() {
  std::vector<float> samples(48000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / 48000.0f);
  return audio::AudioClip::fromSamples("voice", samples, 1, 48000);
}

// A field named in `empty` gets null in place of its reference. The two flags become each object's
// own active state, which is also the state a restart brings back.
std::string messageScene(bool messageOn, bool answerOn = false, const std::set<std::string>& empty = {}) {
  const auto ref = [&](const char* field, const char* path) {
    return "\"" + std::string(field) + "\": " +
           (empty.contains(field) ? std::string("null") : "{\"ref\": \"" + std::string(path) + "\"}");
  };
  return std::string(R"({"objects": [
    {"name": "Msg", "active": )") + (messageOn ? "true" : "false") + R"(},
    {"name": "Answer", "active": )" + (answerOn ? "true" : "false") + R"(},
    {"name": "Voice", "components": [{"type": "AudioSource"}]},
    {"name": "Host", "components": [{"type": "ShowMSG", )" + ref("message", "Msg") + ", " +
         ref("answer", "Answer") + ", " + ref("AudioSource", "Voice") + "}]}]}";
}

class ShowMsgTest : public CallWorld {
 protected:
  // The clip is set from code after the start because the scene text has no entry for it. One
  // frame then runs, so a test taps in a scene that is already running.
  void load(bool messageOn, bool answerOn = false, const std::set<std::string>& empty = {},
            bool withClip = true) {
    w.scene("call", messageScene(messageOn, answerOn, empty));
    ASSERT_TRUE(w.start("call"));
    if (withClip) host().audioClip = clip;
    w.frames(1, kDt);
  }
  // Looked up on each call and not kept, because a restart replaces the component and a stored
  // reference would be to the old one.
  ShowMSG& host() { return *w.component<ShowMSG>("Host"); }
  bool answerOn() { return w.find("Answer")->activeSelf(); }
  std::size_t voices() { return w.rt->audio().playingCount(); }
  std::size_t oneShots() { return w.component<audio::AudioSource>("Voice")->playingOneShots(); }

  std::shared_ptr<const audio::AudioClip> clip = oneSecondTone();
};

// The flag is given for two moments to show which one decides. If the tap decided, SwitchedOn
// would stay hidden and SwitchedOff would show the answer.
struct RevealCase {
  const char* name;
  bool messageAtTap;
  bool messageAtReveal;
  bool revealed;
};

class ShowMsgReveal : public ShowMsgTest, public ::testing::WithParamInterface<RevealCase> {};

TEST_P(ShowMsgReveal, HappensTwoSecondsAfterTheTapWhenTheMessageIsOnByThen) {
  const auto& c = GetParam();
  load(c.messageAtTap);
  host().showAnswer();
  // Four frames make 1 s, so the flag changes halfway through the wait. Three more reach 1.75 s,
  // one frame short of the reveal, and the eighth lands on 2 s.
  w.frames(4, kDt);
  w.find("Msg")->setActive(c.messageAtReveal);
  w.frames(3, kDt);
  EXPECT_FALSE(answerOn()) << "1.75 s after the tap";
  EXPECT_EQ(voices(), 0u);
  w.frames(1, kDt);
  EXPECT_EQ(answerOn(), c.revealed);
  EXPECT_EQ(oneShots(), c.revealed ? 1u : 0u);
  EXPECT_EQ(w.find("Msg")->activeSelf(), c.messageAtReveal);
  EXPECT_TRUE(w.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Flags, ShowMsgReveal,
                         ::testing::Values(RevealCase{"StaysOn", true, true, true},
                                           RevealCase{"SwitchedOff", true, false, false},
                                           RevealCase{"SwitchedOn", false, true, true},
                                           RevealCase{"StaysOff", false, false, false}),
                         [](const ::testing::TestParamInfo<RevealCase>& p) { return p.param.name; });

TEST_F(ShowMsgTest, AnswerAlreadyOnStaysOnAndTheClipStillPlays) {
  load(true, true);
  host().showAnswer();
  w.frames(8, kDt);
  EXPECT_TRUE(answerOn());
  EXPECT_EQ(oneShots(), 1u);
}

TEST_F(ShowMsgTest, TwoTapsHalfASecondApartGiveTwoOverlappingVoices) {
  load(true);
  host().showAnswer();
  w.frames(2, kDt);
  host().showAnswer();
  // Only six frames have passed since the second tap, so one reveal has run. If the second tap had
  // restarted the first one's wait, nothing would play yet.
  w.frames(6, kDt);  // 2 s after the first tap
  EXPECT_EQ(voices(), 1u);
  w.frames(2, kDt);  // 2 s after the second; the first voice has 0.5 s left
  EXPECT_EQ(voices(), 2u);
  EXPECT_EQ(oneShots(), 2u);
  w.frames(2, kDt);  // the first has ended, the second plays on
  EXPECT_EQ(voices(), 1u);
}

struct MissingCase {
  std::string field;  // "audioClip" leaves the clip unset
  bool answerShown;
  std::size_t errors, warnings;
};

class ShowMsgMissingReference : public ShowMsgTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(ShowMsgMissingReference, SkipsTheRestOfTheRevealOnly) {
  const auto& c = GetParam();
  load(true, false, {c.field}, c.field != "audioClip");
  host().showAnswer();
  w.frames(8, kDt);
  EXPECT_EQ(answerOn(), c.answerShown);
  EXPECT_EQ(voices(), 0u);
  EXPECT_EQ(w.errors().size(), c.errors);
  EXPECT_EQ(w.warnings().size(), c.warnings);
  if (c.errors) {
    EXPECT_NE(w.errors()[0].find("'" + c.field + "'"), std::string::npos) << w.errors()[0];
  }
}

// The rows follow the order of the reveal: without the message or the answer nothing is shown,
// while without the source the answer is already on when the error comes. An unset clip is only a
// warning.
INSTANTIATE_TEST_SUITE_P(Fields, ShowMsgMissingReference,
                         ::testing::Values(MissingCase{"message", false, 1, 0},
                                           MissingCase{"answer", false, 1, 0},
                                           MissingCase{"AudioSource", true, 1, 0},
                                           MissingCase{"audioClip", true, 0, 1}),
                         [](const ::testing::TestParamInfo<MissingCase>& p) { return p.param.field; });

TEST_F(ShowMsgTest, RestartRebuildsTheSceneUnderItsOwnNameAndDropsAPendingReveal) {
  load(true);
  host().showAnswer();
  // Switched on by hand, so that finding it off after the restart proves the scene was rebuilt.
  w.find("Answer")->setActive(true);
  const Handle before = host().handle();
  w.frames(2, kDt);
  host().restart();
  w.frames(1, kDt);
  EXPECT_EQ(w.rt->activeSceneName(), "call");
  EXPECT_NE(host().handle(), before);
  EXPECT_FALSE(answerOn()) << "the scene's own state comes back";
  EXPECT_EQ(w.rt->pendingDelayedCalls(), 0u);
  w.find("Answer")->setActive(false);
  // Three seconds, past the two-second delay. The message is on, so a call that outlived the
  // restart would show the answer here.
  w.frames(12, kDt);
  EXPECT_FALSE(answerOn());
  EXPECT_EQ(voices(), 0u);
  EXPECT_TRUE(w.errors().empty());
}

TEST_F(ShowMsgTest, RestartReloadsTheActiveSceneWhenItsNameDoesNotSortFirst) {
  // "call" sorts after "aaa" and before "zzz": restart must not fall back to either.
  w.scene("aaa", R"({"objects": [{"name": "First"}]})").scene("zzz", R"({"objects": [{"name": "Last"}]})");
  load(true);
  const Handle before = host().handle();
  host().restart();
  w.frames(1, kDt);
  EXPECT_EQ(w.rt->activeSceneName(), "call");
  ASSERT_NE(w.find("Host"), nullptr);
  EXPECT_EQ(w.find("First"), nullptr);
  EXPECT_NE(host().handle(), before);
}

TEST_F(ShowMsgTest, SceneRestartedAHundredTimesHoldsAtMostOneOpenCamera) {
  useCameras("front");
  w.scene("call", R"({"objects": [
    {"name": "Preview", "components": [{"type": "RawImage"}, {"type": "AspectRatioFitter"}]},
    {"name": "Popup", "components": [{"type": "RawImage"}]},
    {"name": "Cam", "components": [{"type": "Webcam", "frontFacing": true,
      "background": {"ref": "Preview"}, "backgroundpopup": {"ref": "Preview"},
      "fit": {"ref": "Preview"}, "fitpopup": {"ref": "Preview"}, "Popup": {"ref": "Popup"}}]},
    {"name": "Host", "components": [{"type": "ShowMSG"}]}]})");
  ASSERT_TRUE(w.start("call"));
  w.frames(2);
  // Every texture stays referenced from outside, as a renderer's cache might keep it.
  std::vector<std::shared_ptr<Texture>> held;
  for (int i = 0; i < 100; ++i) {
    held.push_back(w.component<RawImage>("Preview")->texture);
    host().restart();
    w.frames(2);
    // Zero would mean that the new scene had not opened its camera, two that the old one was still
    // open.
    ASSERT_EQ(cameras->openCount(), 1) << "restart " << i;
  }
  EXPECT_TRUE(w.component<Webcam>("Cam")->isCameraReady());
  EXPECT_TRUE(w.errors().empty());
}

}  // namespace
}  // namespace fc
