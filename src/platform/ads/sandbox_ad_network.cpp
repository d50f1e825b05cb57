#include "platform/ads/sandbox_ad_network.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fc::platform {

namespace {

constexpr int kAlreadyShowingError = -23;
constexpr int kDisplayFailedError = -4205;
constexpr int kFallbackNoAdsError = 509;
constexpr int kFallbackShowFailedError = 520;

std::string shownId(std::string_view id) { return id.empty() ? std::string("(empty)") : std::string(id); }

std::string withArg(std::string_view name, std::string_view arg) {
  std::string s(name);
  s += '(';
  s += arg;
  s += ')';
  return s;
}

std::string loadError(int code) {
  return std::to_string(code) + (code == kNoNetworkError ? " no network" : " no fill");
}

std::string_view stateName(SandboxAdNetwork::UnitState s) {
  switch (s) {
    case SandboxAdNetwork::UnitState::Idle: return "not loaded";
    case SandboxAdNetwork::UnitState::Loading: return "loading";
    case SandboxAdNetwork::UnitState::Ready: return "ready";
  }
  return "";
}

}  // namespace

// All state is guarded by `mutex`. Handlers and log writes run with it released, so a
// handler may call back into either SDK.
struct SandboxAdNetwork::Impl {
  struct Unit {
    UnitState state = UnitState::Idle;
    int lastError = 0;
  };
  enum class Screen { None, Interstitial, Rewarded, Fallback };
  struct FullScreen {
    Screen kind = Screen::None;
    std::string unit;  // ad unit id, or placement of the fallback SDK
    std::uint64_t showId = 0;
    double countdownEnds = 0.0;
    bool countdownDone = true;
    bool closeRequested = false;
  };
  using Action = std::function<void()>;
  using Queue = std::map<std::pair<double, std::uint64_t>, Action>;

  Impl(AdProfile p, Log& l) : profile(std::move(p)), log(l), rng(profile.seed) {}

  // ---- scheduling ----
  void schedule(Queue& q, double due, Action a) { q.emplace(std::make_pair(due, ++sequence), std::move(a)); }

  // Runs every action due by `target`, each at its own due time, so a request made from
  // inside an action is timed from the event that caused it. Then the clock is at target.
  void runDue(Queue& q, std::unique_lock<std::mutex>& lock) {
    while (!q.empty() && q.begin()->first.first <= target) {
      now = std::max(now, q.begin()->first.first);
      Action a = std::move(q.extract(q.begin()).mapped());
      lock.unlock();
      a();
      lock.lock();
    }
    now = target;
  }

