#pragma once
// What the sandbox ad network draws over the app and the taps it takes. Internal to the
// sandbox's files.
#include <string>

#include "engine/ui/overlay.h"
#include "platform/ads/sandbox_state.h"

namespace fc::platform::sandbox {

// An overlay of the network: draws and takes taps from the network's state.
class SandboxOverlay : public Overlay {
 public:
  // Lifetime: `n` must outlive the overlay (the network owns both).
  explicit SandboxOverlay(SandboxAdNetwork::Impl& n) : n_(n) {}

 protected:
  SandboxAdNetwork::Impl& n_;
};

// The banner strip along the bottom: takes only taps on itself.
class BannerOverlay final : public SandboxOverlay {
 public:
  using SandboxOverlay::SandboxOverlay;
  bool visible() const override;
  void draw(Painter& p, Vec2 canvas) override;
  bool tap(Vec2 at, Vec2 canvas) override;
};

// The full-screen advert (interstitial, rewarded or fallback): modal; its close control
// closes it, a tap elsewhere is a click on the advert.
class FullScreenOverlay final : public SandboxOverlay {
 public:
  using SandboxOverlay::SandboxOverlay;
  bool visible() const override;
  void draw(Painter& p, Vec2 canvas) override;
  bool tap(Vec2 at, Vec2 canvas) override;
};

// The mediation debugger: modal; lists the profile and every unit the network knows.
class DebuggerOverlay final : public SandboxOverlay {
 public:
  using SandboxOverlay::SandboxOverlay;
  bool visible() const override;
  void draw(Painter& p, Vec2 canvas) override;
  bool tap(Vec2 at, Vec2 canvas) override;

 private:
  // Every unit the network knows (from the profile or from a request) and its state;
  // empty when the debugger is closed.
  std::string describe() const;
};

}  // namespace fc::platform::sandbox
