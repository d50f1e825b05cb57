// The bundled content works as a whole: its scenes wired to the real behaviours and
// services in a headless run, stepped frame by frame and tapped like a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/content/audio_source.h"
#include "engine/content/frame_player.h"
#include "engine/content/video_player.h"
#include "engine/ui/components.h"
#include "engine/input/long_press.h"
#include "engine/render/offscreen.h"

namespace fc {
namespace {

class ContentTourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOptions o;
    o.keepLog = true;
    o.contentDir = FAKECALL_SOURCE_CONTENT;
    o.headless = true;
    o.quiet = true;
    o.permission = "grant";
    app = std::make_unique<App>(o);
    ASSERT_TRUE(app->init()) << ::testing::PrintToString(app->errors());
  }
  Runtime& rt() { return app->runtime(); }
  void advance(float seconds) {
    const int n = static_cast<int>(std::lround(seconds * 60.0f));
    for (int i = 0; i < n; ++i) rt().step(1.0f / 60.0f);
  }
  SceneObject& at(const std::string& path) {
    SceneObject* o = rt().findPath(path);
    if (!o) throw std::runtime_error("no object " + path + " in scene " + rt().activeSceneName());
    return *o;
  }
  template <class T>
  T& component(const std::string& path) {
    T* c = at(path).getComponent<T>().get();
    if (!c) throw std::runtime_error(path + " has no " + T::kTypeName);
    return *c;
  }
  void tap(const std::string& path) {
    ASSERT_TRUE(rt().tapObject(path)) << path;
    advance(0.1f);
  }
  // The pointer held on the object at `path` for `seconds`, then let go.
  void holdOn(const std::string& path, float seconds) {
    Vec2 p{};
    ASSERT_TRUE(objectCentre(rt(), path, p)) << path;
    pointerDown(rt(), p);
    advance(seconds);
    pointerUp(rt());
  }
  std::size_t countOf(const std::string& message) const {
    std::size_t n = 0;
    for (auto& e : app->runtime().log().entries())
      if (e.message == message) ++n;
    return n;
  }
  std::size_t errorsLogged() const { return app->runtime().log().count(LogLevel::Error); }

  std::unique_ptr<App> app;
};

TEST_F(ContentTourTest, MenuTitlePulsesOnEveryKickOfTheMusic) {
  ASSERT_EQ(rt().activeSceneName(), "menu");
  advance(0.3f);
  const std::size_t before = countOf("beat");
  float largest = 0.0f;
  for (int i = 0; i < 240; ++i) {  // four seconds: eight kicks
    rt().step(1.0f / 60.0f);
    largest = std::max(largest, at("Canvas/Title").transform().localScale.x);
  }
  // Three effects (halo colour, logo and title scale) beat once per kick.
  const std::size_t beats = countOf("beat") - before;
  EXPECT_GE(beats, 3u * 7u);
  EXPECT_LE(beats, 3u * 9u);
  EXPECT_GT(largest, 1.1f);
  EXPECT_EQ(errorsLogged(), 0u);
}