  void threadMain() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || finished != requested; });
      if (stopping) return;
      ++deliveries;
      runDue(sdkQueue, lock);
      finished = requested;
      done.notify_all();
    }
  }

  double draw() { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

  void say(const std::string& line) { log.info("ads: " + line); }

  // ---- primary SDK ----
  Unit& unit(std::map<std::string, Unit, std::less<>>& units, std::string_view id) {
    auto it = units.find(id);
    if (it == units.end()) it = units.emplace(std::string(id), Unit{}).first;
    return it->second;
  }

  AdInfo info(const std::string& id, const char* format) const {
    return AdInfo{id, format, "Sandbox", "", 0.001};
  }

  // Load of an interstitial (rewarded == false) or a rewarded advert.
  void load(std::string_view id, bool rewarded) {
    std::string line = withArg(rewarded ? "loadRewardedAd" : "loadInterstitial", shownId(id));
    {
      std::lock_guard lock(mutex);
      Unit& u = unit(rewarded ? rewardedUnits : interstitialUnits, id);
      const AdUnitProfile& p = profile.unit(id);
      if (u.state == UnitState::Loading) {
        line += ": already loading";
      } else if (u.state == UnitState::Ready) {
        line += ": already loaded";
        schedule(sdkQueue, now, [this, key = std::string(id), rewarded] { finishLoad(key, rewarded, true); });
      } else {
        const bool filled = !profile.offline && draw() < p.fillRate;
        u.state = UnitState::Loading;
        schedule(sdkQueue, now + p.loadLatency,
                 [this, key = std::string(id), rewarded, filled] { finishLoad(key, rewarded, filled); });
      }
    }
    say(line);
  }

  void finishLoad(const std::string& id, bool rewarded, bool filled) {
    const int code = filled ? 0 : (profile.offline ? kNoNetworkError : kNoFillError);
    {
      std::lock_guard lock(mutex);
      Unit& u = unit(rewarded ? rewardedUnits : interstitialUnits, id);
      u.state = filled ? UnitState::Ready : UnitState::Idle;
      u.lastError = code;
    }
    if (rewarded) {
      if (filled) {
        say("event " + withArg("rewardedLoaded", shownId(id)));
        events.rewardedLoaded.emit(id);
      } else {
        say("event " + withArg("rewardedLoadFailed", shownId(id) + ", " + loadError(code)));
        events.rewardedLoadFailed.emit(id, code);
      }
    } else {
      if (filled) {
        say("event " + withArg("interstitialLoaded", shownId(id)));
        events.interstitialLoaded.emit(id);
      } else {
        say("event " + withArg("interstitialLoadFailed", shownId(id) + ", " + loadError(code)));
        events.interstitialLoadFailed.emit(id, code);
      }
    }
  }

  bool isReady(std::string_view id, bool rewarded) {
    bool ready;
    {
      std::lock_guard lock(mutex);
      ready = unit(rewarded ? rewardedUnits : interstitialUnits, id).state == UnitState::Ready;
    }
    say(withArg(rewarded ? "isRewardedAdReady" : "isInterstitialReady", shownId(id)) + (ready ? " -> true" : " -> false"));
    return ready;
  }

  void show(std::string_view idView, bool rewarded) {
    const std::string id(idView);
    std::string line = withArg(rewarded ? "showRewardedAd" : "showInterstitial", shownId(id));
    {
      std::lock_guard lock(mutex);
      Unit& u = unit(rewarded ? rewardedUnits : interstitialUnits, id);
      const AdUnitProfile& p = profile.unit(id);
      if (u.state != UnitState::Ready) {
        line += ": not ready, nothing shown";
      } else if (screen.kind != Screen::None) {
        scheduleDisplayFailed(id, rewarded, kAlreadyShowingError, "another advert is showing");
      } else if (draw() < p.displayFailureRate) {
        u.state = UnitState::Idle;
        scheduleDisplayFailed(id, rewarded, kDisplayFailedError, "the advert failed to display");
      } else {
        u.state = UnitState::Idle;
        screen = FullScreen{rewarded ? Screen::Rewarded : Screen::Interstitial, id, ++showCount,
                            now + p.rewardedSeconds, !rewarded, false};
        if (rewarded) {
          schedule(sdkQueue, now, [this, id] {
            say("event " + withArg("rewardedDisplayed", shownId(id)));
            events.rewardedDisplayed.emit(id);
          });
          schedule(sdkQueue, screen.countdownEnds,
                   [this, id, showId = screen.showId, reward = Reward{p.rewardLabel, p.rewardAmount}] {
                     finishCountdown(id, showId, reward);
                   });
        } else {
          schedule(sdkQueue, now, [this, id] {
            say("event " + withArg("interstitialDisplayed", shownId(id)));
            events.interstitialDisplayed.emit(id, info(id, "INTER"));
          });
        }
      }
    }
    say(line);
  }

  // Under the lock.
  void scheduleDisplayFailed(const std::string& id, bool rewarded, int code, std::string message) {
    schedule(sdkQueue, now, [this, id, rewarded, code, message = std::move(message)] {
      say("event " + withArg(rewarded ? "rewardedDisplayFailed" : "interstitialDisplayFailed",
                             shownId(id) + ", " + std::to_string(code) + " " + message));
      if (rewarded)
        events.rewardedDisplayFailed.emit(id, code);
      else
        events.interstitialDisplayFailed.emit(id, ErrorInfo{code, message}, info(id, "INTER"));
    });
  }

  void finishCountdown(const std::string& id, std::uint64_t showId, const Reward& reward) {
    bool closeNow = false;
    {
      std::lock_guard lock(mutex);
      if (screen.showId != showId) return;
      screen.countdownDone = true;
      closeNow = screen.closeRequested;
      if (closeNow) screen = FullScreen{};
    }
    const std::string amount = std::to_string(reward.amount) + " " + reward.label;
    say("event " + withArg("rewardReceived", shownId(id) + ", " + amount));
    events.rewardReceived.emit(id, reward);
    say("event " + withArg("rewardReceivedWithInfo", shownId(id) + ", " + amount));
    events.rewardReceivedWithInfo.emit(id, reward, info(id, "REWARDED"));
    if (closeNow) deliverHidden(id, true);
  }

  void deliverHidden(const std::string& id, bool rewarded) {
    if (rewarded) {
      say("event " + withArg("rewardedHidden", shownId(id)));
      events.rewardedHidden.emit(id);
    } else {
      say("event " + withArg("interstitialHidden", shownId(id)));
      events.interstitialHidden.emit(id);
    }
  }

  // The close control of the full-screen advert was used. `deferred`: a script close that
  // waits for a running countdown. Under the lock; returns the log line, if any.
  std::string closeScreen(bool deferred) {
    const FullScreen s = screen;
    switch (s.kind) {
      case Screen::None: return {};
      case Screen::Rewarded:
        if (!s.countdownDone) {
          if (!deferred) return {};
          screen.closeRequested = true;
          return "close requested for " + shownId(s.unit) + ": closes when the countdown ends";
        }
        [[fallthrough]];
      case Screen::Interstitial:
        screen = FullScreen{};
        schedule(sdkQueue, now, [this, id = s.unit, rewarded = s.kind == Screen::Rewarded] { deliverHidden(id, rewarded); });
        return "advert closed: " + shownId(s.unit);
      case Screen::Fallback:
        screen = FullScreen{};
        return "fallback advert closed: " + shownId(s.unit);
    }
    return {};
  }

  void clicked() {
    std::string id;
    {
      std::lock_guard lock(mutex);
      if (screen.kind != Screen::Rewarded) return;
      id = screen.unit;
      schedule(sdkQueue, now, [this, id] {
        say("event " + withArg("rewardedClicked", shownId(id)));
        events.rewardedClicked.emit(id);
      });
    }
    say("advert tapped: " + shownId(id));
  }

  // ---- fallback SDK ----
  void useFacade() {
    std::function<void(std::string_view)> create;
    {
      std::lock_guard lock(mutex);
      if (facade) return;
      facade = true;
      create = createReceiver;
    }
    say("fallback facade created, receiver object " + std::string(FallbackAdSdk::kReceiverObjectName));
    if (create) create(FallbackAdSdk::kReceiverObjectName);
  }

  void fallbackShowFailed(const std::string& placement, int code, std::string description) {
    schedule(mainQueue, now, [this, placement, code, description = std::move(description)] {
      say("fallback event " + withArg("interstitialShowFailed", shownId(placement) + ", " +
                                                               std::to_string(code) + " " + description));
      showFailed.emit(ErrorRecord{code, description});
    });
  }

  AdProfile profile;
  Log& log;
  std::mt19937_64 rng;

  mutable std::mutex mutex;
  std::condition_variable wake, done;
  std::uint64_t requested = 0, finished = 0;
  std::uint64_t deliveries = 0;  // times the SDK thread woke to deliver
  bool stopping = false;
  double now = 0.0;     // the time that requests and events are timed from
  double target = 0.0;  // the time handed over by the latest advanceTo
  std::uint64_t sequence = 0;
  Queue sdkQueue, mainQueue;
  std::thread::id sdkThread;

  PrimaryAdEvents events;
  std::map<std::string, Unit, std::less<>> interstitialUnits, rewardedUnits;
  std::vector<std::string> banners;  // shown banner units, oldest first
  bool initialised = false;
  bool debuggerOpen = false;
  FullScreen screen;
  std::uint64_t showCount = 0;

  bool facade = false;
  bool fallbackInitialised = false;
  Unit fallbackUnit;
  std::function<void(std::string_view)> createReceiver;
  ShowFailedHandlers showFailed;  // main thread only

  std::thread thread;
  bool inSdkEvents = false;  // web build: primary SDK events are being delivered
};

