#include "engine/ui/components.h"

#include "engine/scene/types.h"

namespace fc {

void Image::describe(TypeBuilder<Image>& t) {
  t.field("color", &Image::color)
      .field("sprite", &Image::sprite)
      .field("preserveAspect", &Image::preserveAspect)
      .field("cornerRadius", &Image::cornerRadius)
      .field("raycastTarget", &Image::raycastTarget);
}

void RawImage::describe(TypeBuilder<RawImage>& t) {
  t.field("color", &RawImage::color).field("texture", &RawImage::sprite).field("cornerRadius", &RawImage::cornerRadius);
}

void Text::describe(TypeBuilder<Text>& t) {
  t.field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("color", &Text::color)
      .field("alignment", &Text::alignment)
      .field("bold", &Text::bold)
      .field("wrap", &Text::wrap);
}

TextAlign Text::align() const {
  static const struct {
    const char* name;
    TextAlign a;
  } table[] = {{"topLeft", TextAlign::TopLeft},       {"top", TextAlign::Top},
               {"topRight", TextAlign::TopRight},     {"left", TextAlign::Left},
               {"center", TextAlign::Center},         {"right", TextAlign::Right},
               {"bottomLeft", TextAlign::BottomLeft}, {"bottom", TextAlign::Bottom},
               {"bottomRight", TextAlign::BottomRight}};
  for (auto& e : table)
    if (alignment == e.name) return e.a;
  return TextAlign::Center;
}

void AspectRatioFitter::describe(TypeBuilder<AspectRatioFitter>& t) {
  t.field("aspectMode", &AspectRatioFitter::aspectMode).field("aspectRatio", &AspectRatioFitter::aspectRatio);
}

void Button::describe(TypeBuilder<Button>& t) {
  t.field("onClick", &Button::onClick).field("interactable", &Button::interactable);
}

}  // namespace fc
