#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <thread>

#include "platform/ads/sandbox_ad_network.h"
#include "platform/ads/sandbox_schedule.h"

namespace fc::platform {
namespace {

constexpr Vec2 kCanvas{1080.0f, 1920.0f};

Vec2 centre(RectF r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// Keeps every text that is drawn.
struct TextPainter : Painter {
  void fillRect(const RectF&, Color) override {}
  void frameRect(const RectF&, Color, float) override {}
  void text(const RectF&, std::string_view t, float, Color, TextAlign) override { texts += std::string(t) + "\n"; }
  void texture(const RectF&, const Texture&, Color) override {}
  std::string texts;
};

AdProfile profileWith(AdUnitProfile unit, std::uint64_t seed = 3, bool offline = false) {
  AdProfile p;
  p.name = "test";
  p.seed = seed;
  p.offline = offline;
  p.initLatency = 0.5;
  p.defaults = unit;
  p.fallback = unit;
  return p;
}

class SandboxTest : public testing::Test {
 protected:
  void start(AdProfile profile) {
    log_.setTerminal(nullptr);
    log_.setKeep(true);
    net_ = std::make_unique<SandboxAdNetwork>(std::move(profile), log_);
    auto& e = net_->primary().events();
    e.interstitialLoaded.subscribe([this](const std::string& id) { seen("loaded " + id); });
    e.interstitialLoadFailed.subscribe(
        [this](const std::string& id, int code) { seen("loadFailed " + id + " " + std::to_string(code)); });
    e.interstitialDisplayed.subscribe([this](const std::string& id, const AdInfo&) { seen("displayed " + id); });
    e.interstitialDisplayFailed.subscribe([this](const std::string& id, const ErrorInfo& err, const AdInfo&) {
      seen("displayFailed " + id + " " + std::to_string(err.code));
    });
    e.interstitialHidden.subscribe([this](const std::string& id) { seen("hidden " + id); });
    e.rewardedLoaded.subscribe([this](const std::string& id) { seen("rLoaded " + id); });
    e.rewardedLoadFailed.subscribe(
        [this](const std::string& id, int code) { seen("rLoadFailed " + id + " " + std::to_string(code)); });
    e.rewardedDisplayed.subscribe([this](const std::string& id) { seen("rDisplayed " + id); });
    e.rewardedClicked.subscribe([this](const std::string& id) { seen("rClicked " + id); });
    e.rewardedHidden.subscribe([this](const std::string& id) { seen("rHidden " + id); });
    e.rewardReceived.subscribe([this](const std::string& id, const Reward& r) {
      seen("reward " + id + " " + std::to_string(r.amount) + " " + r.label);
    });
  }
  void seen(std::string what) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(what));
    threads_.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> takeEvents() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.swap(events_);
    return out;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : log_.entries()) out.push_back(e.message);
    return out;
  }
  void readyInterstitial(const std::string& id) {
    net_->primary().loadInterstitial(id);
    net_->advanceTo(net_->now() + 10.0);
    ASSERT_EQ(net_->interstitialState(id), SandboxAdNetwork::UnitState::Ready);
    takeEvents();
  }

  Log log_;
  std::unique_ptr<SandboxAdNetwork> net_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> threads_;
};

TEST_F(SandboxTest, ALoadCompletesAfterItsLatencyOnTheSimulatedClock) {
  start(profileWith({.fillRate = 1.0, .loadLatency = 1.5}));
  net_->advanceTo(10.0);
  net_->primary().loadInterstitial("u1");
  EXPECT_EQ(net_->interstitialState("u1"), SandboxAdNetwork::UnitState::Loading);
  net_->advanceTo(11.4);
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_FALSE(net_->primary().isInterstitialReady("u1"));
  net_->advanceTo(11.5);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"loaded u1"}));
  EXPECT_TRUE(net_->primary().isInterstitialReady("u1"));
}

