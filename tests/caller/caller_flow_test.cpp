#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "caller/flow.h"
#include "caller/session.h"
#include "caller_fixture.h"
#include "engine/content/audio_source.h"
#include "engine/content/frame_player.h"
#include "engine/content/video_player.h"
#include "engine/ui/components.h"
#include "support/alloc_counter.h"

namespace fc::caller {
namespace {

constexpr const char* kCall = R"({"objects": [
  {"name": "Canvas", "rect": {"stretch": true}, "children": [
    {"name": "Incoming", "children": [
      {"name": "Name", "components": [{"type": "Text"}, {"type": "CallerText", "format": "{name} is calling"}]},
      {"name": "Photo", "rect": {"size": [200, 100]}, "components": [{"type": "Image"}, {"type": "CallerPhoto", "circle": true}]},
      {"name": "Accept", "components": [{"type": "Button", "onClick": [
        {"target": {"ref": "Canvas/Incoming"}, "op": "SetActive", "arg": false},
        {"target": {"ref": "Canvas/Answered"}, "op": "SetActive", "arg": true},
        {"target": {"ref": "Ringtone"}, "component": "AudioSource", "op": "Stop"},
        {"target": {"ref": "CallFlow"}, "component": "CallFlow", "op": "accept"}]}]}]},
    {"name": "Answered", "active": false, "children": [
      {"name": "Clock", "components": [{"type": "Text", "text": "00:00"}, {"type": "Timer", "CallAnsweredPanel": {"ref": "Canvas/Answered"}}]},
      {"name": "Chat", "components": [{"type": "CallerChat", "asks": {"ref": "Canvas/Answered/Chat/Asks"},
                                       "answers": {"ref": "Canvas/Answered/Chat/Answers"}, "voice": {"ref": "Voice"}}],
       "children": [{"name": "Asks", "components": [{"type": "VerticalStack", "from": "bottom"}]},
                    {"name": "Answers", "components": [{"type": "VerticalStack"}]}]},
      {"name": "End", "components": [{"type": "Button", "onClick": [{"target": {"ref": "CallFlow"}, "component": "CallFlow", "op": "end"}]}]}]},
    {"name": "Ended", "active": false, "children": [{"name": "Status", "components": [{"type": "Text"}]}]}]},
  {"name": "Ringtone", "components": [{"type": "AudioSource", "loop": true}, {"type": "CallerRingtone"}]},
  {"name": "Voice", "components": [{"type": "AudioSource", "bus": "speech"}]},
  {"name": "CallFlow", "components": [{"type": "CallFlow", "incoming": {"ref": "Canvas/Incoming"},
    "answered": {"ref": "Canvas/Answered"}, "ended": {"ref": "Canvas/Ended"}, "endedText": {"ref": "Canvas/Ended/Status"},
    "clock": {"ref": "Canvas/Answered/Clock"}, "ringtone": {"ref": "Ringtone"}, "voice": {"ref": "Voice"}}]}]})";

constexpr const char* kMenu = R"({"objects": [
  {"name": "Countdown", "components": [{"type": "Text"}]},
  {"name": "Cancel", "active": false, "components": [{"type": "Button", "onClick": [{"target": {"ref": "Menu"}, "component": "CallMenu", "op": "cancel"}]}]},
  {"name": "Notice", "components": [{"type": "Text"}]},
  {"name": "Calls", "components": [{"type": "Text"}]},
  {"name": "Menu", "components": [{"type": "CallMenu", "countdown": {"ref": "Countdown"}, "cancelControl": {"ref": "Cancel"},
                                   "notice": {"ref": "Notice"}, "calls": {"ref": "Calls"}}]}]})";

class FlowTest : public testing::ProfileDir {
 protected:
  void SetUp() override {
    ProfileDir::SetUp();
    profile("oliver", good("Oliver", 5.0f));
    RuntimeSettings rs;
    rs.contentDir = root.string();
    world = std::make_unique<fc::testing::World>(nullptr, rs);
    world->scene("call", kCall).scene("menu", kMenu);
    ASSERT_TRUE(world->start("menu"));
  }
  void seconds(float s) { world->frames(static_cast<int>(s * 60.0f + 0.5f)); }
  std::string text(const std::string& path) { return world->component<Text>(path)->text; }
  CallSession& session() { return CallSession::in(*world->rt); }
  // Runs a CallMenu operation by name, as a menu control does.
  void callMenu(const char* op, int arg = -1) {
    CallMenu* menu = world->component<CallMenu>("Menu");
    const OpInfo* info = menu->type().op(op);
    info->call(*menu, arg < 0 ? Value{} : Value{arg});
  }
  std::unique_ptr<fc::testing::World> world;
};

