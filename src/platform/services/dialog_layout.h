#pragma once
#include <algorithm>

#include "engine/ui/overlay.h"

namespace fc::platform::detail {

// A centred box with a message and two buttons side by side, shared by the service
// dialogs. Sizes follow the canvas so the dialog reads at any window size.
struct DialogLayout {
  RectF box, message, left, right;
  float textSize;

  static DialogLayout centred(Vec2 canvas, float heightShare) {
    DialogLayout l;
    const float w = std::min(canvas.x * 0.86f, canvas.y * 0.9f);
    const float h = canvas.y * heightShare;
    l.box = {(canvas.x - w) / 2, (canvas.y - h) / 2, w, h};
    const float pad = w * 0.06f;
    const float buttonH = h * 0.22f;
    l.textSize = std::max(12.0f, w * 0.055f);
    l.message = {l.box.x + pad, l.box.y + pad, w - 2 * pad, h - 3 * pad - buttonH};
    const float buttonW = (w - 3 * pad) / 2;
    const float buttonY = l.box.y + h - pad - buttonH;
    l.left = {l.box.x + pad, buttonY, buttonW, buttonH};
    l.right = {l.box.x + 2 * pad + buttonW, buttonY, buttonW, buttonH};
    return l;
  }
};

inline constexpr Color kShade{0.0f, 0.0f, 0.0f, 0.55f};
inline constexpr Color kPanel{0.96f, 0.96f, 0.97f, 1.0f};
inline constexpr Color kInk{0.1f, 0.1f, 0.12f, 1.0f};
inline constexpr Color kButton{0.16f, 0.45f, 0.9f, 1.0f};

inline void drawButton(Painter& painter, const RectF& r, const char* label, float size) {
  painter.fillRect(r, kButton);
  painter.text(r, label, size, Color::white(), TextAlign::Center);
}

}  // namespace fc::platform::detail