namespace {

using Impl = SandboxAdNetwork::Impl;

class SandboxPrimary final : public PrimaryAdSdk {
 public:
  explicit SandboxPrimary(Impl& n) : n_(n) {}

  void setSdkKey(std::string_view key) override {
    n_.say("setSdkKey (" + std::to_string(key.size()) + " characters)");
  }
  void setAgeRestrictedUser(bool restricted) override {
    n_.say(withArg("setAgeRestrictedUser", restricted ? "true" : "false"));
  }
  void setDoNotSell(bool doNotSell) override { n_.say(withArg("setDoNotSell", doNotSell ? "true" : "false")); }
  void initialize(const std::optional<std::vector<std::string>>& ids) override {
    std::string arg;
    if (ids) {
      arg = "[";
      for (std::size_t i = 0; i < ids->size(); ++i) arg += (i ? ", " : "") + shownId((*ids)[i]);
      arg += "]";
    }
    {
      std::lock_guard lock(n_.mutex);
      n_.schedule(n_.sdkQueue, n_.now + n_.profile.initLatency, [this] {
        {
          std::lock_guard inner(n_.mutex);
          n_.initialised = true;
        }
        n_.say("event sdkInitialized");
        n_.events.sdkInitialized.emit(SdkConfiguration{"ZZ", true});
      });
    }
    n_.say(withArg("initialize", arg));
  }
  void loadInterstitial(std::string_view id) override { n_.load(id, false); }
  bool isInterstitialReady(std::string_view id) override { return n_.isReady(id, false); }
  void showInterstitial(std::string_view id) override { n_.show(id, false); }
  void loadRewardedAd(std::string_view id) override { n_.load(id, true); }
  bool isRewardedAdReady(std::string_view id) override { return n_.isReady(id, true); }
  void showRewardedAd(std::string_view id) override { n_.show(id, true); }
  void showBanner(std::string_view id) override {
    {
      std::lock_guard lock(n_.mutex);
      if (std::find(n_.banners.begin(), n_.banners.end(), id) == n_.banners.end()) n_.banners.emplace_back(id);
    }
    n_.say(withArg("showBanner", shownId(id)));
  }
  void hideBanner(std::string_view id) override {
    {
      std::lock_guard lock(n_.mutex);
      std::erase(n_.banners, id);
    }
    n_.say(withArg("hideBanner", shownId(id)));
  }
  void showMediationDebugger() override {
    {
      std::lock_guard lock(n_.mutex);
      n_.debuggerOpen = true;
    }
    n_.say("showMediationDebugger");
  }
  PrimaryAdEvents& events() override { return n_.events; }

