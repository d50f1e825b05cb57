#include "engine/ui/stack.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/scene_object.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"

namespace fc {

namespace {

// A wide average advance of DejaVu Sans (about 0.55 em for mixed text) with room to spare.
constexpr float kAdvance = 0.6f;
constexpr float kLineHeight = 1.25f;

const Text* textOf(const SceneObject& o) {
  if (auto t = o.getComponent<Text>(); t.get()) return t.get();
  for (const SceneObject* c : o.children())
    if (auto t = c->getComponent<Text>(); t.get()) return t.get();
  return nullptr;
}

// Counts UTF-8 code points, so that accented letters count once.
std::size_t glyphs(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void VerticalStack::describe(TypeBuilder<VerticalStack>& t) {
  t.field("spacing", &VerticalStack::spacing)
      .field("from", &VerticalStack::from)
      .field("fitText", &VerticalStack::fitText)
      .field("padding", &VerticalStack::padding)
      .field("minHeight", &VerticalStack::minHeight)
      .field("maxWidth", &VerticalStack::maxWidth);
}

float estimateTextWidth(const std::string& text, float fontSize) {
  return static_cast<float>(glyphs(text)) * fontSize * kAdvance;
}

int estimateTextLines(const std::string& text, float fontSize, float width) {
  if (!(width > 0.0f) || !(fontSize > 0.0f)) return 1;
  // Words are not broken, so a line holds whole words: count them greedily.
  const float space = fontSize * kAdvance;
  int lines = 1;
  float x = 0.0f;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::size_t n = 0;
    for (std::size_t k = i; k < j; ++k)
      if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++n;
    const float w = static_cast<float>(n) * space;
    if (x > 0.0f && x + space + w > width) {
      ++lines;
      x = w;
    } else {
      x += (x > 0.0f ? space : 0.0f) + w;
    }
    // A word longer than a line spills over into more lines.
    while (x > width) {
      ++lines;
      x -= width;
    }
    i = j + 1;
  }
  return lines;
}

void arrangeStack(const VerticalStack& stack, SceneObject& o, const RectF& area) {
  // First pass: the fitted size of every shown child and their total height.
  float total = 0.0f;
  int shown = 0;
  for (SceneObject* c : o.children()) {
    if (!c->activeSelf()) continue;
    RectTransform& t = c->transform();
    const Text* text = stack.fitText ? textOf(*c) : nullptr;
    if (text) {
      // A child with equal horizontal anchors gets a width of its own (fitted below);
      // its earlier fitted width is never read back as its limit.
      const bool ownWidth = t.anchorMin.x == t.anchorMax.x;
      const float maxW = ownWidth ? (stack.maxWidth > 0.0f ? std::min(stack.maxWidth, area.w) : area.w)
                                  : area.w * (t.anchorMax.x - t.anchorMin.x) + t.sizeDelta.x;
      const float inner = std::max(1.0f, maxW - 2.0f * stack.padding);
      const int lines = estimateTextLines(text->text, text->fontSize, inner);
      const float textW = lines > 1 ? inner : std::min(inner, estimateTextWidth(text->text, text->fontSize));
      if (ownWidth) t.sizeDelta.x = textW + 2.0f * stack.padding;
      t.sizeDelta.y = std::max(stack.minHeight,
                               static_cast<float>(lines) * text->fontSize * kLineHeight + 2.0f * stack.padding);
    }
    total += t.sizeDelta.y;
    ++shown;
  }
  if (shown == 0) return;
  total += stack.spacing * static_cast<float>(shown - 1);
  const float scale = total > area.h && total > 0.0f ? area.h / total : 1.0f;
  const bool fromBottom = stack.from == "bottom";
  float y = fromBottom ? area.h - total * scale : 0.0f;
  for (SceneObject* c : o.children()) {
    if (!c->activeSelf()) continue;
    RectTransform& t = c->transform();
    t.anchorMin.y = t.anchorMax.y = 0.0f;
    t.pivot.y = 0.0f;
    t.anchoredPosition.y = y;
    t.localScale.x = t.localScale.y = scale;
    y += (t.sizeDelta.y + stack.spacing) * scale;
  }
}

}  // namespace fc
