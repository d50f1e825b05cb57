// Long runs, sped up: thousands of scene reloads with work in flight, a simulated day
// offline, and ad events from several threads while scenes switch. Each checks that what
// a run holds (cameras, routines, delayed calls, ad handlers, objects, memory) stays flat.
#include <gtest/gtest.h>
#include <unistd.h>
#include <malloc.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <thread>
#include <vector>

#include "ads/ads_manger.h"
#include "audio_fx/audio_spectrum.h"
#include "call/show_msg.h"
#include "engine/content/audio_source.h"
#include "engine/audio/clip.h"
#include "engine/audio/mixer.h"
#include "engine/scene/handle.h"
#include "platform/ads/ad_profile.h"
#include "support/recording_sdk.h"
#include "platform/ads/sandbox_ad_network.h"
#include "platform/ads/sandbox_wiring.h"
#include "platform/camera/synthetic_camera.h"
#include "platform/platform.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc {
namespace {

// One object of each kind that holds something across frames: a camera, looping and pulsing audio,
// a timer, the ad manager. A tap on Msg1 calls showAnswer, which leaves a delayed reveal of
// Answer1 pending; a tap on Restart goes to the same ShowMSG and reloads the scene under it.
const char* kCallScene = R"({"objects": [
  {"name": "Canvas", "rect": {"stretch": true}, "children": [
    {"name": "Preview", "components": [{"type": "RawImage"}, {"type": "AspectRatioFitter"}]},
    {"name": "Popup", "active": false, "components": [{"type": "RawImage"}, {"type": "AspectRatioFitter"}]},
    {"name": "Camera", "components": [{"type": "Webcam", "frontFacing": true,
      "background": {"ref": "Canvas/Preview"}, "fit": {"ref": "Canvas/Preview"},
      "backgroundpopup": {"ref": "Canvas/Popup"}, "fitpopup": {"ref": "Canvas/Popup"},
      "Popup": {"ref": "Canvas/Popup"}}]},
    {"name": "Answered", "components": []},
    {"name": "Clock", "components": [{"type": "Text"}, {"type": "Timer", "CallAnsweredPanel": {"ref": "Canvas/Answered"}}]},
    {"name": "Voice", "components": [{"type": "AudioSource"}]},
    {"name": "Music", "components": [{"type": "AudioSource", "loop": true, "playOnAwake": true}]},
    {"name": "Sampler", "components": [{"type": "AudioSpectrum"}]},
    {"name": "Pulse", "components": [{"type": "Image"},
      {"type": "AudioSyncScale", "bias": 5, "timeStep": 0.1, "timeToBeat": 0.2, "restSmoothTime": 4,
       "beatScale": [1.2, 1.2, 1], "restScale": [1, 1, 1]},
      {"type": "AudioSyncColor", "bias": 5, "timeStep": 0.1, "timeToBeat": 0.2, "restSmoothTime": 4,
       "beatColors": [[1, 0, 0, 1], [0, 1, 0, 1]], "restColor": [1, 1, 1, 1]}]},
    {"name": "Msg1", "components": [{"type": "Button", "onClick": [
      {"target": {"ref": "Canvas/Msg1"}, "component": "ShowMSG", "op": "showAnswer"}]},
      {"type": "ShowMSG", "message": {"ref": "Canvas/Msg1"}, "answer": {"ref": "Canvas/Answer1"},
       "AudioSource": {"ref": "Canvas/Voice"}}]},
    {"name": "Answer1", "active": false},
    {"name": "Restart", "components": [{"type": "Button", "onClick": [
      {"target": {"ref": "Canvas/Msg1"}, "component": "ShowMSG", "op": "restart"}]}]},
    {"name": "Ads", "components": [{"type": "AdsManger", "maxInter1": "u1", "maxInter2": "u2", "maxInter3": "u3",
      "RewardedadUnitId": "r", "fallbackAppKey": "fk", "fallbackInter1": "f1", "fallbackInter2": "f2"}]}
  ]}]})";