 private:
  Impl& n_;
};

class SandboxFallback final : public FallbackAdSdk {
 public:
  explicit SandboxFallback(Impl& n) : n_(n) {}

  void initialize(std::string_view appKey, const std::vector<std::string>& adUnits) override {
    n_.useFacade();
    std::string units;
    for (std::size_t i = 0; i < adUnits.size(); ++i) units += (i ? ", " : "") + shownId(adUnits[i]);
    {
      std::lock_guard lock(n_.mutex);
      n_.fallbackInitialised = true;
    }
    n_.say("fallback initialize (app key of " + std::to_string(appKey.size()) + " characters, ad units [" +
           units + "])");
  }
  bool isInterstitialReady() override {
    n_.useFacade();
    bool ready;
    {
      std::lock_guard lock(n_.mutex);
      ready = n_.fallbackUnit.state == SandboxAdNetwork::UnitState::Ready;
    }
    n_.say(std::string("fallback isInterstitialReady -> ") + (ready ? "true" : "false"));
    return ready;
  }
  void loadInterstitial() override {
    n_.useFacade();
    std::string line = "fallback loadInterstitial";
    {
      std::lock_guard lock(n_.mutex);
      auto& u = n_.fallbackUnit;
      if (!n_.fallbackInitialised) {
        line += ": not initialised, ignored";
      } else if (u.state == SandboxAdNetwork::UnitState::Loading) {
        line += ": already loading";
      } else if (u.state == SandboxAdNetwork::UnitState::Ready) {
        line += ": already loaded";
      } else {
        u.state = SandboxAdNetwork::UnitState::Loading;
        const bool filled = !n_.profile.offline && n_.draw() < n_.profile.fallback.fillRate;
        n_.schedule(n_.mainQueue, n_.now + n_.profile.fallback.loadLatency, [this, filled] {
          const int code = filled ? 0 : (n_.profile.offline ? kNoNetworkError : kNoFillError);
          {
            std::lock_guard inner(n_.mutex);
            n_.fallbackUnit.state = filled ? SandboxAdNetwork::UnitState::Ready : SandboxAdNetwork::UnitState::Idle;
            n_.fallbackUnit.lastError = code;
          }
          n_.say(filled ? std::string("fallback event interstitialLoaded")
                        : "fallback event interstitialLoadFailed(" + loadError(code) + ")");
        });
      }
    }
    n_.say(line);
  }
  void showInterstitial(std::string_view placementView) override {
    n_.useFacade();
    const std::string placement(placementView);
    {
      std::lock_guard lock(n_.mutex);
      auto& u = n_.fallbackUnit;
      if (u.state != SandboxAdNetwork::UnitState::Ready) {
        n_.fallbackShowFailed(placement, kFallbackNoAdsError, "no ads to show");
      } else if (n_.screen.kind != Impl::Screen::None) {
        n_.fallbackShowFailed(placement, kFallbackShowFailedError, "another advert is showing");
      } else if (n_.draw() < n_.profile.fallback.displayFailureRate) {
        u.state = SandboxAdNetwork::UnitState::Idle;
        n_.fallbackShowFailed(placement, kFallbackShowFailedError, "the advert failed to display");
      } else {
        u.state = SandboxAdNetwork::UnitState::Idle;
        n_.screen = Impl::FullScreen{Impl::Screen::Fallback, placement, ++n_.showCount, n_.now, true, false};
      }
    }
    n_.say(withArg("fallback showInterstitial", shownId(placement)));
  }
  bool subscribeShowFailed(std::uint64_t owner, std::string_view handlerName, ShowFailedHandler handler) override {
    return n_.showFailed.add(owner, handlerName, std::move(handler));
  }
  void unsubscribeShowFailed(std::uint64_t owner) override { n_.showFailed.removeOwner(owner); }

