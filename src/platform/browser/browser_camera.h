#pragma once
// Cameras of the browser (getUserMedia). The page's script (web/app.js) keeps the list of
// video inputs the browser reports and one <video> per open camera; this side copies each
// new picture into the camera texture, at the camera's own frame rate.
#include <memory>
#include <string>
#include <vector>

#include "platform/camera/camera.h"

namespace fc::platform {

// One entry of the page's camera list: the name shown to the app, whether the browser
// says the camera faces the user, and how the page opens it again.
struct BrowserCameraEntry {
  CameraDevice device;
  std::string deviceId;  // empty before the camera permission: then opened by facing
};

// The page's list as JSON: [{"label": .., "id": .., "facing": ["user"|"environment"..]}, ...]
// in the browser's order -> entries. Facing is what the browser reports ("user" is front,
// "environment" back); without it the label decides ("front", "back", "rear"), and a
// camera that says neither counts as front-facing (a laptop's or a monitor's webcam).
// Names are the label, or "Camera N" (from 1) where the label is empty (before the
// permission), made unique. Anything that is not such a list gives no entries.
std::vector<BrowserCameraEntry> parseBrowserCameraList(const std::string& json);

// Turns a w x h RGBA picture a quarter counter-clockwise into `out` (h x w): its top row
// becomes the left column, read bottom to top. Turned back clockwise by 90 degrees it is the
// picture again.
void turnQuarterCounterClockwise(const std::uint8_t* in, int w, int h, std::uint8_t* out);

class BrowserCameraSystem final : public CameraSystem {
 public:
  // In the browser's order, as the page last saw it (empty where there is no camera or
  // the permission was refused).
  std::vector<CameraDevice> devices() const override;

 protected:
  std::unique_ptr<CameraSource> makeSource(const CameraDevice& device) override;
};

}  // namespace fc::platform
