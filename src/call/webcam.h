#pragma once
#include <memory>

#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"

namespace fc {
namespace platform {
class CameraTexture;
}

// Shows one of the phone's cameras as the user's own preview: opens the camera of the
// configured facing at start and shows it in `background` and in the popup's image, then
// every frame fits both previews to the picture's ratio, flips them when the picture comes
// upside down and turns them upright.
class Webcam : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Webcam";
  static void describe(TypeBuilder<Webcam>& t);

  ~Webcam() override;

 private:
  bool cameraReady = false;
  std::shared_ptr<platform::CameraTexture> cameraTexture;

 public:
  Ref<RawImage> background;
  Ref<RawImage> backgroundpopup;
  Ref<AspectRatioFitter> fit;
  Ref<AspectRatioFitter> fitpopup;
  bool frontFacing = false;
  Ref<SceneObject> Popup;

  // Scene controls may call it; it changes nothing.
  void goToPopUP() {}

  // Whether the camera is open and shown (for tests and tools).
  bool isCameraReady() const { return cameraReady; }
  // Lifetime: valid until the camera is released (releaseCamera, or the webcam destroyed).
  const platform::CameraTexture* texture() const { return cameraTexture.get(); }

 private:
  // Once, in the first frame the object is active: opens the camera and shows it.
  void start() override;
  // Every frame after start: fits, flips and turns both previews.
  void update() override;
  // When the scene goes: the camera is stopped and no image keeps showing it.
  void onDestroy() override;
  void releaseCamera();
};

}  // namespace fc