 private:
  Impl& n_;
};

// ---- overlays ----

constexpr Color kShade{0.06f, 0.06f, 0.08f, 0.96f};
constexpr Color kPanel{0.16f, 0.17f, 0.22f, 1.0f};
constexpr Color kText{0.95f, 0.95f, 0.97f, 1.0f};
constexpr Color kDim{0.6f, 0.6f, 0.65f, 1.0f};
constexpr Color kAccent{0.98f, 0.75f, 0.2f, 1.0f};

float unitScale(Vec2 canvas) { return std::min(canvas.x, canvas.y); }

void drawClose(Painter& p, Vec2 canvas, std::string_view label, Color c) {
  const RectF r = SandboxAdNetwork::closeButtonRect(canvas);
  p.fillRect(r, kPanel);
  p.frameRect(r, c, std::max(1.0f, r.w * 0.05f));
  p.text(r, label, r.h * 0.45f, c, TextAlign::Center);
}

class BannerOverlay final : public Overlay {
 public:
  explicit BannerOverlay(Impl& n) : n_(n) {}
  bool visible() const override {
    std::lock_guard lock(n_.mutex);
    return !n_.banners.empty();
  }
  void draw(Painter& p, Vec2 canvas) override {
    std::string id;
    {
      std::lock_guard lock(n_.mutex);
      if (n_.banners.empty()) return;
      id = n_.banners.back();
    }
    const RectF r = SandboxAdNetwork::bannerRect(canvas);
    p.fillRect(r, Color{0.1f, 0.35f, 0.6f, 1.0f});
    p.frameRect(r, kAccent, std::max(1.0f, r.h * 0.04f));
    p.text(r, "Sandbox banner  |  " + shownId(id), r.h * 0.35f, kText, TextAlign::Center);
  }
  bool tap(Vec2 at, Vec2 canvas) override { return visible() && SandboxAdNetwork::bannerRect(canvas).contains(at); }