// Frames with no primary event due leave the SDK thread asleep, yet the simulated clock
// moves on: a request made after many idle frames is timed from the latest frame.
TEST_F(SandboxTest, IdleFramesLeaveTheSdkThreadAsleepAndTheClockMoving) {
  start(profileWith({.fillRate = 1.0, .loadLatency = 1.5}));
  for (int f = 1; f <= 600; ++f) net_->advanceTo(f / 60.0);
  EXPECT_EQ(net_->sdkThreadDeliveries(), 0u);
  EXPECT_DOUBLE_EQ(net_->now(), 10.0);

  net_->primary().loadInterstitial("u1");  // due at 11.5
  int frame = 600;
  while (takeEvents().empty() && frame < 1200) net_->advanceTo(++frame / 60.0);
  EXPECT_EQ(frame, 690);  // the first frame at or after 11.5 s
  EXPECT_EQ(net_->sdkThreadDeliveries(), 1u);

  // Already loaded: the event is due at once and comes with the next frame.
  net_->primary().loadInterstitial("u1");
  net_->advanceTo(++frame / 60.0);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"loaded u1"}));
  EXPECT_EQ(net_->sdkThreadDeliveries(), 2u);
  for (int i = 0; i < 1000; ++i) net_->advanceTo(++frame / 60.0);
  EXPECT_EQ(net_->sdkThreadDeliveries(), 2u);
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(SandboxTest, FillRateDecidesHowManyLoadsSucceed) {
  for (const double fill : {0.0, 0.5, 1.0}) {
    start(profileWith({.fillRate = fill, .loadLatency = 0.0}));
    for (int i = 0; i < 400; ++i) net_->primary().loadRewardedAd("r" + std::to_string(i));
    net_->advanceTo(0.0);
    const auto events = takeEvents();
    const auto filled = std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("rLoaded "); });
    const auto noFill = std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.ends_with(" 204"); });
    EXPECT_EQ(filled + noFill, 400) << fill;
    EXPECT_NEAR(static_cast<double>(filled) / 400.0, fill, 0.08) << fill;
  }
}

TEST_F(SandboxTest, EventsArriveOnTheSdkThreadNotTheCaller) {
  start(profileWith({.loadLatency = 0.2}));
  net_->primary().loadInterstitial("u1");
  net_->primary().loadRewardedAd("r1");
  net_->advanceTo(1.0);
  ASSERT_EQ(threads_.size(), 2u);
  for (const auto id : threads_) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, net_->sdkThreadId());
  }
}

TEST_F(SandboxTest, AHandlerMayCallTheSdkFromTheSdkThread) {
  start(profileWith({.fillRate = 0.0, .loadLatency = 1.0}));
  int failures = 0;
  net_->primary().events().interstitialLoadFailed.subscribe([&](const std::string& id, int) {
    if (++failures < 3) net_->primary().loadInterstitial(id);
    net_->advanceTo(100.0);  // refused on the SDK thread, must not deadlock
  });
  net_->primary().loadInterstitial("u1");
  net_->advanceTo(2.5);
  EXPECT_EQ(failures, 2);
  net_->advanceTo(3.0);
  EXPECT_EQ(failures, 3);
}

// A session mixing every kind of request, with random fills and display failures.
std::vector<std::string> session(std::uint64_t seed) {
  Log log;
  log.setTerminal(nullptr);
  log.setKeep(true);
  {
    SandboxAdNetwork net(profileWith({.fillRate = 0.5, .loadLatency = 0.7, .displayFailureRate = 0.3}, seed), log);
    net.primary().events().interstitialLoadFailed.subscribe(
        [&](const std::string& id, int) { net.primary().loadInterstitial(id); });
    net.primary().setSdkKey("k");
    net.primary().initialize(std::nullopt);
    net.fallback().initialize("app", {"a", "b"});
    for (int frame = 0; frame < 300; ++frame) {
      net.advanceTo(frame * 0.1);
      if (frame % 20 == 0)
        for (const char* id : {"u1", "u2", "u3"}) net.primary().loadInterstitial(id);
      if (frame % 30 == 5) {
        net.primary().showInterstitial("u2");
        net.fallback().showInterstitial("a");
      }
      if (frame % 30 == 15) net.closeAd();
      if (frame % 50 == 1) net.fallback().loadInterstitial();
    }
  }
  std::vector<std::string> out;
  for (const auto& e : log.entries()) out.push_back(e.message);
  return out;
}