TEST_F(FlowTest, AScheduledCallCountsDownVisiblyAndComesInWhenDue) {
  seconds(0.5f);
  callMenu("callIn", 10);
  seconds(0.1f);
  EXPECT_EQ(text("Countdown"), "Oliver calls in 00:10");
  EXPECT_TRUE(world->find("Cancel")->activeSelf());
  seconds(3.0f);
  EXPECT_EQ(text("Countdown"), "Oliver calls in 00:07");
  seconds(6.8f);
  EXPECT_EQ(world->rt->activeSceneName(), "menu");
  seconds(0.3f);
  EXPECT_EQ(world->rt->activeSceneName(), "call");
  EXPECT_EQ(text("Canvas/Incoming/Name"), "Oliver is calling");
  EXPECT_TRUE(world->component<audio::AudioSource>("Ringtone")->isPlaying());
  EXPECT_EQ(world->errors(), std::vector<std::string>{});
}

TEST_F(FlowTest, TheMenuWithACountdownAllocatesNothingBetweenItsTicks) {
  callMenu("callIn", 30);
  seconds(0.1f);
  std::size_t n = 0;
  {
    fc::testing::AllocationScope scope;
    seconds(0.5f);  // inside one second: the countdown text stays
    n = scope.count();
  }
  EXPECT_EQ(n, 0u);
}

TEST_F(FlowTest, ACancelledScheduleNeverRings) {
  callMenu("callIn", 10);
  seconds(2.0f);
  world->rt->tapObject("Cancel");
  seconds(0.1f);
  EXPECT_EQ(text("Countdown"), "");
  EXPECT_FALSE(world->find("Cancel")->activeSelf());
  seconds(20.0f);
  EXPECT_EQ(world->rt->activeSceneName(), "menu");
}

TEST_F(FlowTest, UnansweredRingingStopsAfterRingForAndLeavesAMissedCall) {
  callMenu("callNow");
  seconds(0.1f);
  ASSERT_EQ(world->rt->activeSceneName(), "call");
  seconds(4.8f);
  EXPECT_EQ(world->rt->activeSceneName(), "call");
  seconds(0.3f);
  EXPECT_EQ(world->rt->activeSceneName(), "menu");
  seconds(0.1f);
  EXPECT_EQ(text("Notice"), "Missed call from Oliver");
  ASSERT_EQ(session().calls().size(), 1u);
  EXPECT_EQ(session().calls()[0].outcome, CallOutcome::Missed);
  EXPECT_NE(text("Calls").find("Oliver \xc2\xb7 00:00 \xc2\xb7 missed"), std::string::npos) << text("Calls");
  EXPECT_EQ(world->rt->audio().playingCount(), 0u);  // the ringtone stopped with the ringing
}

TEST_F(FlowTest, AnsweringPlaysTheGreetingAndEndingShowsTheClockForTwoSecondsThenTheMenu) {
  callMenu("callNow");
  seconds(1.0f);
  world->rt->tapObject("Canvas/Incoming/Accept");
  auto* voice = world->component<audio::AudioSource>("Voice");
  EXPECT_EQ(voice->playingOneShots(), 1u);  // the greeting
  EXPECT_FALSE(world->component<audio::AudioSource>("Ringtone")->isPlaying());
  seconds(10.0f);  // longer than ringFor: an answered call is never missed
  EXPECT_EQ(world->rt->activeSceneName(), "call");
  // The chat holds the profile's messages, wired to the message behaviour.
  ASSERT_TRUE(world->find("Canvas/Answered/Chat/Asks/Message2"));
  EXPECT_TRUE(world->rt->tapObject("Canvas/Answered/Chat/Asks/Message1"));
  seconds(2.1f);
  EXPECT_TRUE(world->find("Canvas/Answered/Chat/Answers/Answer1")->activeSelf());
  EXPECT_FALSE(world->find("Canvas/Answered/Chat/Answers/Answer2")->activeSelf());

  const std::string clock = text("Canvas/Answered/Clock");
  EXPECT_EQ(clock, "00:12");
  world->rt->tapObject("Canvas/Answered/End");
  EXPECT_TRUE(world->find("Canvas/Ended")->activeSelf());
  EXPECT_FALSE(world->find("Canvas/Answered")->activeSelf());
  EXPECT_EQ(text("Canvas/Ended/Status"), "Call ended \xc2\xb7 00:12");
  const std::size_t clockLines = world->count("00:12");
  seconds(1.9f);
  EXPECT_EQ(world->rt->activeSceneName(), "call");
  EXPECT_EQ(world->count("00:12"), clockLines);  // the clock stopped with the call
  seconds(0.2f);
  EXPECT_EQ(world->rt->activeSceneName(), "menu");
  seconds(0.1f);
  ASSERT_EQ(session().calls().size(), 1u);
  EXPECT_EQ(session().calls()[0].outcome, CallOutcome::Answered);
  EXPECT_NEAR(session().calls()[0].seconds, 12.1, 0.05);
  EXPECT_NE(text("Calls").find("Oliver \xc2\xb7 00:00 \xc2\xb7 answered \xc2\xb7 00:12"), std::string::npos) << text("Calls");
  EXPECT_EQ(text("Notice"), "");
}