// Half a second of pulses: 60 ms at half scale every 100 ms, so that frames of 50 ms
// alternate between loud and silent windows and the level crosses the bias.
std::shared_ptr<const audio::AudioClip> clickTrack() {
  // Two interleaved channels at 48000 a second, so 24000 frames make the half second.
  std::vector<float> s(2 * 24000, 0.0f);
  // A period is 4800 frames (100 ms) and its first 2880 (60 ms) are loud: frame 2879 gets 0.5,
  // frame 2880 stays 0, frame 4800 starts the second of five pulses.
  for (std::size_t i = 0; i < 24000; ++i)
    if (i % 4800 < 2880) s[2 * i] = s[2 * i + 1] = 0.5f;
  return audio::AudioClip::fromSamples("pulses", s, 2, 48000);
}

// Bytes handed out by malloc and not yet freed. Memory that malloc keeps for reuse after a free is
// not in it, so a rise means blocks still held.
std::size_t heapInUse() { return mallinfo2().uordblks; }

// The handlers on all fourteen signals as one sum. A manager that left a handler behind on one of
// them raises the total, whichever signal it was.
std::size_t handlerCount(platform::PrimaryAdEvents& e) {
  return e.sdkInitialized.size() + e.interstitialLoaded.size() + e.interstitialLoadFailed.size() +
         e.interstitialDisplayed.size() + e.interstitialDisplayFailed.size() + e.interstitialHidden.size() +
         e.rewardReceivedWithInfo.size() + e.rewardedLoaded.size() + e.rewardedLoadFailed.size() +
         e.rewardedDisplayFailed.size() + e.rewardedDisplayed.size() + e.rewardedClicked.size() +
         e.rewardedHidden.size() + e.rewardReceived.size();
}

// A world whose call scene runs on synthetic cameras and recording ad doubles. The runtime keeps
// plain pointers to both, and its hooks capture the fixture, so they have to outlive it.
class Soak : public ::testing::Test {
 protected:
  Soak() {
    // Small pictures: the soak is about lifetimes, not pixels.
    auto list = platform::parseSyntheticCameras("back:96x54:rot=90,front:64x36:rot=270:mirror");
    cameras = std::make_unique<platform::SyntheticCameraSystem>(std::move(list.devices));
    // The raw pointer stays owned by the fixture; the ad doubles below are lent in the same way.
    platform::install(*w.rt).cameras = cameras.get();
    platform::of(*w.rt).primaryAds = &sdks.primary;
    platform::of(*w.rt).fallbackAds = &sdks.fallback;
    platform::of(*w.rt).primarySdkKey = std::string(86, 'k');
    // The receiver object goes into the persistent scene, not the call scene that the tests keep
    // reloading.
    sdks.fallback.setReceiverObjectFactory(
        [this](std::string_view name) { w.rt->persistentScene().createObject(std::string(name), nullptr); });
    // The cameras advance on the runtime's clock, so their pictures follow simulated time however
    // fast the test runs.
    w.rt->addPreFrameHook([this] { cameras->tick(w.rt->clock().time); });
    // Kept entries would grow with every reload and count as heap growth. Observers still get each
    // entry, which the tests use for counting.
    w.rt->log().setKeep(false);
    w.scene("call", kCallScene);
  }
  ~Soak() override {
    // The runtime goes first, while the cameras, the ad doubles and the clip it uses still exist.
    w.rt.reset();
  }
  // The clips are set in code: the scene has no asset folder.
  void giveClips() {
    // A reload makes new components with no clip, so this runs again after each one. Play is
    // called here because playOnAwake had no clip to start with.
    if (auto* m = w.component<audio::AudioSource>("Canvas/Music")) {
      m->clip = clicks;
      m->Play();
    }
    if (auto* s = w.component<ShowMSG>("Canvas/Msg1")) s->audioClip = clicks;
  }

  std::unique_ptr<platform::SyntheticCameraSystem> cameras;
  platform::RecordingAdSdks sdks;
  std::shared_ptr<const audio::AudioClip> clicks = clickTrack();
  testing::World w;
};

