#pragma once
// A frame that takes the shape of the picture it shows: the own camera's self view, upright
// for a phone's upright picture and wide for a sideways one, instead of a fixed frame with
// the picture letterboxed inside. The frame keeps its width; its height, and that of the
// objects inside it, follows the picture as it is seen (turned by its object's rotation).
#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/ui/components.h"

namespace fc {
template <class T> class TypeBuilder;
}

namespace fc::caller {

class PictureFrame : public Behaviour {
 public:
  static constexpr const char* kTypeName = "PictureFrame";
  static void describe(TypeBuilder<PictureFrame>& t);

  Ref<RawImage> picture;   // what the frame shows (its texture's size, its object's turn)
  Ref<SceneObject> inner;  // the frame's inside, `border` in from each edge
  Ref<SceneObject> holder; // the picture's parent, as large as the inside
  float border = 6.0f;

 private:
  // Every frame, after the components before it on the object (which turn the picture):
  // sizes the frame to the picture's shape once the picture has a size.
  void update() override;
};

}  // namespace fc::caller
