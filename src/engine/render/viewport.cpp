/*
 * Fits a canvas into an output at one scale, centred, with equal bars where space remains.
 */
#include <algorithm>

#include "engine/render/renderer.h"

namespace fc {

Viewport Viewport::fit(Vec2 canvas, int outputW, int outputH) {
  Viewport v;
  v.canvas = canvas;
  v.outputW = outputW;
  v.outputH = outputH;
  if (canvas.x <= 0.0f || canvas.y <= 0.0f || outputW <= 0 || outputH <= 0) return v;
  // A 1600x900 canvas on 1920x1200 takes min(1.2, 1.33) = 1.2, so x is 0 and y is 60.
  v.scale = std::min(static_cast<float>(outputW) / canvas.x, static_cast<float>(outputH) / canvas.y);
  v.x = (static_cast<float>(outputW) - canvas.x * v.scale) * 0.5f;
  v.y = (static_cast<float>(outputH) - canvas.y * v.scale) * 0.5f;
  return v;
}

bool Viewport::insideCanvas(Vec2 o) const {
  const Vec2 c = toCanvas(o);
  return c.x >= 0.0f && c.y >= 0.0f && c.x < canvas.x && c.y < canvas.y;
}

}  // namespace fc
