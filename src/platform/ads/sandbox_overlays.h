#pragma once
// What the sandbox ad network draws over the app and the taps it takes. Internal to the
// sandbox's files.
#include <string>

#include "engine/ui/overlay.h"
#include "platform/ads/sandbox_state.h"

namespace fc::platform::sandbox {

// The banner strip along the bottom: takes only taps on itself.
class BannerOverlay final : public Overlay {
 public:
  explicit BannerOverlay(SandboxAdNetwork::Impl& n) : n_(n) {}
  bool visible() const override;
  void draw(Painter& p, Vec2 canvas) override;
  bool tap(Vec2 at, Vec2 canvas) override;

 private:
  SandboxAdNetwork::Impl& n_;
};

// The full-screen advert (interstitial, rewarded or fallback): modal; its close control
// closes it, a tap elsewhere is a click on the advert.
class FullScreenOverlay final : public Overlay {
 public:
  explicit FullScreenOverlay(SandboxAdNetwork::Impl& n) : n_(n) {}
  bool visible() const override;
  void draw(Painter& p, Vec2 canvas) override;
  bool tap(Vec2 at, Vec2 canvas) override;

 private:
  SandboxAdNetwork::Impl& n_;
};

// The mediation debugger: modal; lists the profile and every unit the network knows.
class DebuggerOverlay final : public Overlay {
 public:
  explicit DebuggerOverlay(SandboxAdNetwork::Impl& n) : n_(n) {}
  bool visible() const override;
  void draw(Painter& p, Vec2 canvas) override;
  bool tap(Vec2 at, Vec2 canvas) override;

 private:
  // Every unit the network knows (from the profile or from a request) and its state;
  // empty when the debugger is closed.
  std::string describe() const;
  SandboxAdNetwork::Impl& n_;
};

}  // namespace fc::platform::sandbox