TEST_F(FlowTest, ABrokenProfileIsLeftOutWithItsReasonAndTheOthersStay) {
  // A fresh world whose content has a good and a broken caller.
  profile("zed", R"({"name": "Zed", "photo": "missing.png", "messages": [{"ask": "a", "answer": "b"}]})");
  RuntimeSettings rs;
  rs.contentDir = root.string();
  world = std::make_unique<fc::testing::World>(nullptr, rs);
  world->scene("call", kCall).scene("menu", kMenu);
  ASSERT_TRUE(world->start("menu"));
  seconds(0.1f);
  EXPECT_EQ(session().count(), 1u);
  EXPECT_EQ(session().current()->profile.name, "Oliver");
  ASSERT_FALSE(world->errors().empty());
  EXPECT_NE(world->errors()[0].find("zed/caller.json: photo: file 'missing.png' not found"), std::string::npos)
      << world->errors()[0];
  EXPECT_EQ(text("Notice"), "1 caller was left out: see the log");
}

TEST_F(FlowTest, TheChosenCallerComesFromTheSettingAndSwitchingRebindsTheScene) {
  profile("amy", good("Amy"));
  RuntimeSettings rs;
  rs.contentDir = root.string();
  world = std::make_unique<fc::testing::World>(nullptr, rs);
  world->rt->catalog().setValue("caller", "oliver");
  world->scene("call", kCall).scene("menu", kMenu);
  ASSERT_TRUE(world->start("call"));
  seconds(0.1f);
  EXPECT_EQ(text("Canvas/Incoming/Name"), "Oliver is calling");
  auto* photo = world->component<Image>("Canvas/Incoming/Photo");
  ASSERT_TRUE(photo->sprite);
  EXPECT_EQ(photo->sprite->width(), photo->sprite->height());  // cut round from a 200x100 frame: a circle's square
  session().next();
  seconds(0.05f);
  EXPECT_EQ(text("Canvas/Incoming/Name"), "Amy is calling");
}

// The menu lists the calls of the session newest first.
TEST_F(FlowTest, TheCallListShowsTheNewestCallFirst) {
  callMenu("callNow");
  seconds(5.5f);  // rings out after ringFor (5 s): missed
  ASSERT_EQ(world->rt->activeSceneName(), "menu");
  callMenu("callNow");
  seconds(1.0f);
  world->rt->tapObject("Canvas/Incoming/Accept");
  seconds(3.0f);
  world->rt->tapObject("Canvas/Answered/End");
  seconds(2.5f);
  ASSERT_EQ(world->rt->activeSceneName(), "menu");
  EXPECT_EQ(text("Calls"), "Calls\nOliver \xc2\xb7 00:00 \xc2\xb7 answered \xc2\xb7 00:03\nOliver \xc2\xb7 00:00 \xc2\xb7 missed");
}

// A profile whose caller.json is a symbolic link loop is left out of a run with its reason;
// the run goes on with the others.
TEST_F(FlowTest, ALoopingProfileIsLeftOutOfTheRunWithItsReason) {
  const std::string loop = profile("loopy", good("Loopy"));
  std::filesystem::remove(std::filesystem::path(loop) / "caller.json");
  std::filesystem::create_symlink("caller.json", std::filesystem::path(loop) / "caller.json");
  RuntimeSettings rs;
  rs.contentDir = root.string();
  world = std::make_unique<fc::testing::World>(nullptr, rs);
  world->scene("call", kCall).scene("menu", kMenu);
  ASSERT_TRUE(world->start("call"));
  seconds(0.1f);
  EXPECT_EQ(session().count(), 1u);
  EXPECT_EQ(text("Canvas/Incoming/Name"), "Oliver is calling");
  EXPECT_EQ(world->errors(), (std::vector<std::string>{loop + "/caller.json: symbolic links that loop",
                                                        "caller 'loopy' is left out"}));
}

