#include "engine/ui/layout.h"

#include <cmath>
#include <string_view>

#include "engine/scene/scene.h"
#include "engine/ui/components.h"
#include "engine/ui/stack.h"

namespace fc {

namespace {

// cos and sin of an angle in degrees; exact for multiples of 90, which the camera uses.
void turn(float degrees, float& c, float& s) {
  const float m = std::fmod(degrees, 360.0f);
  if (m == 0.0f) {
    c = 1.0f, s = 0.0f;
  } else if (m == 90.0f || m == -270.0f) {
    c = 0.0f, s = 1.0f;
  } else if (m == 180.0f || m == -180.0f) {
    c = -1.0f, s = 0.0f;
  } else if (m == 270.0f || m == -90.0f) {
    c = 0.0f, s = -1.0f;
  } else {
    const double r = static_cast<double>(degrees) * (3.14159265358979323846 / 180.0);
    c = static_cast<float>(std::cos(r));
    s = static_cast<float>(std::sin(r));
  }
}

// Whether an angle in degrees is a quarter turn either way (90, 270, -90, 450, ...).
bool quarterTurn(float degrees) {
  const float m = std::fabs(std::fmod(degrees, 360.0f));
  return m == 90.0f || m == 270.0f;
}

enum class Fit { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

Fit fitOf(const AspectRatioFitter& f) {
  const std::string_view m = f.aspectMode;
  if (m == "widthControlsHeight") return Fit::WidthControlsHeight;
  if (m == "heightControlsWidth") return Fit::HeightControlsWidth;
  if (m == "fitInParent") return Fit::FitInParent;
  if (m == "envelopeParent") return Fit::EnvelopeParent;
  return Fit::None;
}

const AspectRatioFitter* fitterOf(const SceneObject& o) {
  for (const auto& c : o.components())
    if (auto* f = dynamic_cast<const AspectRatioFitter*>(c.get())) return f;
  return nullptr;
}

struct Frame {
  RectF rect;
  Placement place;
  float rotation = 0.0f;
};

void layoutNode(SceneObject& o, const Frame& parent) {
  RectTransform& t = o.transform();
  const RectF& p = parent.rect;
  const float minX = p.x + t.anchorMin.x * p.w, minY = p.y + t.anchorMin.y * p.h;
  const float maxX = p.x + t.anchorMax.x * p.w, maxY = p.y + t.anchorMax.y * p.h;
  float w = (maxX - minX) + t.sizeDelta.x;
  float h = (maxY - minY) + t.sizeDelta.y;
  Vec2 local{minX + (maxX - minX) * t.pivot.x + t.anchoredPosition.x,
             minY + (maxY - minY) * t.pivot.y + t.anchoredPosition.y};

  if (const AspectRatioFitter* f = fitterOf(o)) {
    const float r = f->aspectRatio;
    const Fit mode = fitOf(*f);
    if (mode != Fit::None && std::isfinite(r) && r > 0.0f) {
      switch (mode) {
        case Fit::WidthControlsHeight: h = w / r; break;
        case Fit::HeightControlsWidth: w = h * r; break;
        case Fit::FitInParent:
        case Fit::EnvelopeParent: {
          // Turned a quarter, the rectangle shows its width upright: fit it to the parent
          // with the parent's sides swapped, so that turned it fits (covers) as seen.
          const bool quarter = quarterTurn(t.localEulerAngles.z);
          const float pw = quarter ? p.h : p.w, ph = quarter ? p.w : p.h;
          const bool parentWider = pw > ph * r;
          const bool byHeight = (mode == Fit::FitInParent) == parentWider;
          if (byHeight) {
            h = ph;
            w = h * r;
          } else {
            w = pw;
            h = w / r;
          }
          local = {p.x + p.w * t.pivot.x, p.y + p.h * t.pivot.y};
          break;
        }
        case Fit::None: break;
      }
    }
  }

  const Vec2 wp = parent.place.toCanvas(local);
  t.worldPivot = wp;
  t.rect = {wp.x - t.pivot.x * w, wp.y - t.pivot.y * h, w, h};
  t.worldScale = {parent.place.scale.x * t.localScale.x, parent.place.scale.y * t.localScale.y};
  t.worldRotation = parent.rotation + t.localEulerAngles.z;

  const Frame own{t.rect, Placement::of(t), t.worldRotation};
  if (auto stack = o.getComponent<VerticalStack>(); stack.get()) arrangeStack(*stack, o, t.rect);
  for (SceneObject* c : o.children()) layoutNode(*c, own);
}


bool takesTaps(const SceneObject& o) {
  for (const auto& c : o.components()) {
    const Component* k = c.get();
    if (dynamic_cast<const Button*>(k) || dynamic_cast<const RawImage*>(k)) return true;
    if (auto* img = dynamic_cast<const Image*>(k); img && img->raycastTarget) return true;
  }
  return false;
}

const Button* buttonOf(const SceneObject& o) {
  for (const auto& c : o.components())
    if (auto* b = dynamic_cast<const Button*>(c.get())) return b;
  return nullptr;
}

// `nearest` is the object of the nearest Button at or above o's parent.
void hitNode(SceneObject& o, SceneObject* nearest, Vec2 p, SceneObject*& hit) {
  if (!o.activeSelf()) return;  // and so is every descendant
  const Button* own = buttonOf(o);
  if (own) nearest = &o;
  if (takesTaps(o) && containsPoint(o.transform(), p)) {
    const Button* b = nearest ? buttonOf(*nearest) : nullptr;
    hit = b && b->interactable ? nearest : nullptr;
  }
  for (SceneObject* c : o.children()) hitNode(*c, nearest, p, hit);
}

}  // namespace

Placement Placement::of(const RectTransform& t) {
  Placement pl;
  pl.pivot = t.worldPivot;
  pl.scale = t.worldScale;
  turn(t.worldRotation, pl.cosR, pl.sinR);
  return pl;
}

bool Placement::toLocal(Vec2 p, Vec2& q) const {
  if (scale.x == 0.0f || scale.y == 0.0f) return false;
  const float dx = p.x - pivot.x, dy = p.y - pivot.y;
  // The inverse turn, then the inverse scale.
  const float rx = cosR * dx - sinR * dy, ry = sinR * dx + cosR * dy;
  q = {pivot.x + rx / scale.x, pivot.y + ry / scale.y};
  return true;
}

Vec2 canvasForScreen(Vec2 reference, int screenW, int screenH) {
  if (screenW <= 0 || screenH <= 0 || !(reference.x > 0.0f) || !(reference.y > 0.0f)) return reference;
  const double w = screenW, h = screenH, rx = reference.x, ry = reference.y;
  // Compared crosswise, so a screen of exactly the reference's aspect changes nothing.
  if (w * ry == h * rx) return reference;
  if (h * rx > w * ry) return {reference.x, static_cast<float>(rx * h / w)};
  return {static_cast<float>(ry * w / h), reference.y};
}

void layoutScene(Scene& scene, Vec2 canvasSize) {
  const Frame canvas{{0.0f, 0.0f, canvasSize.x, canvasSize.y}, Placement{}, 0.0f};
  for (SceneObject* root : scene.roots()) layoutNode(*root, canvas);
}

bool containsPoint(const RectTransform& t, Vec2 canvasPoint) {
  const Placement pl = Placement::of(t);
  Vec2 q;
  return pl.toLocal(canvasPoint, q) && t.rect.contains(q);
}

SceneObject* hitTest(Scene& scene, Vec2 canvasPoint) {
  SceneObject* hit = nullptr;  // what the topmost target so far presses (may be nothing)
  for (SceneObject* root : scene.roots()) hitNode(*root, nullptr, canvasPoint, hit);
  return hit;
}

}  // namespace fc
