#pragma once
// A world with one scene holding an ad manager, both ad SDKs replaced by recording doubles.
#include <gtest/gtest.h>

#include <string>

#include "ads/ads_manger.h"
#include "support/recording_sdk.h"
#include "platform/platform.h"
#include "support/world.h"

namespace fc::testing {

// An 86-character key, as the configuration supplies one.
inline const std::string kConfiguredKey =
    "Zq3-x_" + std::string(70, 'k') + "0123456789";

// A scene named "ads" with `managers` ad managers on objects "Ads", "Ads2", ...
inline std::string adsScene(const std::string& extraFields = "", int managers = 1) {
  std::string objects;
  for (int i = 0; i < managers; ++i) {
    objects += std::string(i ? "," : "") + R"({"name": "Ads)" + (i ? std::to_string(i + 1) : "") +
               R"(", "components": [{"type": "AdsManger", "maxInter1": "u1", "maxInter2": "u2",
                 "maxInter3": "u3", "RewardedadUnitId": "r", "fallbackAppKey": "fk",
                 "fallbackInter1": "f1", "fallbackInter2": "f2")" + extraFields + "}]}";
  }
  return R"({"objects": [)" + objects + "]}";
}

class AdsTest : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.5f;

  AdsTest() {
    platform::install(*w.rt).primarySdkKey = kConfiguredKey;
    platform::of(*w.rt).primaryAds = &sdks.primary;
    platform::of(*w.rt).fallbackAds = &sdks.fallback;
    sdks.fallback.setReceiverObjectFactory(
        [this](std::string_view name) { w.rt->persistentScene().createObject(std::string(name), nullptr); });
    w.scene("ads", adsScene()).scene("other", R"({"objects": []})");
  }
  ~AdsTest() override {
    w.rt.reset();  // destroys the managers while the doubles still exist
  }

  // Starts the scene and runs the start-up routine; forgets the calls made so far.
  void boot(const std::string& scene = "ads") {
    ASSERT_TRUE(w.start(scene));
    w.frames(2, kDt);
    sdks.calls.clear();
  }
  // Reports the primary SDK's initialisation and lets the manager react.
  void initComplete() {
    sdks.primary.events().sdkInitialized.emit(platform::SdkConfiguration{});
    w.frames(1, kDt);
  }
  AdsManger& manager(const std::string& path = "Ads") {
    AdsManger* m = w.component<AdsManger>(path);
    EXPECT_NE(m, nullptr);
    return *m;
  }
  double now() const { return w.rt->clock().time; }

  // Lets the manager handle what `fire` sends, then returns the seconds until `reload` is
  // asked of the SDK (or -1 if not within `limit` seconds).
  double secondsUntil(const std::string& reload, const std::function<void()>& fire, double limit = 200.0) {
    fire();
    w.frames(1, kDt);
    const double handled = now();
    sdks.calls.clear();
    while (now() - handled <= limit) {
      w.frames(1, kDt);
      if (sdks.calls.count(reload)) return now() - handled;
    }
    return -1.0;
  }
  void failInterstitial(const std::string& unit = "u3") {
    sdks.primary.events().interstitialLoadFailed.emit(unit, -1);
  }
  void failRewarded() { sdks.primary.events().rewardedLoadFailed.emit("r", -1); }

  platform::RecordingAdSdks sdks;
  World w;
};

}  // namespace fc::testing
