/*
 * Derives the frame's height from its own width and the picture's proportions on each update, then
 * gives the objects inside the size left within the border.
 */
#include "caller/picture_frame.h"

#include <cmath>

#include "engine/core/texture.h"
#include "engine/scene/types.h"

namespace fc::caller {

void PictureFrame::describe(TypeBuilder<PictureFrame>& t) {
  t.field("picture", &PictureFrame::picture)
      .field("inner", &PictureFrame::inner)
      .field("holder", &PictureFrame::holder)
      .field("border", &PictureFrame::border);
}

void PictureFrame::update() {
  const RawImage* image = picture.get();
  const Texture* tex = image ? image->texture.get() : nullptr;
  if (!tex || tex->width() <= 0 || tex->height() <= 0) return;  // no picture yet: the frame stays
  // A quarter turn (90 or 270 degrees) shows the picture's height across.
  const long quarters = std::lround(image->object().transform().localEulerAngles.z / 90.0f);
  // 270 degrees is 3 quarters, remainder 1; -90 gives remainder -1, so the test is against 0.
  const bool across = quarters % 2 != 0;
  const float w = static_cast<float>(across ? tex->height() : tex->width());
  const float h = static_cast<float>(across ? tex->width() : tex->height());
  RectTransform& frame = object().transform();
  const float insideW = frame.sizeDelta.x - 2.0f * border;
  if (insideW <= 0.0f) return;
  // A frame 112 wide with border 6 has 100 inside; a 640x480 picture makes that 75 high and the
  // frame 87.
  const float insideH = insideW * h / w;
  frame.sizeDelta.y = insideH + 2.0f * border;
  for (SceneObject* o : {inner.get(), holder.get()})
    if (o) o->transform().sizeDelta = {insideW, insideH};
}

}  // namespace fc::caller