TEST(SandboxDeterminism, TwoRunsWithOneSeedLogTheSameLines) {
  const auto first = session(5);
  EXPECT_GT(first.size(), 100u);
  EXPECT_EQ(first, session(5));
  EXPECT_NE(first, session(6));
}

TEST_F(SandboxTest, OfflineFailsEveryLoadWithNoNetwork) {
  start(profileWith({.fillRate = 1.0, .loadLatency = 3.0}, 1, true));
  net_->fallback().initialize("app", {"a", "b"});
  for (const char* id : {"u1", "u2", "u3"}) net_->primary().loadInterstitial(id);
  net_->primary().loadRewardedAd("r");
  net_->fallback().loadInterstitial();
  net_->advanceTo(5.0);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"loadFailed u1 -1009", "loadFailed u2 -1009",
                                                    "loadFailed u3 -1009", "rLoadFailed r -1009"}));
  EXPECT_FALSE(net_->fallback().isInterstitialReady());
  EXPECT_NE(std::find(messages().begin(), messages().end(),
                      "ads: fallback event interstitialLoadFailed(-1009 no network)"),
            messages().end());
}

TEST_F(SandboxTest, TheSdkKeyIsNeverLogged) {
  start(profileWith({}));
  net_->primary().setSdkKey("A-very-secret-key_123");
  const auto lines = messages();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ads: setSdkKey (21 characters)"), lines.end());
  for (const auto& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

TEST_F(SandboxTest, AnInterstitialOpensFullScreenAndClosesOnlyFromItsCloseControl) {
  start(profileWith({.loadLatency = 1.0}));
  readyInterstitial("u1");
  Overlay* screen = net_->overlays()[1];
  EXPECT_FALSE(screen->visible());
  net_->primary().showInterstitial("u1");
  EXPECT_TRUE(screen->visible());
  EXPECT_TRUE(net_->adShowing());
  net_->advanceTo(net_->now());
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"displayed u1"}));
  TextPainter painter;
  screen->draw(painter, kCanvas);
  EXPECT_NE(painter.texts.find("X"), std::string::npos);
  EXPECT_TRUE(screen->tap({10, 900}, kCanvas));  // modal: consumed, stays open
  EXPECT_TRUE(screen->visible());
  EXPECT_TRUE(screen->tap(centre(SandboxAdNetwork::closeButtonRect(kCanvas)), kCanvas));
  EXPECT_FALSE(screen->visible());
  EXPECT_FALSE(screen->tap({10, 900}, kCanvas));
  net_->advanceTo(net_->now());
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"hidden u1"}));
  EXPECT_FALSE(net_->primary().isInterstitialReady("u1"));  // a shown advert is used up
}

TEST_F(SandboxTest, ShowingAUnitThatIsNotReadyShowsNothingAndReportsNothing) {
  start(profileWith({}));
  net_->primary().showInterstitial("u1");
  net_->primary().showRewardedAd("r1");
  net_->advanceTo(5.0);
  EXPECT_FALSE(net_->adShowing());
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(SandboxTest, DisplayFailuresAreReportedAndShowNothing) {
  start(profileWith({.loadLatency = 0.0, .displayFailureRate = 1.0}));
  readyInterstitial("u1");
  net_->primary().showInterstitial("u1");
  net_->advanceTo(net_->now());
  EXPECT_FALSE(net_->adShowing());
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"displayFailed u1 -4205"}));
}