 private:
  Impl& n_;
};

class FullScreenOverlay final : public Overlay {
 public:
  explicit FullScreenOverlay(Impl& n) : n_(n) {}
  bool visible() const override {
    std::lock_guard lock(n_.mutex);
    return n_.screen.kind != Impl::Screen::None;
  }
  void draw(Painter& p, Vec2 canvas) override {
    Impl::FullScreen s;
    double now;
    std::string reward;
    {
      std::lock_guard lock(n_.mutex);
      s = n_.screen;
      now = n_.now;
      const AdUnitProfile& u = n_.profile.unit(s.unit);
      reward = std::to_string(u.rewardAmount) + " " + u.rewardLabel;
    }
    if (s.kind == Impl::Screen::None) return;
    const float k = unitScale(canvas);
    p.fillRect({0, 0, canvas.x, canvas.y}, kShade);
    const RectF creative{canvas.x * 0.1f, canvas.y * 0.25f, canvas.x * 0.8f, canvas.y * 0.4f};
    const float hue = static_cast<float>(std::hash<std::string>{}(s.unit) % 1000) / 1000.0f;
    p.fillRect(creative, Color{0.2f + 0.6f * hue, 0.3f, 0.8f - 0.6f * hue, 1.0f});
    p.frameRect(creative, kText, k * 0.006f);
    const char* kind = s.kind == Impl::Screen::Rewarded ? "Rewarded advert"
                       : s.kind == Impl::Screen::Fallback ? "Fallback advert"
                                                          : "Advert";
    p.text(creative, std::string("Sandbox ") + kind + "\n" + shownId(s.unit), k * 0.06f, kText, TextAlign::Center);
    const RectF footer{canvas.x * 0.1f, canvas.y * 0.7f, canvas.x * 0.8f, canvas.y * 0.1f};
    if (s.kind == Impl::Screen::Rewarded && !s.countdownDone) {
      const int left = std::max(1, static_cast<int>(std::ceil(s.countdownEnds - now)));
      p.text(footer, "Reward in " + std::to_string(left) + " s", k * 0.05f, kAccent, TextAlign::Center);
      drawClose(p, canvas, std::to_string(left), kDim);
    } else {
      if (s.kind == Impl::Screen::Rewarded)
        p.text(footer, "Reward granted: " + reward, k * 0.05f, kAccent, TextAlign::Center);
      drawClose(p, canvas, s.kind == Impl::Screen::Rewarded ? "Close" : "X", kText);
    }
  }
  bool tap(Vec2 at, Vec2 canvas) override {
    std::string line;
    {
      std::lock_guard lock(n_.mutex);
      if (n_.screen.kind == Impl::Screen::None) return false;
      if (SandboxAdNetwork::closeButtonRect(canvas).contains(at)) {
        line = n_.closeScreen(false);
        if (line.empty()) return true;  // countdown still running
      }
    }
    if (line.empty())
      n_.clicked();
    else
      n_.say(line);
    return true;
  }

