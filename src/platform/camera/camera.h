#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/texture.h"

namespace fc {
class Log;
}

namespace fc::platform {

struct CameraDevice {
  std::string name;
  bool frontFacing = false;
};

// A backend's connection to one device. Owned by the CameraTexture that uses it; every
// call comes from the main thread.
class CameraSource {
 public:
  virtual ~CameraSource() = default;
  // Begins delivery. Returns false when the device cannot be opened (the texture then
  // stays stopped). Called only while closed.
  virtual bool open(int requestedWidth, int requestedHeight) = 0;
  // Ends delivery. Called only while open. The last picture stays readable.
  virtual void close() = 0;
  // Called once per tick while open. Returns true when a new picture is in pixels().
  virtual bool capture(double time) = 0;
  // The latest picture: width() * height() * 4 bytes of RGBA8, top row first. Empty
  // (and 0 by 0) until the first picture after the first open.
  // Lifetime: pixels() is valid until the next capture() or open().
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual std::span<const std::uint8_t> pixels() const = 0;
  virtual bool verticallyMirrored() const { return false; }
  virtual int rotationAngle() const { return 0; }
};

namespace detail {
class CameraTextureSet;
}

// The live picture of one camera. Created by CameraSystem::createTexture; pictures arrive
// on CameraSystem::tick while playing. Stopped when the last reference goes.
class CameraTexture final : public Texture {
 public:
  CameraTexture(std::string device, int requestedWidth, int requestedHeight,
                std::unique_ptr<CameraSource> source, std::shared_ptr<detail::CameraTextureSet> set);
  ~CameraTexture() override;
  CameraTexture(const CameraTexture&) = delete;
  CameraTexture& operator=(const CameraTexture&) = delete;

  const std::string& deviceName() const { return device_; }
  int requestedWidth() const { return requestedWidth_; }
  int requestedHeight() const { return requestedHeight_; }

  // Starting a playing texture or stopping a stopped one changes nothing. A texture whose
  // device cannot be opened stays stopped.
  void start();
  void stop();
  bool isPlaying() const { return playing_; }

  // As delivered: 0 by 0 until the first picture has arrived.
  int width() const override { return source_->width(); }
  int height() const override { return source_->height(); }
  // Lifetime: until the next tick() or start().
  std::span<const std::uint8_t> pixels() const override { return source_->pixels(); }
  std::uint64_t version() const override { return version_; }
  // True when the delivered picture is upside down.
  bool videoVerticallyMirrored() const { return source_->verticallyMirrored(); }
  // Whole degrees: the clockwise turn that shows the picture upright.
  int videoRotationAngle() const { return source_->rotationAngle(); }

  // Lets the source deliver a picture; CameraSystem::tick calls it.
  void tick(double time);

 private:
  std::string device_;
  int requestedWidth_;
  int requestedHeight_;
  std::unique_ptr<CameraSource> source_;
  std::shared_ptr<detail::CameraTextureSet> set_;
  bool playing_ = false;
  std::uint64_t version_ = 0;
};

// The cameras of the machine. Main thread only.
class CameraSystem {
 public:
  CameraSystem();
  virtual ~CameraSystem();
  CameraSystem(const CameraSystem&) = delete;
  CameraSystem& operator=(const CameraSystem&) = delete;

  // In the platform's order; may be empty.
  virtual std::vector<CameraDevice> devices() const = 0;
  // A stopped texture for the named device, or null for a name that devices() does not
  // list. The delivered size may differ from the requested one.
  std::shared_ptr<CameraTexture> createTexture(const std::string& device, int width, int height);
  // Once per frame on the main thread: every playing texture may deliver a picture.
  void tick(double time);
  // Textures started and neither stopped nor released yet.
  int openCount() const;

 protected:
  virtual std::unique_ptr<CameraSource> makeSource(const CameraDevice& device) = 0;

 private:
  std::shared_ptr<detail::CameraTextureSet> set_;
};

// Builds the camera system a setting asks for: "v4l2" for the machine's webcams, otherwise
// a synthetic device list (see synthetic_camera.h). Returns null and fills `error` when the
// setting cannot be read. Webcam problems go to `log` when one is given.
// Lifetime: `log` must outlive the system and every texture it made.
std::unique_ptr<CameraSystem> makeCameraSystem(const std::string& setting, std::string& error,
                                               Log* log = nullptr);

}  // namespace fc::platform