// The menu keeps the profiles only: a caller's sounds are decoded when its call scene starts
// and let go when that scene ends.
TEST_F(FlowTest, MediaAreDecodedForTheCallSceneAndReleasedWhenItEnds) {
  seconds(0.1f);
  EXPECT_FALSE(session().mediaOpen());
  callMenu("callNow");
  seconds(0.1f);
  ASSERT_EQ(world->rt->activeSceneName(), "call");
  EXPECT_TRUE(session().mediaOpen());
  const auto ringtone = world->component<audio::AudioSource>("Ringtone")->clip;
  ASSERT_TRUE(ringtone);
  EXPECT_EQ(ringtone->frames(), 179017u);  // answer1.wav: 82236 frames at 22.05 kHz, at the mix rate
  seconds(5.2f);                           // rings out (ringFor 5 s)
  ASSERT_EQ(world->rt->activeSceneName(), "menu");
  seconds(0.1f);
  EXPECT_FALSE(session().mediaOpen());
  EXPECT_EQ(ringtone.use_count(), 1);  // only this test holds the clip now
  EXPECT_EQ(world->errors(), std::vector<std::string>{});
}

// A call scene loaded over itself (a restart) plays the media it had, not a new decode.
TEST_F(FlowTest, ACallSceneLoadedAgainKeepsItsDecodedMedia) {
  callMenu("callNow");
  seconds(0.1f);
  const audio::AudioClip* first = world->component<audio::AudioSource>("Ringtone")->clip.get();
  ASSERT_TRUE(first);
  world->rt->loadScene("call");
  seconds(0.1f);
  EXPECT_EQ(world->component<audio::AudioSource>("Ringtone")->clip.get(), first);
  world->rt->loadScene("menu");
  world->frames(1);
  EXPECT_TRUE(session().mediaOpen());  // kept for the frame after the scene went
  world->frames(1);
  EXPECT_FALSE(session().mediaOpen());
}

// Media that went bad after the menu checked the profile: the call starts with the errors
// `fakecall check` gives for them, and runs with the photo and without the missing sounds.
TEST_F(FlowTest, MediaThatFailWhenTheCallStartsAreLoggedAndTheCallRunsWithout) {
  seconds(0.1f);
  const std::filesystem::path dir = root / "callers" / "oliver";
  std::filesystem::remove(dir / "ring.wav");
  std::ofstream(dir / "hello.wav") << "not a sound";
  callMenu("callNow");
  seconds(0.1f);
  ASSERT_EQ(world->rt->activeSceneName(), "call");
  const std::string file = (dir / "caller.json").string();
  const std::vector<std::string> errors = world->errors();
  ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0], file + ": ringtone: file 'ring.wav' not found");
  EXPECT_EQ(errors[1].rfind(file + ": greeting: audio file '" + (dir / "hello.wav").string() +
                                "' is not a readable WAV, FLAC or Ogg Vorbis file (",
                            0),
            0u)
      << errors[1];
  EXPECT_EQ(text("Canvas/Incoming/Name"), "Oliver is calling");
  EXPECT_TRUE(world->component<Image>("Canvas/Incoming/Photo")->sprite);
  EXPECT_FALSE(world->component<audio::AudioSource>("Ringtone")->clip);
  world->rt->tapObject("Canvas/Incoming/Accept");
  EXPECT_EQ(world->component<audio::AudioSource>("Voice")->playingOneShots(), 0u);  // no greeting
  seconds(0.1f);
  EXPECT_TRUE(world->find("Canvas/Answered/Chat/Asks/Message1"));
  EXPECT_EQ(world->errors().size(), 2u);  // said once, when the call started
}

// A photo whose header reads but whose pixels do not decode: the caller stays, and its photo
// error is said once, where the photo is first shown, as `check` says it.
TEST_F(FlowTest, APhotoThatDoesNotDecodeLeavesTheCallerWithoutAPicture) {
  const std::filesystem::path dir = root / "callers" / "oliver";
  std::string png;
  {
    std::ifstream in(dir / "photo.png", std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  png.resize(64);  // the header and the first bytes of the pixels
  std::ofstream(dir / "photo.png", std::ios::binary) << png;
  RuntimeSettings rs;
  rs.contentDir = root.string();
  world = std::make_unique<fc::testing::World>(nullptr, rs);
  world->scene("call", kCall).scene("menu", kMenu);
  ASSERT_TRUE(world->start("call"));
  seconds(0.1f);
  EXPECT_EQ(session().count(), 1u);
  EXPECT_EQ(text("Canvas/Incoming/Name"), "Oliver is calling");
  EXPECT_FALSE(world->component<Image>("Canvas/Incoming/Photo")->sprite);
  EXPECT_TRUE(world->component<audio::AudioSource>("Ringtone")->isPlaying());
  const std::vector<std::string> errors = world->errors();
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0].rfind((dir / "caller.json").string() + ": photo: " + (dir / "photo.png").string() +
                                ": not a readable image (",
                            0),
            0u)
      << errors[0];
}