 private:
  Impl& n_;
};

class DebuggerOverlay final : public Overlay {
 public:
  explicit DebuggerOverlay(Impl& n) : n_(n) {}
  bool visible() const override {
    std::lock_guard lock(n_.mutex);
    return n_.debuggerOpen;
  }
  void draw(Painter& p, Vec2 canvas) override {
    const std::string lines = describe();
    if (lines.empty()) return;
    const float k = unitScale(canvas);
    p.fillRect({0, 0, canvas.x, canvas.y}, kShade);
    const RectF panel{canvas.x * 0.05f, canvas.y * 0.12f, canvas.x * 0.9f, canvas.y * 0.8f};
    p.fillRect(panel, kPanel);
    p.text({panel.x, canvas.y * 0.04f, panel.w, canvas.y * 0.07f}, "Mediation debugger", k * 0.06f, kAccent,
           TextAlign::Left);
    p.text({panel.x + k * 0.03f, panel.y + k * 0.03f, panel.w - k * 0.06f, panel.h - k * 0.06f}, lines, k * 0.035f,
           kText, TextAlign::TopLeft);
    drawClose(p, canvas, "X", kText);
  }
  bool tap(Vec2 at, Vec2 canvas) override {
    {
      std::lock_guard lock(n_.mutex);
      if (!n_.debuggerOpen) return false;
      if (!SandboxAdNetwork::closeButtonRect(canvas).contains(at)) return true;
      n_.debuggerOpen = false;
    }
    n_.say("mediation debugger closed");
    return true;
  }

  // Every unit the network knows (from the profile or from a request) and its state.
  std::string describe() const {
    std::lock_guard lock(n_.mutex);
    if (!n_.debuggerOpen) return {};
    std::string out = "Profile " + n_.profile.name + (n_.profile.offline ? " (offline)" : "") + ", seed " +
                      std::to_string(n_.profile.seed) + "\nSDK " +
                      (n_.initialised ? "initialised" : "not initialised") + "\n";
    auto list = [&](const char* format, const std::map<std::string, Impl::Unit, std::less<>>& units) {
      for (const auto& [id, u] : units) {
        out += std::string(format) + " " + shownId(id) + ": " + std::string(stateName(u.state));
        if (u.state == UnitState::Idle && u.lastError != 0) out += " (last error " + loadError(u.lastError) + ")";
        out += "\n";
      }
    };
    list("INTER", n_.interstitialUnits);
    list("REWARDED", n_.rewardedUnits);
    for (const auto& [id, u] : n_.profile.units)
      if (!n_.interstitialUnits.contains(id) && !n_.rewardedUnits.contains(id))
        out += "UNIT " + shownId(id) + ": not requested\n";
    for (const auto& id : n_.banners) out += "BANNER " + shownId(id) + ": shown\n";
    out += std::string("Fallback ") + (n_.fallbackInitialised ? "initialised" : "not initialised") +
           ", interstitial " + std::string(stateName(n_.fallbackUnit.state)) + "\n";
    return out;
  }

 private:
  using UnitState = SandboxAdNetwork::UnitState;
  Impl& n_;
};

}  // namespace

struct SandboxAdNetwork::Parts {
  explicit Parts(Impl& n) : primary(n), fallback(n), banner(n), fullScreen(n), debugger(n) {}
  SandboxPrimary primary;
  SandboxFallback fallback;
  BannerOverlay banner;
  FullScreenOverlay fullScreen;
  DebuggerOverlay debugger;
};

SandboxAdNetwork::SandboxAdNetwork(AdProfile profile, Log& log)
    : impl_(std::make_unique<Impl>(std::move(profile), log)), parts_(std::make_unique<Parts>(*impl_)) {
  Impl& n = *impl_;
  n.say("network up: profile " + n.profile.name + (n.profile.offline ? " (offline)" : "") + ", seed " +
        std::to_string(n.profile.seed));
#ifndef __EMSCRIPTEN__
  std::lock_guard lock(n.mutex);
  n.thread = std::thread([&n] { n.threadMain(); });
  n.sdkThread = n.thread.get_id();
#endif
}

