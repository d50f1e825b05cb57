// SDK events that fly while their receivers go: a manager destroyed, a scene switched, the
// whole runtime torn down. Nothing may touch what is gone (AddressSanitizer and
// ThreadSanitizer watch these).
#include <atomic>
#include <chrono>
#include <thread>

#include "ads_fixture.h"
#include "support/deadline.h"

namespace fc::testing {
namespace {

using AdsTeardown = AdsTest;

// Emits interstitial events on a thread of its own until stopped, as a real SDK would.
class FreeRunningSdkThread {
 public:
  explicit FreeRunningSdkThread(platform::RecordingAdSdks& sdks)
      : thread_([this, &sdks] {
          for (long n = 0; !stop_.load(); ++n) {
            auto& e = sdks.primary.events();
            if (n % 2)
              e.interstitialLoaded.emit("u2");
            else
              e.interstitialLoadFailed.emit("u3", -1);
            emitted_.fetch_add(1);
          }
        }) {}
  ~FreeRunningSdkThread() {
    stop_ = true;
    thread_.join();
  }
  // Waits until `n` more events were sent, so each round overlaps real emissions.
  void waitFor(long n) {
    const long target = emitted_.load() + n;
    const fc::TestDeadline deadline(std::chrono::seconds(30));
    while (emitted_.load() < target) {
      if (deadline.passed()) {
        ADD_FAILURE() << "the SDK thread sent " << emitted_.load() - (target - n) << " of " << n << " events in 30 s";
        return;
      }
      std::this_thread::yield();
    }
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> emitted_{0};
  std::thread thread_;
};

TEST_F(AdsTeardown, TheRuntimeTornDownWhileEventsFlyIsNeverTouchedAfterwards) {
  FreeRunningSdkThread sdkThread(sdks);
  for (int round = 0; round < 200; ++round) {
    w.rt = std::make_unique<Runtime>(w.types, RuntimeSettings{});
    w.rt->log().setTerminal(nullptr);
    w.scene("ads", adsScene());
    ASSERT_TRUE(w.start("ads"));
    w.frames(2, kDt);
    sdks.primary.events().sdkInitialized.emit(platform::SdkConfiguration{});
    w.frames(1, kDt);
    sdkThread.waitFor(20);
    w.frames(1, kDt);
    // The manager unsubscribes as the runtime goes; an emission already inside its
    // handler finishes first, and none reaches it after.
    w.rt.reset();
  }
  // Every manager of every round has unsubscribed.
  EXPECT_EQ(sdks.primary.events().interstitialLoaded.size(), 0u);
  EXPECT_EQ(sdks.primary.events().interstitialLoadFailed.size(), 0u);
  w.rt = std::make_unique<Runtime>(w.types, RuntimeSettings{});
}

TEST_F(AdsTeardown, ScenesSwitchedAndManagersDestroyedWhileEventsFlyLeaveNoErrors) {
  boot();
  initComplete();
  FreeRunningSdkThread sdkThread(sdks);
  for (int i = 0; i < 400; ++i) {
    w.rt->loadScene(i % 2 ? "ads" : "other");
    w.frames(2, kDt);
    if (i % 2) initComplete();
    sdkThread.waitFor(10);
  }
  w.rt->loadScene("other");
  w.frames(2, kDt);
  EXPECT_TRUE(w.errors().empty()) << w.errors().front();
  EXPECT_EQ(sdks.primary.events().interstitialLoaded.size(), 0u);
}

}  // namespace
}  // namespace fc::testing