// A tapped ask shows as sent in the very next frame (a tick after its text, its bubble drawn
// anew), and the caller is "typing…" from then until the last tapped ask's answer shows.
TEST_F(ContentTourTest, ATappedAskShowsAsSentInTheNextFrameAndTheCallerTypesUntilItsAnswer) {
  advance(0.5f);
  tap("Canvas/StartCall");
  tap("Canvas/Incoming/Accept");
  advance(0.5f);
  const std::string ask = "Canvas/Answered/Chat/Asks/Message1";
  const std::string typing = "Canvas/Answered/Chat/Answers/Typing";
  const std::string before = component<Text>(ask + "/Text").text;
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(at(typing).activeSelf());
  EXPECT_EQ(component<Text>(typing + "/Text").text, "Emma is typing\u2026");

  FrameCapturer capturer;
  const int w = static_cast<int>(rt().canvasSize().x), h = static_cast<int>(rt().canvasSize().y);
  std::vector<std::uint8_t> shot1, shot2;
  std::string error;
  ASSERT_TRUE(capturer.render(rt(), w, h, shot1, &error)) << error;
  ASSERT_TRUE(rt().tapObject(ask));
  rt().step(1.0f / 60.0f);  // one frame
  ASSERT_TRUE(capturer.render(rt(), w, h, shot2, &error)) << error;
  EXPECT_EQ(component<Text>(ask + "/Text").text, before + " \u2713");
  EXPECT_TRUE(at(typing).activeInHierarchy());
  EXPECT_FALSE(at("Canvas/Answered/Chat/Answers/Answer1").activeSelf());
  // The ask's bubble is drawn otherwise in that frame (its tick).
  rt().layout();
  const RectF r = at(ask).transform().rect;
  long changed = 0;
  for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(h, static_cast<int>(r.y + r.h)); ++y)
    for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(w, static_cast<int>(r.x + r.w)); ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4 + ch;
        if (shot1[i] != shot2[i]) ++changed;
      }
  EXPECT_GT(changed, 0);

  // A second ask tapped a second later: typing goes on until its answer too.
  advance(1.0f);
  ASSERT_TRUE(rt().tapObject("Canvas/Answered/Chat/Asks/Message2"));
  advance(0.95f);  // 1.95 s after the first tap
  EXPECT_TRUE(at(typing).activeSelf());
  EXPECT_FALSE(at("Canvas/Answered/Chat/Answers/Answer1").activeSelf());
  advance(0.1f);
  EXPECT_TRUE(at("Canvas/Answered/Chat/Answers/Answer1").activeSelf());
  EXPECT_TRUE(at(typing).activeSelf()) << "the second answer is still to come";
  advance(1.0f);
  EXPECT_TRUE(at("Canvas/Answered/Chat/Answers/Answer2").activeSelf());
  EXPECT_FALSE(at(typing).activeSelf());
  // Tapped again, a sent ask keeps one tick.
  ASSERT_TRUE(rt().tapObject(ask));
  rt().step(1.0f / 60.0f);
  EXPECT_EQ(component<Text>(ask + "/Text").text, before + " \u2713");
  EXPECT_FALSE(at(typing).activeSelf()) << "its answer shows already";
}

TEST_F(ContentTourTest, CallCanBeAnsweredTalkedToRestartedAndLeft) {
  advance(0.5f);
  tap("Canvas/StartCall");
  ASSERT_EQ(rt().activeSceneName(), "call");
  advance(0.5f);
  auto& ringtone = component<audio::AudioSource>("Ringtone");
  EXPECT_TRUE(ringtone.isPlaying());
  EXPECT_FALSE(at("Canvas/Answered").activeSelf());

  tap("Canvas/Incoming/Accept");
  EXPECT_FALSE(at("Canvas/Incoming").activeSelf());
  EXPECT_TRUE(at("Canvas/Answered").activeSelf());
  EXPECT_FALSE(ringtone.isPlaying());

  // The caller's video plays and the clock counts.
  auto& video = component<VideoPlayer>("Canvas/Answered/CallerVideo");
  const long firstFrames = video.framesShown();
  const auto* shown = component<RawImage>("Canvas/Answered/CallerVideo").texture.get();
  const std::uint64_t firstVersion = shown ? shown->version() : 0;
  advance(1.5f);
  EXPECT_GE(video.framesShown(), firstFrames + 11);  // 1.5 s of a video drawn at 8 frames a second
  EXPECT_TRUE(video.playing());
  ASSERT_NE(shown, nullptr);
  EXPECT_GT(shown->version(), firstVersion);
  EXPECT_EQ(component<Text>("Canvas/Answered/Clock").text, "00:02");
  // The own camera shows in the corner preview and in the popup's picture.
  EXPECT_NE(component<RawImage>("Canvas/Answered/SelfView/Inner/Holder/Preview").texture, nullptr);
  EXPECT_NE(component<RawImage>("Canvas/Answered/CameraPopup/Holder/Picture").texture, nullptr);

  // Each message gets its own answer two seconds after its tap, with its voice.
  auto& voice = component<audio::AudioSource>("Voice");
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    const std::string n = std::to_string(k);
    tap("Canvas/Answered/Chat/Asks/Message" + n);
    advance(1.7f);
    EXPECT_FALSE(at("Canvas/Answered/Chat/Answers/Answer" + n).activeSelf());
    advance(0.3f);
    EXPECT_TRUE(at("Canvas/Answered/Chat/Answers/Answer" + n).activeSelf());
    EXPECT_GE(voice.playingOneShots(), 1u);
  }
  for (int k = 1; k <= 4; ++k) EXPECT_TRUE(at("Canvas/Answered/Chat/Answers/Answer" + std::to_string(k)).activeSelf());

  tap("Canvas/Answered/Controls/Camera");
  EXPECT_TRUE(at("Canvas/Answered/CameraPopup").activeSelf());
  tap("Canvas/Answered/CameraPopup/Close");
  EXPECT_FALSE(at("Canvas/Answered/CameraPopup").activeSelf());

  tap("Canvas/Answered/Controls/Mute");
  EXPECT_FALSE(at("Canvas/Answered/Controls/Mute").activeSelf());
  EXPECT_TRUE(at("Canvas/Answered/Controls/Unmute").activeSelf());
  tap("Canvas/Answered/Controls/Unmute");
  EXPECT_TRUE(at("Canvas/Answered/Controls/Mute").activeSelf());

  // No restart on the call's controls: it is the ended screen's "Call again".
  EXPECT_EQ(rt().findPath("Canvas/Answered/Controls/Restart"), nullptr);
  tap("Canvas/Answered/Controls/End");
  ASSERT_TRUE(at("Canvas/Ended").activeSelf());
  EXPECT_EQ(component<Text>("Canvas/Ended/CallAgain/Label").text, "Call again");
  tap("Canvas/Ended/CallAgain");
  ASSERT_EQ(rt().activeSceneName(), "call");
  EXPECT_TRUE(at("Canvas/Incoming").activeSelf());
  EXPECT_FALSE(at("Canvas/Answered").activeSelf());
  EXPECT_FALSE(at("Canvas/Answered/Chat/Answers/Answer1").activeSelf());

  tap("Canvas/Incoming/Accept");
  advance(1.0f);
  const std::string clock = component<Text>("Canvas/Answered/Clock").text;
  tap("Canvas/Answered/Back");
  // The call ends like a phone's: the ended screen with the clock's text, then the menu.
  EXPECT_TRUE(at("Canvas/Ended").activeSelf());
  EXPECT_FALSE(at("Canvas/Answered").activeSelf());
  EXPECT_EQ(component<Text>("Canvas/Ended/Status").text, "Call ended \xc2\xb7 " + clock);
  advance(1.9f);
  EXPECT_EQ(rt().activeSceneName(), "call");
  advance(0.2f);
  EXPECT_EQ(rt().activeSceneName(), "menu");
  EXPECT_EQ(errorsLogged(), 0u);
}