SandboxAdNetwork::~SandboxAdNetwork() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

PrimaryAdSdk& SandboxAdNetwork::primary() { return parts_->primary; }
FallbackAdSdk& SandboxAdNetwork::fallback() { return parts_->fallback; }
const AdProfile& SandboxAdNetwork::profile() const { return impl_->profile; }

void SandboxAdNetwork::setReceiverObjectFactory(std::function<void(std::string_view)> create) {
  std::lock_guard lock(impl_->mutex);
  impl_->createReceiver = std::move(create);
}

void SandboxAdNetwork::advanceTo(double simTime) {
  Impl& n = *impl_;
  std::unique_lock lock(n.mutex);
#ifdef __EMSCRIPTEN__
  // A page has no threads to spare: the primary SDK's due events run here first, as the
  // SDK thread would run them while this call waits; they still post to the main queue.
  if (n.inSdkEvents) return;
  if (simTime > n.target) n.target = simTime;
  n.inSdkEvents = true;
  n.runDue(n.sdkQueue, lock);
  n.inSdkEvents = false;
#else
  if (std::this_thread::get_id() == n.sdkThread) return;
  if (simTime > n.target) n.target = simTime;
  // The SDK thread sleeps until one of its events is due: a frame without one costs no
  // hand-off and no system call, and the clock moves exactly as the thread would move it.
  if (!n.sdkQueue.empty() && n.sdkQueue.begin()->first.first <= n.target) {
    const std::uint64_t ticket = ++n.requested;
    n.wake.notify_all();
    n.done.wait(lock, [&] { return n.finished >= ticket; });
  } else {
    n.now = n.target;
  }
#endif
  n.runDue(n.mainQueue, lock);
}

double SandboxAdNetwork::now() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->now;
}

std::array<Overlay*, 3> SandboxAdNetwork::overlays() {
  return {&parts_->banner, &parts_->fullScreen, &parts_->debugger};
}

bool SandboxAdNetwork::closeAd() {
  Impl& n = *impl_;
  std::string line;
  {
    std::lock_guard lock(n.mutex);
    if (n.debuggerOpen) {
      n.debuggerOpen = false;
      line = "mediation debugger closed";
    } else {
      line = n.closeScreen(true);
    }
  }
  if (line.empty()) return false;
  n.say(line);
  return true;
}

bool SandboxAdNetwork::adShowing() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->debuggerOpen || impl_->screen.kind != Impl::Screen::None;
}

SandboxAdNetwork::UnitState SandboxAdNetwork::interstitialState(std::string_view id) const {
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->interstitialUnits.find(id);
  return it == impl_->interstitialUnits.end() ? UnitState::Idle : it->second.state;
}

SandboxAdNetwork::UnitState SandboxAdNetwork::rewardedState(std::string_view id) const {
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->rewardedUnits.find(id);
  return it == impl_->rewardedUnits.end() ? UnitState::Idle : it->second.state;
}

bool SandboxAdNetwork::bannerShown(std::string_view id) const {
  std::lock_guard lock(impl_->mutex);
  return std::find(impl_->banners.begin(), impl_->banners.end(), id) != impl_->banners.end();
}

std::uint64_t SandboxAdNetwork::sdkThreadDeliveries() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->deliveries;
}

std::thread::id SandboxAdNetwork::sdkThreadId() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sdkThread;
}

RectF SandboxAdNetwork::closeButtonRect(Vec2 canvas) {
  const float side = std::max(44.0f, unitScale(canvas) * 0.1f);
  const float margin = side * 0.4f;
  return {canvas.x - side - margin, margin, side, side};
}

RectF SandboxAdNetwork::bannerRect(Vec2 canvas) {
  const float h = std::max(40.0f, canvas.y * 0.07f);
  return {0.0f, canvas.y - h, canvas.x, h};
}

}  // namespace fc::platform