// Each round plays music, asks for an answer, and reloads before the answer comes. A round is five
// frames of 0.05 s, so ten thousand make about 42 simulated minutes.
TEST_F(Soak, TenThousandReloadsWithAnswersInFlightHoldNothingMoreThanTheFirst) {
  ASSERT_TRUE(w.start("call"));
#ifdef FAKECALL_SANITIZED
  // Ten to twenty times slower under the sanitizers, which check lifetimes and races rather
  // than growth (the heap is not compared there): three thousand, still long past the
  // thousandth where the counts are taken.
  const int reloads = 3000;
#else
  const int reloads = 10000;
#endif
  // The baselines are filled in the thousandth round, so the number of reloads must be above 1000
  // for the comparisons to mean anything.
  std::size_t handles = 0, handlers = 0;
  [[maybe_unused]] std::size_t heap = 0;  // the sanitizers keep freed memory, so heap is compared without them
  std::size_t maxDelayed = 0, maxRoutines = 0;
  int maxOpenCameras = 0;
  std::size_t beats = 0;
  w.rt->log().setObserver([&](const LogEntry& e) {
    if (e.message == "beat") ++beats;
  });
  for (int i = 0; i < reloads; ++i) {
    giveClips();
    w.frames(2, 0.05f);
    ASSERT_TRUE(w.rt->tapObject("Canvas/Msg1"));  // an answer is now pending (2 s)
    w.frames(2, 0.05f);
    // The peaks are read while the answer is pending and before Restart, when a round holds the
    // most. Only 0.1 s of the answer's 2 s has passed.
    maxDelayed = std::max(maxDelayed, w.rt->pendingDelayedCalls());
    maxRoutines = std::max(maxRoutines, w.rt->runningRoutines());
    maxOpenCameras = std::max(maxOpenCameras, cameras->openCount());
    ASSERT_TRUE(w.rt->tapObject("Canvas/Restart"));
    // The reload gets a frame to take place before anything is counted.
    w.frames(1, 0.05f);
    sdks.calls.clear();  // the double's own record of calls is not the app's memory
    if (i == 999) {  // measured once everything has settled
      handles = w.rt->handles().liveCount();
      heap = heapInUse();
      handlers = handlerCount(sdks.primary.events());
    }
  }
  EXPECT_EQ(w.rt->activeSceneName(), "call");
  // Exact equality works because the baseline was taken at the same point of a round: after
  // Restart and one frame.
  EXPECT_EQ(w.rt->handles().liveCount(), handles);
  EXPECT_EQ(handlerCount(sdks.primary.events()), handlers);
  // A camera left open by an earlier scene would show here as a second one.
  EXPECT_LE(maxOpenCameras, 1);
  EXPECT_LE(maxDelayed, 4u);      // the reveal and the ad manager's retries, nothing piles up
  EXPECT_LE(maxRoutines, 4u);     // two pulses and the ad start-up at most
  EXPECT_GT(beats, 1000u);        // beats really ran
  EXPECT_TRUE(w.errors().empty());
#ifndef FAKECALL_SANITIZED
  // 512 KiB over the 9000 rounds since the baseline is about 58 bytes a round, so even one small
  // block lost per reload fails.
  EXPECT_LT(heapInUse(), heap + 512 * 1024) << "heap grew from " << heap << " to " << heapInUse();
#endif
}