TEST_F(ContentTourTest, DecliningTheCallGoesBackToTheMenu) {
  tap("Canvas/StartCall");
  ASSERT_EQ(rt().activeSceneName(), "call");
  tap("Canvas/Incoming/Decline");
  EXPECT_EQ(rt().activeSceneName(), "menu");
  EXPECT_EQ(errorsLogged(), 0u);
}

TEST_F(ContentTourTest, MenuAdvertControlsReachTheAdNetwork) {
  advance(3.0f);  // the ad manager starts and the first interstitials load
  holdOn("Canvas/Title", 0.9f);  // the developer panel holds them
  tap("Canvas/DevPanel/Interstitial");
  advance(0.2f);
  EXPECT_EQ(countOf("Dispayeeedinter-high"), 1u);
  tap("Canvas/DevPanel/BannerShow");
  EXPECT_EQ(countOf("show banner"), 1u);
  tap("Canvas/DevPanel/BannerHide");
  EXPECT_EQ(countOf("hide banner"), 1u);
  EXPECT_EQ(errorsLogged(), 0u);
}

// What a bystander sees of the menu: every text shown, with nothing that gives the call away.
std::vector<std::string> shownTexts(SceneObject& o) {
  std::vector<std::string> out;
  if (!o.activeSelf()) return out;
  if (auto t = o.getComponent<Text>(); t.get() && !t->text.empty()) out.push_back(t->text);
  for (SceneObject* c : o.children())
    for (auto& s : shownTexts(*c)) out.push_back(s);
  return out;
}

TEST_F(ContentTourTest, TheMenuShowsAPlainCallAppUntilALongPressOnTheTitle) {
  advance(1.0f);
  const std::vector<std::string> texts = shownTexts(at("Canvas"));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Video call"), 1);  // the title, from appName
  for (std::string t : texts) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"fake", "just for fun", "debug", "advert", "interstitial", "rewarded", "banner"})
      EXPECT_EQ(t.find(word), std::string::npos) << "'" << t << "' shows '" << word << "'";
  }
  // a short press is no long press; the panel's buttons take no tap while it is closed
  holdOn("Canvas/Title", 0.5f);
  EXPECT_FALSE(at("Canvas/DevPanel").activeSelf());
  EXPECT_FALSE(rt().tapObject("Canvas/DevPanel/Debug"));
  holdOn("Canvas/Title", 0.9f);
  EXPECT_TRUE(at("Canvas/DevPanel").activeInHierarchy());
  tap("Canvas/DevPanel/Close");
  EXPECT_FALSE(at("Canvas/DevPanel").activeSelf());
}

}  // namespace
}  // namespace fc
