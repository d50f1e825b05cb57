#pragma once
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/texture.h"

namespace fc {

enum class TextAlign { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// Drawing primitives in canvas units, for things drawn over the scene (service overlays).
// Valid only during the Overlay::draw call that receives it.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void fillRect(const RectF& r, Color c) = 0;
  virtual void frameRect(const RectF& r, Color c, float thickness) = 0;
  // Text wrapped inside r at the given size (canvas units), aligned within r.
  virtual void text(const RectF& r, std::string_view text, float size, Color c, TextAlign align) = 0;
  virtual void texture(const RectF& r, const Texture& tex, Color tint) = 0;
};

// Something a service shows over the scene: a permission dialog, a share sheet, an advert,
// a banner. Overlays are drawn after the scene in the order they were added, and get taps
// before the scene, the last added first. Main thread only.
class Overlay {
 public:
  virtual ~Overlay() = default;
  virtual bool visible() const = 0;
  // Draw over a canvas of the given size (canvas units).
  virtual void draw(Painter& painter, Vec2 canvasSize) = 0;
  // A tap at p (canvas units). Return true to consume it; a visible modal overlay should
  // consume every tap so the scene behind it gets none.
  virtual bool tap(Vec2 p, Vec2 canvasSize) = 0;
  // The back key (Esc in a window): closes the overlay as its own dismiss control would.
  // True when it did; overlays without one keep the default.
  virtual bool back() { return false; }
};

}  // namespace fc