// The offline profile drives the ad manager through 43200 steps of 2 s. Loads are counted per hour
// from the log, and pending calls are sampled after each step.
TEST(SoakOffline, ADaySimulatedOfflineKeepsAdLoadsAndPendingReloadsBounded) {
  testing::World w;
  std::string err;
  auto profile = platform::loadAdProfile("offline", FAKECALL_SOURCE_CONTENT, &err);
  ASSERT_TRUE(profile) << err;
  platform::SandboxAdNetwork net(std::move(*profile), w.rt->log());
  platform::install(*w.rt).primarySdkKey = std::string(86, 'k');
  platform::connectSandboxAds(*w.rt, net);
  w.rt->log().setKeep(false);
  std::vector<std::size_t> loadsPerHour(24, 0);
  std::size_t maxPending = 0;
  w.rt->log().setObserver([&](const LogEntry& e) {
    if (e.message.find("loadInterstitial") != std::string::npos) {
      // Whole hours of simulated time: an entry at 5400 s falls in hour 1. The frames run before
      // the loop push the end slightly past 24 hours, hence the bound check.
      const auto hour = static_cast<std::size_t>(e.time / 3600.0);
      if (hour < loadsPerHour.size()) ++loadsPerHour[hour];
    }
  });
  w.scene("menu", R"({"objects": [{"name": "Ads", "components": [{"type": "AdsManger",
      "maxInter1": "u1", "maxInter2": "u2", "maxInter3": "u3", "RewardedadUnitId": "r",
      "fallbackAppKey": "fk", "fallbackInter1": "f1", "fallbackInter2": "f2"}]},
    {"name": "Rewarded", "components": [{"type": "Button", "onClick": [
      {"target": {"ref": "Ads"}, "component": "AdsManger", "op": "InitializeRewardedAds"}]}]}]})");
  ASSERT_TRUE(w.start("menu"));
  w.frames(2, 0.5f);
  // Rewarded loading starts from this button, which adds the second pending reload allowed below.
  w.rt->tapObject("Rewarded");
  std::size_t handles = 0;
  [[maybe_unused]] std::size_t heap = 0;
  for (int second = 0; second < 24 * 3600; second += 2) {
    w.rt->step(2.0f);
    maxPending = std::max(maxPending, w.rt->pendingDelayedCalls());
    // By the first hour the waits have reached their longest, so the baseline is that of a steady
    // state. The steps are even, so 3600 is hit exactly.
    if (second == 3600) {
      handles = w.rt->handles().liveCount();
      heap = heapInUse();
    }
  }
  // The observer writes to this test's locals; it comes off before they are judged.
  w.rt->log().setObserver({});
  // Hour 0 is left out, since its first waits are shorter than 64 s.
  for (std::size_t h = 1; h < loadsPerHour.size(); ++h) {
    // Three units reloaded once per 64 s at most: 3 * 3600 / 64 = 169 per hour.
    EXPECT_LE(loadsPerHour[h], 175u) << "hour " << h;
    // 150 an hour for three units is one load per 72 s each, which leaves room for the load time
    // and the 2 s steps on top of the 64 s wait.
    EXPECT_GE(loadsPerHour[h], 150u) << "hour " << h;
  }
  EXPECT_LE(maxPending, 2u);  // one interstitial reload and one rewarded reload
  EXPECT_EQ(w.rt->handles().liveCount(), handles);
#ifndef FAKECALL_SANITIZED
  EXPECT_LT(heapInUse(), heap + 256 * 1024);
#endif
  // The network is declared after the world and would be destroyed before it, so the runtime is
  // ended here while the network still exists.
  w.rt.reset();
}

