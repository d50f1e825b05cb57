#include "platform/ads/sandbox_overlays.h"

#include <algorithm>
#include <cmath>

namespace fc::platform {

namespace {

constexpr Color kShade{0.06f, 0.06f, 0.08f, 0.96f};
constexpr Color kPanel{0.16f, 0.17f, 0.22f, 1.0f};
constexpr Color kText{0.95f, 0.95f, 0.97f, 1.0f};
constexpr Color kDim{0.6f, 0.6f, 0.65f, 1.0f};
constexpr Color kAccent{0.98f, 0.75f, 0.2f, 1.0f};

using Impl = SandboxAdNetwork::Impl;
using UnitState = SandboxAdNetwork::UnitState;

float unitScale(Vec2 canvas) { return std::min(canvas.x, canvas.y); }

void drawClose(Painter& p, Vec2 canvas, std::string_view label, Color c) {
  const RectF r = SandboxAdNetwork::closeButtonRect(canvas);
  p.fillRect(r, kPanel);
  p.frameRect(r, c, std::max(1.0f, r.w * 0.05f));
  p.text(r, label, r.h * 0.45f, c, TextAlign::Center);
}

std::string_view stateName(UnitState s) {
  switch (s) {
    case UnitState::Idle: return "not loaded";
    case UnitState::Loading: return "loading";
    case UnitState::Ready: return "ready";
  }
  return "";
}

// The advert's picture, its kind and its unit.
void drawCreative(Painter& p, Vec2 canvas, const Impl::FullScreen& s) {
  const float k = unitScale(canvas);
  const RectF creative{canvas.x * 0.1f, canvas.y * 0.25f, canvas.x * 0.8f, canvas.y * 0.4f};
  const float hue = static_cast<float>(std::hash<std::string>{}(s.unit) % 1000) / 1000.0f;
  p.fillRect(creative, Color{0.2f + 0.6f * hue, 0.3f, 0.8f - 0.6f * hue, 1.0f});
  p.frameRect(creative, kText, k * 0.006f);
  const char* kind = s.kind == Impl::Screen::Rewarded ? "Rewarded advert"
                     : s.kind == Impl::Screen::Fallback ? "Fallback advert"
                                                        : "Advert";
  p.text(creative, std::string("Sandbox ") + kind + "\n" + sandbox::shownId(s.unit), k * 0.06f, kText,
         TextAlign::Center);
}

}  // namespace

RectF SandboxAdNetwork::closeButtonRect(Vec2 canvas) {
  const float side = std::max(44.0f, unitScale(canvas) * 0.1f);
  const float margin = side * 0.4f;
  return {canvas.x - side - margin, margin, side, side};
}

RectF SandboxAdNetwork::bannerRect(Vec2 canvas) {
  const float h = std::max(40.0f, canvas.y * 0.07f);
  return {0.0f, canvas.y - h, canvas.x, h};
}

namespace sandbox {

// ---- banner ----

bool BannerOverlay::visible() const {
  std::lock_guard lock(n_.mutex);
  return !n_.banners.empty();
}

void BannerOverlay::draw(Painter& p, Vec2 canvas) {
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

bool BannerOverlay::tap(Vec2 at, Vec2 canvas) { return visible() && SandboxAdNetwork::bannerRect(canvas).contains(at); }

// ---- full-screen advert ----

bool FullScreenOverlay::visible() const {
  std::lock_guard lock(n_.mutex);
  return n_.screen.kind != Impl::Screen::None;
}

void FullScreenOverlay::draw(Painter& p, Vec2 canvas) {
  Impl::FullScreen s;
  double now;
  std::string reward;
  {
    std::lock_guard lock(n_.mutex);
    s = n_.screen;
    now = n_.clock.now();
    const AdUnitProfile& u = n_.profile.unit(s.unit);
    reward = std::to_string(u.rewardAmount) + " " + u.rewardLabel;
  }
  if (s.kind == Impl::Screen::None) return;
  const float k = unitScale(canvas);
  p.fillRect({0, 0, canvas.x, canvas.y}, kShade);
  drawCreative(p, canvas, s);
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

bool FullScreenOverlay::tap(Vec2 at, Vec2 canvas) {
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

// ---- mediation debugger ----

bool DebuggerOverlay::visible() const {
  std::lock_guard lock(n_.mutex);
  return n_.debuggerOpen;
}

void DebuggerOverlay::draw(Painter& p, Vec2 canvas) {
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

bool DebuggerOverlay::tap(Vec2 at, Vec2 canvas) {
  {
    std::lock_guard lock(n_.mutex);
    if (!n_.debuggerOpen) return false;
    if (!SandboxAdNetwork::closeButtonRect(canvas).contains(at)) return true;
    n_.debuggerOpen = false;
  }
  n_.say("mediation debugger closed");
  return true;
}

std::string DebuggerOverlay::describe() const {
  std::lock_guard lock(n_.mutex);
  if (!n_.debuggerOpen) return {};
  std::string out = "Profile " + n_.profile.name + (n_.profile.offline ? " (offline)" : "") + ", seed " +
                    std::to_string(n_.profile.seed) + "\nSDK " + (n_.initialised ? "initialised" : "not initialised") +
                    "\n";
  auto list = [&](const char* format, const Impl::Units& units) {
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
  out += std::string("Fallback ") + (n_.fallbackInitialised ? "initialised" : "not initialised") + ", interstitial " +
         std::string(stateName(n_.fallbackUnit.state)) + "\n";
  return out;
}

}  // namespace sandbox

}  // namespace fc::platform