// A video of PNG frames: decoded when the scene that plays it starts, cover-fitted to the
// drawn size (never above the frames' own), and let go with that scene.
TEST_F(FlowTest, PngFramesAreDecodedForTheSceneThatPlaysThemAndLetGoWithIt) {
  const std::filesystem::path dir = root / "callers" / "oliver";
  std::filesystem::create_directories(dir / "frames");
  for (const char* f : {"0001.png", "0002.png", "0003.png"})
    std::filesystem::copy_file(std::filesystem::path(FAKECALL_SOURCE_CONTENT) / "images/shade_top.png", dir / "frames" / f);
  std::ofstream(dir / "caller.json") << R"({"name": "Oliver", "photo": "photo.png", "video": "frames/", "videoFps": 6,
                                           "messages": [{"ask": "a", "answer": "b"}]})";
  RuntimeSettings rs;
  rs.contentDir = root.string();
  world = std::make_unique<fc::testing::World>(nullptr, rs);
  world->scene("video", R"({"objects": [{"name": "V", "rect": {"size": [40, 80]},
      "components": [{"type": "RawImage"}, {"type": "FramePlayer"}, {"type": "CallerVideo"}]}]})")
      .scene("menu", kMenu);
  ASSERT_TRUE(world->start("menu"));
  seconds(0.1f);
  EXPECT_FALSE(session().mediaOpen());
  world->rt->loadScene("video");
  seconds(0.1f);
  EXPECT_TRUE(session().mediaOpen());
  auto* player = world->component<FramePlayer>("V");
  ASSERT_EQ(player->frames.size(), 3u);
  // 8x256 frames cover 40x80 with their middle 8x16: shown at that size.
  EXPECT_EQ(player->frames[0]->width(), 8);
  EXPECT_EQ(player->frames[0]->height(), 16);
  EXPECT_EQ(player->fps, 6.0f);
  EXPECT_TRUE(player->playing());
  const std::weak_ptr<const ImageAsset> shown = player->frames[0];
  world->rt->loadScene("menu");
  seconds(0.1f);
  EXPECT_FALSE(session().mediaOpen());
  EXPECT_TRUE(shown.expired());
  EXPECT_EQ(world->errors(), std::vector<std::string>{});
}

// A video file is probed by the call that plays it, not by the menu (which loads no video
// decoder): one beyond the caps keeps its caller in the menu, and its call says why and plays
// without it.
TEST_F(FlowTest, AVideoBeyondTheCapsIsRefusedByItsCallWhichRunsWithoutIt) {
  const std::filesystem::path dir = root / "callers" / "oliver";
  std::filesystem::copy_file(std::filesystem::path(__FILE__).parent_path() / "data/wide-4097.webm", dir / "v.webm");
  std::ofstream(dir / "caller.json") << R"({"name": "Oliver", "photo": "photo.png", "video": "v.webm",
                                           "messages": [{"ask": "a", "answer": "b"}]})";
  RuntimeSettings rs;
  rs.contentDir = root.string();
  world = std::make_unique<fc::testing::World>(nullptr, rs);
  world->scene("video", R"({"objects": [{"name": "V", "rect": {"size": [40, 80]},
      "components": [{"type": "RawImage"}, {"type": "VideoPlayer"}, {"type": "CallerVideo"}]}]})")
      .scene("menu", kMenu);
  ASSERT_TRUE(world->start("menu"));
  seconds(0.1f);
  EXPECT_EQ(session().count(), 1u);
  EXPECT_EQ(world->errors(), std::vector<std::string>{});
  world->rt->loadScene("video");
  seconds(0.1f);
  EXPECT_EQ(world->errors(), std::vector<std::string>{(dir / "caller.json").string() + ": video: " + (dir / "v.webm").string() +
                                                      ": a video of 4097x16 pixels is larger than the cap of 4096x4096 pixels"});
  EXPECT_FALSE(world->component<VideoPlayer>("V")->playing());
}

}  // namespace
}  // namespace fc::caller
