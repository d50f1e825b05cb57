/*
 * Runs the camera textures over their sources and chooses the backend that a setting asks for. A
 * system and its textures share one texture set: a texture enters it when built and leaves it when
 * destroyed, and the system's tick passes through it to each texture. The same set holds the count
 * of open cameras, which start and stop keep in step with `playing_`.
 */
#include "platform/camera/camera.h"

#include <algorithm>

#include "platform/camera/synthetic_camera.h"
#ifndef __EMSCRIPTEN__
#include "platform/camera/v4l2_camera.h"
#endif

namespace fc::platform {

namespace detail {

// The textures of one camera system. Shared with its textures, so either may go first.
class CameraTextureSet {
 public:
  void add(CameraTexture* t) { textures_.push_back(t); }
  void remove(CameraTexture* t) { std::erase(textures_, t); }
  void tick(double time) {
    // No texture may be created or destroyed while this loop runs, since either changes the vector
    // being walked.
    for (CameraTexture* t : textures_) t->tick(time);
  }
  int open = 0;

 private:
  std::vector<CameraTexture*> textures_;
};

}  // namespace detail

CameraTexture::CameraTexture(std::string device, int requestedWidth, int requestedHeight,
                             std::unique_ptr<CameraSource> source,
                             std::shared_ptr<detail::CameraTextureSet> set)
    : device_(std::move(device)),
      requestedWidth_(requestedWidth),
      requestedHeight_(requestedHeight),
      source_(std::move(source)),
      set_(std::move(set)) {
  set_->add(this);
}

CameraTexture::~CameraTexture() {
  // Closes the device and lowers the open count while the source and the set still exist. The set
  // holds a raw pointer, so it must be removed next or a later tick would reach a dead texture.
  stop();
  set_->remove(this);
}

void CameraTexture::start() {
  if (playing_) return;
  if (!source_->open(requestedWidth_, requestedHeight_)) return;
  playing_ = true;
  // Counted only after a successful open, so that the decrement in stop() always has its match.
  set_->open++;
}

void CameraTexture::stop() {
  if (!playing_) return;
  source_->close();
  playing_ = false;
  set_->open--;
}

void CameraTexture::tick(double time) {
  // The test of `playing_` comes first because capture() may be called only while the source is
  // open.
  if (playing_ && source_->capture(time)) version_++;
}

CameraSystem::CameraSystem() : set_(std::make_shared<detail::CameraTextureSet>()) {}
CameraSystem::~CameraSystem() = default;

std::shared_ptr<CameraTexture> CameraSystem::createTexture(const std::string& device, int width,
                                                           int height) {
  for (const CameraDevice& d : devices()) {
    if (d.name != device) continue;
    auto source = makeSource(d);
    if (!source) return nullptr;
    return std::make_shared<CameraTexture>(d.name, width, height, std::move(source), set_);
  }
  return nullptr;
}

void CameraSystem::tick(double time) { set_->tick(time); }

int CameraSystem::openCount() const { return set_->open; }

std::unique_ptr<CameraSystem> makeCameraSystem(const std::string& setting, std::string& error,
                                               Log* log) {
#ifdef __EMSCRIPTEN__
  (void)log;
  // Caught here because the synthetic parser would otherwise reject "v4l2" as a misspelt camera.
  if (setting == "v4l2") {
    error = "a browser has no V4L2 webcams";
    return nullptr;
  }
#else
  if (setting == "v4l2") return std::make_unique<V4l2CameraSystem>("/dev", log);
#endif
  auto parsed = parseSyntheticCameras(setting);
  if (!parsed.error.empty()) {
    error = std::move(parsed.error);
    return nullptr;
  }
  return std::make_unique<SyntheticCameraSystem>(std::move(parsed.devices));
}

}  // namespace fc::platform
