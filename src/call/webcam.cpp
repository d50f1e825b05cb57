#include "call/webcam.h"

#include "engine/runtime/runtime.h"
#include "platform/camera/camera.h"
#include "platform/platform.h"

namespace fc {

void Webcam::describe(TypeBuilder<Webcam>& t) {
  t.field("background", &Webcam::background)
      .field("backgroundpopup", &Webcam::backgroundpopup)
      .field("fit", &Webcam::fit)
      .field("fitpopup", &Webcam::fitpopup)
      .field("frontFacing", &Webcam::frontFacing)
      .field("Popup", &Webcam::Popup);
  t.op("goToPopUP", &Webcam::goToPopUP);
}

Webcam::~Webcam() {
  if (cameraTexture) cameraTexture->stop();
}

void Webcam::start() {
  RawImage& main = *background;
  platform::CameraSystem* cameras = platform::of(runtime()).cameras;
  if (!cameras) return;
  for (const platform::CameraDevice& device : cameras->devices()) {
    if (device.frontFacing != frontFacing) continue;
    cameraTexture = cameras->createTexture(device.name, runtime().screenWidth(), runtime().screenHeight());
    break;
  }
  if (!cameraTexture) return;
  cameraTexture->start();
  main.texture = cameraTexture;
  cameraReady = true;
  Popup->getComponent<RawImage>()->texture = cameraTexture;
}

void Webcam::update() {
  if (!cameraReady) return;
  const int w = cameraTexture->width();
  const int h = cameraTexture->height();
  // Until the first picture arrives the size reads 0 by 0; the fitters keep their ratio.
  const bool sized = w > 0 && h > 0;
  const float ratio = sized ? static_cast<float>(w) / static_cast<float>(h) : 0.0f;
  const Vec3 scale{1.0f, cameraTexture->videoVerticallyMirrored() ? -1.0f : 1.0f, 1.0f};
  const Vec3 turn{0.0f, 0.0f, static_cast<float>(-cameraTexture->videoRotationAngle())};

  AspectRatioFitter& mainFit = *fit;
  if (sized) mainFit.setAspectRatio(ratio);
  RectTransform& mainRect = background->object().transform();
  mainRect.setLocalScale(scale);
  mainRect.setLocalEulerAngles(turn);

  AspectRatioFitter& popupFit = *fitpopup;
  if (sized) popupFit.setAspectRatio(ratio);
  RectTransform& popupRect = backgroundpopup->object().transform();
  popupRect.setLocalScale(scale);
  popupRect.setLocalEulerAngles(turn);
}

void Webcam::onDestroy() { releaseCamera(); }

void Webcam::releaseCamera() {
  if (!cameraTexture) return;
  cameraTexture->stop();
  const auto unshow = [&](RawImage* image) {
    if (image && image->texture == cameraTexture) image->texture.reset();
  };
  unshow(background.get());
  if (SceneObject* popup = Popup.get()) unshow(popup->getComponent<RawImage>().get());
  cameraTexture.reset();
}

}  // namespace fc
