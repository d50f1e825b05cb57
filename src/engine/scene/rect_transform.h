#pragma once
#include "engine/core/math.h"

namespace fc {

// Where an object sits on the canvas, relative to its parent's rectangle. Units are canvas
// units (the reference resolution, Runtime::canvasSize()); the origin is the top left and
// y grows DOWNWARDS everywhere, positions included.
//
// - anchorMin / anchorMax: fractions of the parent's rectangle, (0,0) its top left and
//   (1,1) its bottom right. Equal anchors pin a point; different ones span a box that
//   stretches with the parent.
// - pivot: a fraction of the own rectangle, (0,0) its top left; the point that sits at the
//   position and about which scale and rotation act.
// - anchoredPosition: the pivot's offset from the anchor reference point (the point of the
//   anchor box at the pivot's fractions), +x right, +y DOWN.
// - sizeDelta: the size beyond the anchor box (the whole size when the anchors are equal).
// - localScale (x, y): acts in the object's own axes, before its rotation, about the pivot;
//   a negative y shows the object upside down. z is ignored.
// - localEulerAngles.z: degrees about the pivot; positive turns counter-clockwise as the
//   user sees it. x and y are ignored (the UI is flat).
// World scale and rotation accumulate from parent to child (component-wise scale, summed
// angles). An AspectRatioFitter on the object adjusts the size first (engine/ui/layout.h).
struct RectTransform {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f, 0.0f};  // pivot offset from the anchor reference point, +y down
  Vec2 sizeDelta{100.0f, 100.0f};     // size beyond the anchors' span
  Vec3 localScale{1.0f, 1.0f, 1.0f};
  Vec3 localEulerAngles{0.0f, 0.0f, 0.0f};  // degrees; positive z turns counter-clockwise

  // Results of layout (written by the layout pass, read by drawing and hit testing).
  // `rect` is the unscaled, unrotated rectangle placed so that its pivot lies on
  // `worldPivot`; the object shows it scaled by `worldScale` and then turned by
  // `worldRotation`, both about `worldPivot`. Without scale or rotation anywhere above,
  // `rect` is exactly where the object appears on the canvas.
  RectF rect{};        // unscaled, unrotated rectangle in canvas units
  Vec2 worldPivot{};   // the pivot point in canvas units
  Vec2 worldScale{1.0f, 1.0f};
  float worldRotation = 0.0f;  // degrees, counter-clockwise as seen

  void setLocalScale(Vec3 s) { localScale = s; }
  void setLocalEulerAngles(Vec3 e) { localEulerAngles = e; }
};

}  // namespace fc