TEST_F(SandboxTest, ASecondFullScreenAdvertFailsToDisplayWhileOneIsShowing) {
  start(profileWith({.loadLatency = 0.0}));
  readyInterstitial("u1");
  readyInterstitial("u2");
  net_->primary().showInterstitial("u1");
  net_->primary().showInterstitial("u2");
  net_->advanceTo(net_->now());
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"displayed u1", "displayFailed u2 -23"}));
  EXPECT_TRUE(net_->primary().isInterstitialReady("u2"));
}

TEST_F(SandboxTest, ARewardedAdvertCountsDownThenRewardsAndCanBeClosed) {
  start(profileWith({.loadLatency = 0.0, .rewardLabel = "gems", .rewardAmount = 7, .rewardedSeconds = 5.0}));
  net_->primary().loadRewardedAd("r");
  net_->advanceTo(1.0);
  takeEvents();
  Overlay* screen = net_->overlays()[1];
  net_->primary().showRewardedAd("r");
  net_->advanceTo(3.0);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"rDisplayed r"}));
  TextPainter painter;
  screen->draw(painter, kCanvas);
  EXPECT_NE(painter.texts.find("Reward in 3 s"), std::string::npos) << painter.texts;
  EXPECT_TRUE(screen->tap(centre(SandboxAdNetwork::closeButtonRect(kCanvas)), kCanvas));
  EXPECT_TRUE(screen->visible());  // too early: the tap does nothing
  EXPECT_TRUE(screen->tap({500, 900}, kCanvas));
  net_->advanceTo(5.9);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"rClicked r"}));
  net_->advanceTo(6.0);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"reward r 7 gems"}));
  painter.texts.clear();
  screen->draw(painter, kCanvas);
  EXPECT_NE(painter.texts.find("Close"), std::string::npos);
  EXPECT_TRUE(screen->tap(centre(SandboxAdNetwork::closeButtonRect(kCanvas)), kCanvas));
  net_->advanceTo(6.0);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"rHidden r"}));
}

TEST_F(SandboxTest, AScriptCloseOfARewardedAdvertWaitsForTheCountdown) {
  start(profileWith({.loadLatency = 0.0, .rewardedSeconds = 4.0}));
  net_->primary().loadRewardedAd("r");
  net_->advanceTo(0.0);
  net_->primary().showRewardedAd("r");
  net_->advanceTo(1.0);
  takeEvents();
  EXPECT_TRUE(net_->closeAd());
  EXPECT_TRUE(net_->adShowing());
  net_->advanceTo(3.9);
  EXPECT_TRUE(takeEvents().empty());
  net_->advanceTo(4.2);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"reward r 10 coins", "rHidden r"}));
  EXPECT_FALSE(net_->adShowing());
  EXPECT_FALSE(net_->closeAd());
}

TEST_F(SandboxTest, TheBannerIsABottomStripThatTakesOnlyItsOwnTaps) {
  start(profileWith({}));
  Overlay* banner = net_->overlays()[0];
  EXPECT_FALSE(banner->visible());
  net_->primary().showBanner("b1");
  EXPECT_TRUE(banner->visible());
  EXPECT_FALSE(net_->adShowing());
  EXPECT_FALSE(banner->tap({500, 500}, kCanvas));
  EXPECT_TRUE(banner->tap(centre(SandboxAdNetwork::bannerRect(kCanvas)), kCanvas));
  TextPainter painter;
  banner->draw(painter, kCanvas);
  EXPECT_NE(painter.texts.find("b1"), std::string::npos);
  net_->primary().hideBanner("other");
  EXPECT_TRUE(banner->visible());
  net_->primary().hideBanner("b1");
  EXPECT_FALSE(banner->visible());
}