// u1 fills every time, while u2 and u3 never do. Were a success of u1 to shorten the waits of the
// others, u2 would load more often than the upper bound allows.
TEST(SoakMixedFill, ADayWithOneUnitFillingAndTwoNeverStillBacksTheFailingLoadsOffToSixtyFourSeconds) {
  testing::World w;
  const testing::TempFolder folder("fc-mixed-fill");
  const std::string file = folder.write("profile.json", R"({"seed": 3, "initLatency": 0.5, "units": {"*": {"fillRate": 0, "loadLatency": 1},
        "u1": {"fillRate": 1, "loadLatency": 1}}, "fallback": {"fillRate": 0}})").string();
  std::string err;
  auto profile = platform::loadAdProfile(file, FAKECALL_SOURCE_CONTENT, &err);
  ASSERT_TRUE(profile) << err;
  platform::SandboxAdNetwork net(std::move(*profile), w.rt->log());
  platform::install(*w.rt).primarySdkKey = std::string(86, 'k');
  platform::connectSandboxAds(*w.rt, net);
  w.rt->log().setKeep(false);
  std::vector<std::size_t> failingLoadsPerHour(6, 0);
  w.rt->log().setObserver([&](const LogEntry& e) {
    // Only u2 is counted, so the bounds below are for a single unit.
    if (e.message.find("loadInterstitial") != std::string::npos && e.message.find("u2") != std::string::npos) {
      const auto hour = static_cast<std::size_t>(e.time / 3600.0);
      if (hour < failingLoadsPerHour.size()) ++failingLoadsPerHour[hour];
    }
  });
  w.scene("menu", R"({"objects": [{"name": "Ads", "components": [{"type": "AdsManger",
      "maxInter1": "u1", "maxInter2": "u2", "maxInter3": "u3", "RewardedadUnitId": "r",
      "fallbackAppKey": "fk", "fallbackInter1": "f1", "fallbackInter2": "f2"}]}]})");
  ASSERT_TRUE(w.start("menu"));
  std::size_t maxPending = 0;
  for (int second = 0; second < 6 * 3600; second += 1) {
    w.rt->step(1.0f);
    maxPending = std::max(maxPending, w.rt->pendingDelayedCalls());
  }
  w.rt->log().setObserver({});
  for (std::size_t h = 1; h < failingLoadsPerHour.size(); ++h) {
    // Once per 64 s: 3600 / 64 = 56 loads of a failing unit an hour.
    EXPECT_LE(failingLoadsPerHour[h], 60u) << "hour " << h;
    EXPECT_GE(failingLoadsPerHour[h], 50u) << "hour " << h;
  }
  // No rewarded ad is started here, so one interstitial reload is all that may wait.
  EXPECT_LE(maxPending, 1u);
  w.rt.reset();
}

// Four threads emit ad events without pause while the main thread switches between a scene with a
// manager and one without.
TEST_F(Soak, AdEventsFromSeveralThreadsWhileScenesSwitchReachOnlyLiveManagers) {
  w.scene("other", R"({"objects": [{"name": "Empty"}]})");
  ASSERT_TRUE(w.start("call"));
  w.frames(3, 0.05f);
  // The manager gets its start event and a frame to act on it before the threads begin.
  sdks.primary.events().sdkInitialized.emit(platform::SdkConfiguration{});
  w.frames(1, 0.05f);
  std::atomic<bool> stop{false};
  std::vector<std::thread> firing;
  // t is captured by value because the loop goes on changing it; the signals and the stop flag are
  // shared by reference.
  for (int t = 0; t < 4; ++t)
    firing.emplace_back([&, t] {
      for (int n = 0; !stop.load(); ++n) {
        auto& e = sdks.primary.events();
        // The offset by t spreads the threads over the events: at n = 0 threads 0 to 3 take cases
        // 0 to 3.
        switch ((n + t) % 4) {
          case 0: e.interstitialLoadFailed.emit("u3", -1); break;
          case 1: e.interstitialLoaded.emit("u2"); break;
          case 2: e.interstitialDisplayed.emit("u1", platform::AdInfo{}); break;
          case 3: e.interstitialHidden.emit("u3"); break;
        }
        if (n % 64 == 0) std::this_thread::yield();
      }
    });
  for (int i = 0; i < 300; ++i) {
    // Odd rounds load the call scene, even ones the empty scene, so the last round, 299, ends with
    // a live manager.
    w.rt->loadScene(i % 2 ? "call" : "other");
    w.frames(3, 0.05f);
    if (i % 2) {
      // Each load brings a new manager, which needs a start event of its own.
      sdks.primary.events().sdkInitialized.emit(platform::SdkConfiguration{});
      w.frames(1, 0.05f);
    }
  }
  stop = true;
  // The threads use the test's locals and the ad double, so they are joined before anything else
  // is checked or torn down.
  for (auto& t : firing) t.join();
  w.frames(2, 0.05f);
  EXPECT_TRUE(w.errors().empty());
  // The managers of the scenes that went unsubscribed; only the live one's handlers remain.
  w.rt->loadScene("other");
  w.frames(2, 0.05f);
  // The empty scene has no manager, so a single handler left by any of the earlier ones would make
  // this non-zero.
  EXPECT_EQ(handlerCount(sdks.primary.events()), 0u);
}

}  // namespace
}  // namespace fc
