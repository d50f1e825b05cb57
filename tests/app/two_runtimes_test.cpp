// Two runs in one process: each runtime owns its handles, services and settings, so a run
// beside another, or one that ends in the middle of the other, changes nothing in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/catalog.h"
#include "platform/ads/ad_profile.h"
#include "platform/ads/sandbox_ad_network.h"
#include "platform/ads/sandbox_wiring.h"
#include "platform/camera/synthetic_camera.h"
#include "platform/platform.h"
#include "platform/services/share_sheet.h"
#include "platform/services/url_opener.h"
#include "support/world.h"

namespace fc::testing {
namespace {

// A menu with an ad manager and share/rate buttons, and a call screen with the camera.
constexpr const char* kMenu = R"({"objects": [
  {"name": "Nav", "components": [{"type": "OpenScenes"},
    {"type": "AdsManger", "maxInter1": "u1", "maxInter2": "u2", "maxInter3": "u3",
     "RewardedadUnitId": "r", "fallbackAppKey": "fk", "fallbackInter1": "f1", "fallbackInter2": "f2"}]},
  {"name": "Share", "components": [{"type": "Button", "onClick": [
    {"target": {"ref": "Nav"}, "component": "OpenScenes", "op": "Share"}]}]},
  {"name": "Rate", "components": [{"type": "Button", "onClick": [
    {"target": {"ref": "Nav"}, "component": "OpenScenes", "op": "RateUs"}]}]},
  {"name": "Go", "components": [{"type": "Button", "onClick": [
    {"target": {"ref": "Nav"}, "component": "OpenScenes", "op": "OpenScene", "arg": "call"}]}]}]})";
constexpr const char* kCall = R"({"objects": [
  {"name": "Preview", "components": [{"type": "RawImage"}, {"type": "AspectRatioFitter"}]},
  {"name": "Bare", "components": [{"type": "RawImage"}]},
  {"name": "Cam", "components": [{"type": "Webcam", "frontFacing": true,
    "background": {"ref": "Preview"}, "backgroundpopup": {"ref": "Preview"},
    "fit": {"ref": "Preview"}, "fitpopup": {"ref": "Preview"}, "Popup": {"ref": "Bare"}}]}]})";

// One run with services of its own, all owned by its runtime.
struct OneRun {
  explicit OneRun(const std::string& store, const std::string& key) {
    Runtime& rt = *w.rt;
    platform::Platform& sv = platform::install(rt);
    ServiceSet& owned = rt.services();
    auto list = platform::parseSyntheticCameras("back:64x36,front:64x36");
    cameras = &owned.own(std::make_unique<platform::SyntheticCameraSystem>(std::move(list.devices)));
    share = &owned.own(std::make_unique<platform::HeadlessShareSheet>(rt.log()));
    urls = &owned.own(std::make_unique<platform::HeadlessUrlOpener>(rt.log()));
    sv.cameras = cameras;
    sv.share = share;
    sv.urls = urls;
    sv.storePageUrl = store;
    std::string err;
    auto profile = platform::loadAdProfile("default", FAKECALL_SOURCE_CONTENT, &err);
    EXPECT_TRUE(profile) << err;
    if (profile) {
      auto& net = owned.own(std::make_unique<platform::SandboxAdNetwork>(std::move(*profile), rt.log()));
      platform::connectSandboxAds(rt, net);
    }
    platform::of(rt).primarySdkKey = key;
    rt.addPreFrameHook([this] { cameras->tick(w.rt->clock().time); });
    w.scene("menu", kMenu).scene("call", kCall);
    started = w.start("menu");
  }

