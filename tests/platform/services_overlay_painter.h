#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/overlay.h"

namespace fc::platform::testing_support {

// Keeps every text an overlay draws, with its rectangle, so a test can tap a control by
// its label.
class TextRecorder final : public Painter {
 public:
  struct Drawn {
    RectF rect;
    std::string text;
  };
  void fillRect(const RectF&, Color) override { fills++; }
  void frameRect(const RectF&, Color, float) override {}
  void text(const RectF& r, std::string_view t, float, Color, TextAlign) override {
    texts.push_back({r, std::string(t)});
  }
  void texture(const RectF&, const Texture&, Color) override {}

  std::optional<Vec2> centreOf(std::string_view label) const {
    for (const auto& d : texts)
      if (d.text == label) return Vec2{d.rect.x + d.rect.w / 2, d.rect.y + d.rect.h / 2};
    return std::nullopt;
  }
  bool drew(std::string_view needle) const {
    for (const auto& d : texts)
      if (d.text.find(needle) != std::string::npos) return true;
    return false;
  }

  std::vector<Drawn> texts;
  int fills = 0;
};

inline constexpr Vec2 kCanvas{720.0f, 1280.0f};

}  // namespace fc::platform::testing_support
