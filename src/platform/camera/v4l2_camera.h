#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/camera/camera.h"

namespace fc {
class Log;
}

namespace fc::platform {

// Packed YUYV 4:2:2 (Y0 U Y1 V per pixel pair, BT.601 studio range) to RGBA8 with alpha 255.
// `stride` is the byte length of one source row (at least the row's whole pairs); `dst`
// holds width * height * 4 bytes. Buffers too small for the size leave `dst` untouched.
void yuyvToRgba(std::span<const std::uint8_t> src, int width, int height, int stride,
                std::span<std::uint8_t> dst);

// The machine's webcams: every video-capture node named videoN in `deviceDir`, in the order
// of N, by the card name the driver reports. Webcams face the user, so every device counts
// as front-facing; none reports mirroring or rotation. Without any device the list is
// simply empty. Problems opening a device go to `log` when one is given.
class V4l2CameraSystem final : public CameraSystem {
 public:
  explicit V4l2CameraSystem(std::string deviceDir = "/dev", Log* log = nullptr);
  std::vector<CameraDevice> devices() const override;

 protected:
  std::unique_ptr<CameraSource> makeSource(const CameraDevice& device) override;

 private:
  struct Node {
    CameraDevice device;
    std::string path;
  };
  std::vector<Node> scan() const;

  std::string deviceDir_;
  Log* log_;
};

}  // namespace fc::platform