  // Frame `n` of the same script for every run: taps, a scene switch there and back.
  void frame(int n) {
    if (n == 30) w.rt->tapObject("Share");
    if (n == 60) w.rt->tapObject("Rate");
    if (n == 90) w.rt->tapObject("Go");
    if (n == 200) w.rt->loadScene("menu");
    if (n == 230) w.rt->tapObject("Share");
    w.rt->step();
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const LogEntry& e : w.rt->log().entries()) {
      char head[64];
      std::snprintf(head, sizeof head, "%lld %.4f %d ", static_cast<long long>(e.frame), e.time,
                    static_cast<int>(e.level));
      out.push_back(head + e.message);
    }
    return out;
  }

  World w;
  platform::SyntheticCameraSystem* cameras = nullptr;
  platform::HeadlessShareSheet* share = nullptr;
  platform::HeadlessUrlOpener* urls = nullptr;
  bool started = false;
};

constexpr int kFrames = 300;
const std::string kStoreA = "https://store.example/a";
const std::string kStoreB = "https://store.example/b";

std::vector<std::string> alone() {
  OneRun a(kStoreA, "key-a");
  for (int n = 0; n < kFrames; ++n) a.frame(n);
  return a.lines();
}

TEST(TwoRuntimes, RunSideBySideEachWithItsOwnScenesServicesAndHandles) {
  const std::vector<std::string> solo = alone();
  const auto mentions = [&](const std::string& text) {
    return std::any_of(solo.begin(), solo.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  };
  // The run reaches every service: the share sheet, the address opener, the ad network.
  ASSERT_TRUE(mentions(kStoreA) && mentions("u3")) << ::testing::PrintToString(solo);

  OneRun a(kStoreA, "key-a");
  OneRun b(kStoreB, "key-b");
  ASSERT_TRUE(a.started && b.started);
  std::size_t bHandles = 0;
  for (int n = 0; n < kFrames; ++n) {
    a.frame(n);
    b.frame(n);
    if (n == 100) {
      // Both on the call screen now; each camera is open in its own run only.
      EXPECT_EQ(a.w.rt->activeSceneName(), "call");
      EXPECT_EQ(b.w.rt->activeSceneName(), "call");
      EXPECT_EQ(a.cameras->openCount(), 1);
      EXPECT_EQ(b.cameras->openCount(), 1);
      bHandles = b.w.rt->handles().liveCount();
    }
  }
  EXPECT_EQ(a.lines(), solo) << "a run beside another logs exactly what it logs alone";
  ASSERT_EQ(a.share->requests().size(), 2u);
  ASSERT_EQ(b.share->requests().size(), 2u);
  EXPECT_EQ(a.share->requests()[0].text, kStoreA);
  EXPECT_EQ(b.share->requests()[0].text, kStoreB);
  EXPECT_EQ(a.urls->opened(), std::vector<std::string>{kStoreA});
  EXPECT_EQ(b.urls->opened(), std::vector<std::string>{kStoreB});
  EXPECT_GT(bHandles, 0u);
  EXPECT_TRUE(a.w.errors().empty()) << a.w.errors().front();
}

TEST(TwoRuntimes, OneEndingInTheMiddleOfTheOtherChangesNothingInIt) {
  const std::vector<std::string> solo = alone();
  OneRun a(kStoreA, "key-a");
  auto b = std::make_unique<OneRun>(kStoreB, "key-b");
  std::size_t aHandles = 0;
  for (int n = 0; n < kFrames; ++n) {
    a.frame(n);
    if (b) b->frame(n);
    if (n == 95) aHandles = a.w.rt->handles().liveCount();
    if (n == 120) b.reset();  // its scenes, ad network thread and cameras go; a's stay
    if (n == 150) {
      EXPECT_EQ(a.w.rt->handles().liveCount(), aHandles);
    }
  }
  EXPECT_EQ(a.lines(), solo);
}

// A Ref kept past its run (a static one, say) reads as dead instead of reading freed memory.
TEST(TwoRuntimes, ARefKeptPastItsRunReadsAsDead) {
  Ref<SceneObject> kept;
  {
    OneRun a(kStoreA, "key-a");
    kept = Ref<SceneObject>(a.w.find("Nav"), "kept");
    ASSERT_TRUE(kept.valid());
  }
  EXPECT_FALSE(kept.valid());
  EXPECT_EQ(kept.get(), nullptr);
  EXPECT_THROW(kept->name(), MissingReference);
}

}  // namespace
}  // namespace fc::testing
