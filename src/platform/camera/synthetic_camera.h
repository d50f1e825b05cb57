#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/camera/camera.h"

namespace fc::platform {

// One made-up camera. It delivers its own size whatever size is requested, as real
// cameras often do.
struct SyntheticCameraSettings {
  CameraDevice device;
  int width = 1280;
  int height = 720;
  int rotation = 0;  // 0, 90, 180 or 270
  bool mirrored = false;
  // After this many pictures the size becomes changedWidth x changedHeight; 0: never.
  int changeAfterFrames = 0;
  int changedWidth = 0;
  int changedHeight = 0;
};

// A phone's usual pair.
inline constexpr std::string_view kDefaultCameraSetting =
    "back:1920x1080:rot=90,front:1280x720:rot=270:mirror";

struct SyntheticCameraList {
  std::vector<SyntheticCameraSettings> devices;
  std::string error;  // empty when the setting was read
};

// Reads a device list: devices separated by ',', each "back" or "front" followed by
// ':'-separated options: WxH, rot=N, mirror, name=TEXT, change=N:WxH. "none" lists no
// device. Names default to "Back Camera" / "Front Camera", numbered from the second on.
SyntheticCameraList parseSyntheticCameras(std::string_view setting);

// Cameras from a device list. Each delivers a moving test picture, one per tick while
// playing, starting on the first tick after start; the picture depends only on how many
// pictures it has delivered since it was started.
class SyntheticCameraSystem final : public CameraSystem {
 public:
  explicit SyntheticCameraSystem(std::vector<SyntheticCameraSettings> cameras);
  std::vector<CameraDevice> devices() const override;

 protected:
  std::unique_ptr<CameraSource> makeSource(const CameraDevice& device) override;

 private:
  std::vector<SyntheticCameraSettings> cameras_;
};

}  // namespace fc::platform
