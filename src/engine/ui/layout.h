#pragma once
// Layout of the UI: resolves every object's RectTransform, parent to child, against the
// canvas (the reference resolution) and answers which button a canvas point hits.
#include "engine/core/math.h"
#include "engine/scene/rect_transform.h"

namespace fc {

class Runtime;
class Scene;
class SceneObject;

// How a laid-out object maps its own unrotated rectangle onto the canvas: scale, then
// rotation, both about the pivot. Copy it out of a RectTransform after layout.
struct Placement {
  Vec2 pivot{};
  Vec2 scale{1.0f, 1.0f};
  float cosR = 1.0f, sinR = 0.0f;  // of the world rotation (counter-clockwise as seen)

  static Placement of(const RectTransform& t);
  bool axisAligned() const { return sinR == 0.0f && cosR > 0.0f; }
  // A point of the object's rectangle (canvas units, before scale and rotation) on the canvas.
  Vec2 toCanvas(Vec2 q) const {
    const float dx = (q.x - pivot.x) * scale.x, dy = (q.y - pivot.y) * scale.y;
    // y grows down, so a turn that looks counter-clockwise is (x, y) -> (c x + s y, -s x + c y).
    return {pivot.x + cosR * dx + sinR * dy, pivot.y - sinR * dx + cosR * dy};
  }
  // The inverse of toCanvas. False when the object is collapsed (a zero scale).
  bool toLocal(Vec2 p, Vec2& q) const;
};

// The canvas for a screen of screenW x screenH pixels when the canvas follows the screen:
// the reference canvas grown in one dimension to the screen's aspect, so it always holds
// the whole reference. A screen taller than the reference (a 9:19.5 phone against 9:16)
// keeps the reference width and gets a taller canvas; a wider one (a tablet, a phone held
// sideways, most desktop windows) keeps the reference height and gets a wider canvas. A
// screen of the reference's aspect gets the reference exactly, and so does a screen with
// no pixels (width or height 0 or less).
Vec2 canvasForScreen(Vec2 reference, int screenW, int screenH);

// Lays out every object of the scene, active or not, in hierarchy order. The roots lay out
// against the canvas rectangle (0, 0, canvasSize). An AspectRatioFitter on an object sets
// its size before its position is resolved:
//   widthControlsHeight  height = width / ratio
//   heightControlsWidth  width = height * ratio
//   fitInParent          the largest size of that ratio inside the parent
//   envelopeParent       the smallest size of that ratio covering the parent
// The last two ignore the anchors and the position: the pivot sits at the parent's point of
// the same fractions (so a centred pivot centres the rectangle). They fit the rectangle as
// it is seen: an object turned by a quarter turn of its own (rotation z 90 or 270, as a
// camera picture that arrives sideways is turned upright) fits its unturned rectangle to
// the parent with the parent's width and height swapped, so that turned it lies inside
// (fitInParent) or covers (envelopeParent) the parent as seen. A ratio that is not a
// positive finite number (a camera without a picture yet) leaves the size as it is.
// Allocates nothing.
void layoutScene(Scene& scene, Vec2 canvasSize);

// Whether a canvas point lies on the object as laid out, honouring its scale and rotation.
bool containsPoint(const RectTransform& t, Vec2 canvasPoint);

// The button a tap at a canvas point presses, or nullptr. Needs a laid-out scene. The
// topmost object (last drawn) under the point that takes taps decides: an object with a
// Button, an Image whose raycastTarget is on, or a RawImage. The tap goes to the nearest
// Button on that object or its ancestors, if it is interactable; otherwise nothing is
// pressed, so a panel drawn over a button shields it. Objects inactive in their hierarchy
// take no taps. Lifetime: the object is the scene's (see Scene::find).
SceneObject* hitTest(Scene& scene, Vec2 canvasPoint);

}  // namespace fc
