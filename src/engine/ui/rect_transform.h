#pragma once
#include "engine/core/math.h"
#include "engine/ui/overlay.h"

namespace fc {

// Where an object sits on the canvas, relative to its parent's rectangle. Units are canvas
// units (the reference resolution); y grows downwards. Anchors and pivot are fractions of
// the parent's and the own rectangle, (0,0) the top left.
struct RectTransform {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f, 0.0f};  // pivot offset from the anchor reference point
  Vec2 sizeDelta{100.0f, 100.0f};     // size beyond the anchors' span
  Vec3 localScale{1.0f, 1.0f, 1.0f};
  Vec3 localEulerAngles{0.0f, 0.0f, 0.0f};  // degrees; positive z turns counter-clockwise

  // Results of layout (written by the layout pass, read by drawing and hit testing).
  RectF rect{};        // unscaled, unrotated rectangle in canvas units
  Vec2 worldPivot{};   // the pivot point in canvas units
  Vec2 worldScale{1.0f, 1.0f};
  float worldRotation = 0.0f;  // degrees, counter-clockwise as seen

  void setLocalScale(Vec3 s) { localScale = s; }
  void setLocalEulerAngles(Vec3 e) { localEulerAngles = e; }
};

}  // namespace fc
