#pragma once
// A vertical stack: places the children of its object one under the other, in hierarchy
// order, instead of at fixed positions. Children switched off take no room.
#include <string>

#include "engine/scene/component.h"

namespace fc {

template <class T> class TypeBuilder;
class SceneObject;
struct RectF;

class VerticalStack : public Component {
 public:
  static constexpr const char* kTypeName = "VerticalStack";
  static void describe(TypeBuilder<VerticalStack>& t);

  float spacing = 16.0f;          // canvas units between two children
  std::string from = "top";       // "top": the first child at the top; "bottom": the last child at the bottom
  // Sizes each child that holds a Text (on itself or its first child) to that text: its
  // height to the wrapped lines and, for a child with equal horizontal anchors, its width
  // to the text up to `maxWidth` (0: the stack's width), wrapping beyond.
  bool fitText = true;
  float maxWidth = 0.0f;
  float padding = 20.0f;          // around a fitted text, each side
  float minHeight = 60.0f;        // of a fitted child
};

// Rough width of a text in canvas units at `fontSize`, for layout without the font: a
// generous average advance, so that a text the renderer wraps never needs more lines than
// the estimate gives room for.
float estimateTextWidth(const std::string& text, float fontSize);
// Lines a text takes when wrapped at `width`.
int estimateTextLines(const std::string& text, float fontSize, float width);

// Arranges the children of `o` (which carries `stack`) inside `area`, the object's laid-out
// rectangle: their vertical anchors, pivot and position, fitted sizes, and a uniform
// scale when together they are taller than the area. Called by the layout pass before the
// children are laid out. Allocates nothing.
void arrangeStack(const VerticalStack& stack, SceneObject& o, const RectF& area);

}  // namespace fc