TEST_F(SandboxTest, TheMediationDebuggerListsEveryUnitWithItsStateUntilClosed) {
  AdProfile p = profileWith({.fillRate = 0.0, .loadLatency = 1.0});
  p.units["u3"] = AdUnitProfile{.fillRate = 1.0, .loadLatency = 1.0};
  p.units["configured"] = AdUnitProfile{};
  start(std::move(p));
  net_->primary().loadInterstitial("u3");
  net_->primary().loadInterstitial("u2");
  net_->advanceTo(1.0);
  net_->primary().loadRewardedAd("r");
  net_->primary().showMediationDebugger();
  Overlay* debugger = net_->overlays()[2];
  ASSERT_TRUE(debugger->visible());
  TextPainter painter;
  debugger->draw(painter, kCanvas);
  for (const char* line : {"INTER u3: ready", "INTER u2: not loaded (last error 204 no fill)", "REWARDED r: loading",
                           "UNIT configured: not requested"})
    EXPECT_NE(painter.texts.find(line), std::string::npos) << line << "\n" << painter.texts;
  EXPECT_TRUE(debugger->tap({500, 900}, kCanvas));
  EXPECT_TRUE(debugger->visible());
  EXPECT_TRUE(debugger->tap(centre(SandboxAdNetwork::closeButtonRect(kCanvas)), kCanvas));
  EXPECT_FALSE(debugger->visible());
}

TEST_F(SandboxTest, FallbackFacadeCreatesTheReceiverOnceAndReportsShowFailuresOnTheCallerThread) {
  start(profileWith({.loadLatency = 1.0}));
  std::vector<std::string> created;
  net_->setReceiverObjectFactory([&](std::string_view name) { created.emplace_back(name); });
  std::vector<std::pair<int, std::thread::id>> failures;
  EXPECT_TRUE(net_->fallback().subscribeShowFailed(
      1, "h", [&](const ErrorRecord& e) { failures.emplace_back(e.code, std::this_thread::get_id()); }));
  EXPECT_FALSE(net_->fallback().subscribeShowFailed(1, "h", [](const ErrorRecord&) {}));
  EXPECT_TRUE(created.empty());
  net_->fallback().initialize("app", {"a", "b"});
  net_->fallback().showInterstitial("a");
  EXPECT_TRUE(failures.empty());
  net_->advanceTo(0.0);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, 509);
  EXPECT_EQ(failures[0].second, std::this_thread::get_id());
  net_->fallback().loadInterstitial();
  net_->advanceTo(1.0);
  EXPECT_TRUE(net_->fallback().isInterstitialReady());
  net_->fallback().showInterstitial("a");
  EXPECT_TRUE(net_->adShowing());
  EXPECT_TRUE(net_->closeAd());
  EXPECT_FALSE(net_->adShowing());
  EXPECT_EQ(created, (std::vector<std::string>{"FallbackAdsReceiver"}));
}

// A stop signal sent to the process must land on the main thread, where the first and the
// second are told apart; the SDK thread never takes one, and making it leaves the main
// thread's own mask as it was.
TEST(SandboxScheduleThread, NeverTakesAStopSignal) {
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  ASSERT_FALSE(sigismember(&mine, SIGINT));
  std::mutex mutex;
  SandboxSchedule schedule(mutex, false, 1.0);
  schedule.start();
  sigset_t sdk;
  sigemptyset(&sdk);
  bool ran = false;
  {
    std::lock_guard lock(mutex);
    schedule.at(SandboxSchedule::Lane::Sdk, 0.5, [&] {
      pthread_sigmask(SIG_SETMASK, nullptr, &sdk);
      ran = true;
    });
  }
  schedule.advanceTo(1.0);
  schedule.stop();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(sigismember(&sdk, SIGINT));
  EXPECT_TRUE(sigismember(&sdk, SIGTERM));
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  EXPECT_FALSE(sigismember(&after, SIGINT));
  EXPECT_FALSE(sigismember(&after, SIGTERM));
}

}  // namespace
}  // namespace fc::platform
