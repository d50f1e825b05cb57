#pragma once
// What every part of the renderer draws into: the SDL renderer, the software surface when
// known, and the frame being drawn (its count, viewport and counts). Main thread only.
#include <cmath>
#include <cstdint>

#include <SDL.h>

#include "engine/render/renderer.h"

namespace fc::render {

// Cached glyphs and pictures not drawn for this many frames are released.
inline constexpr std::uint64_t kKeepFrames = 120;

inline std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); }
inline SDL_Color sdlColor(Color c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }

struct DrawTarget {
  // Lifetime: `target` and `surface` are borrowed: they must outlive the draw target.
  DrawTarget(SDL_Renderer* target, SDL_Surface* surface);

  // Starts a frame on `v`: counts it and clears the counts of the last one.
  void beginFrame(const Viewport& v);
  // Limits drawing to the canvas area of the viewport (switching targets resets it).
  void clip() const;

  SDL_Renderer* r;
  SDL_Surface* direct = nullptr;  // the software target's pixels (ARGB8888), when known
  bool software = false;
  std::uint64_t frame = 0;
  Viewport vp;
  RenderStats stats;
};

}  // namespace fc::render
