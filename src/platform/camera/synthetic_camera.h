#pragma once
#include <memory>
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
  int fps = 30;  // pictures a second
  // What the camera films: a softly lit room with a person who sways a little, or
  // colour bars with a square that moves one step per picture.
  enum class Pattern { Room, Bars };
  Pattern pattern = Pattern::Room;
};

// A phone's usual pair.
inline constexpr std::string_view kDefaultCameraSetting =
    "back:1920x1080:rot=90,front:1280x720:rot=270:mirror";

struct SyntheticCameraList {
  std::vector<SyntheticCameraSettings> devices;
  std::string error;  // empty when the setting was read
};

// Reads a device list: devices separated by ',', each "back" or "front" followed by
// ':'-separated options: WxH, rot=N, mirror, name=TEXT, change=N:WxH, fps=N (1 to 240),
// pattern=room|bars. "none" lists no device. Names default to "Back Camera" /
// "Front Camera", numbered from the second on.
SyntheticCameraList parseSyntheticCameras(std::string_view setting);

namespace detail {
class PictureCache;
}

// Cameras from a device list. While playing, each delivers its first picture on the first
// tick after start, then one picture per 1/fps seconds of the ticks' time (at most one per
// tick); the picture depends only on how many pictures it has delivered since it was
// started. The room is drawn upright as the device's rotation and mirroring show it.
// A picture costs only the part that moves. The first picture of a size draws the whole
// room; a texture created after another of the same size was released (a scene restarted)
// takes over that drawing instead of drawing it again.
class SyntheticCameraSystem final : public CameraSystem {
 public:
  explicit SyntheticCameraSystem(std::vector<SyntheticCameraSettings> cameras);
  ~SyntheticCameraSystem() override;
  std::vector<CameraDevice> devices() const override;

 protected:
  std::unique_ptr<CameraSource> makeSource(const CameraDevice& device) override;

 private:
  std::vector<SyntheticCameraSettings> cameras_;
  std::shared_ptr<detail::PictureCache> cache_;
};

}  // namespace fc::platform
