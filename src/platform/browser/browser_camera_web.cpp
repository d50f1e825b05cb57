// The browser side of the cameras: calls into the page's script (web/app.js, `fcWeb`).
#include <emscripten.h>

#include <cstdlib>
#include <vector>

#include "platform/browser/browser_camera.h"

// clang-format off
EM_JS(char*, fc_camera_list, (), {
  const s = globalThis.fcWeb ? fcWeb.cameraList() : "[]";
  const n = lengthBytesUTF8(s) + 1;
  const p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});
EM_JS(int, fc_camera_open, (const char* id, int front, int w, int h), {
  return globalThis.fcWeb ? fcWeb.cameraOpen(UTF8ToString(id), !!front, w, h) : 0;
});
EM_JS(int, fc_camera_poll, (int handle), { return fcWeb.cameraPoll(handle); });
EM_JS(int, fc_camera_width, (int handle), { return fcWeb.cameraSize(handle)[0]; });
EM_JS(int, fc_camera_height, (int handle), { return fcWeb.cameraSize(handle)[1]; });
EM_JS(void, fc_camera_read, (int handle, unsigned char* out, int bytes), {
  HEAPU8.set(fcWeb.cameraPixels(handle).subarray(0, bytes), out);
});
EM_JS(void, fc_camera_close, (int handle), { fcWeb.cameraClose(handle); });
// clang-format on

namespace fc::platform {

namespace {

std::vector<BrowserCameraEntry> pageList() {
  char* json = fc_camera_list();
  std::vector<BrowserCameraEntry> out = parseBrowserCameraList(json);
  std::free(json);
  return out;
}

// One <video> of the page. An upright (portrait) picture is handed on as a phone's camera
// delivers it: in the sensor's landscape orientation, with the clockwise turn of 90 degrees
// that shows it upright (the app's camera preview is laid out for that). The browser asks for the camera permission on the first open,
// with its own prompt; until it is given (or when it is refused) no picture arrives and the
// texture keeps what it had.
class BrowserCameraSource final : public CameraSource {
 public:
  explicit BrowserCameraSource(BrowserCameraEntry entry) : entry_(std::move(entry)) {}
  ~BrowserCameraSource() override {
    if (handle_) fc_camera_close(handle_);
  }

  bool open(int requestedWidth, int requestedHeight) override {
    handle_ = fc_camera_open(entry_.deviceId.c_str(), entry_.device.frontFacing ? 1 : 0, requestedWidth,
                             requestedHeight);
    return handle_ != 0;
  }
  void close() override {
    fc_camera_close(handle_);
    handle_ = 0;
  }
  bool capture(double) override {
    if (!handle_ || !fc_camera_poll(handle_)) return false;
    const int w = fc_camera_width(handle_), h = fc_camera_height(handle_);
    if (w <= 0 || h <= 0) return false;
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    if (h > w) {
      upright_.resize(bytes);
      fc_camera_read(handle_, upright_.data(), static_cast<int>(bytes));
      pixels_.resize(bytes);
      turnQuarterCounterClockwise(upright_.data(), w, h, pixels_.data());
      w_ = h;
      h_ = w;
      rotation_ = 90;
    } else {
      pixels_.resize(bytes);
      fc_camera_read(handle_, pixels_.data(), static_cast<int>(bytes));
      w_ = w;
      h_ = h;
      rotation_ = 0;
    }
    return true;
  }
  int width() const override { return w_; }
  int height() const override { return h_; }
  std::span<const std::uint8_t> pixels() const override { return pixels_; }
  int rotationAngle() const override { return rotation_; }

 private:
  BrowserCameraEntry entry_;
  int handle_ = 0;
  int w_ = 0, h_ = 0;
  int rotation_ = 0;
  std::vector<std::uint8_t> upright_, pixels_;
};

}  // namespace

std::vector<CameraDevice> BrowserCameraSystem::devices() const {
  std::vector<CameraDevice> out;
  for (auto& e : pageList()) out.push_back(e.device);
  return out;
}

std::unique_ptr<CameraSource> BrowserCameraSystem::makeSource(const CameraDevice& device) {
  for (auto& e : pageList())
    if (e.device.name == device.name) return std::make_unique<BrowserCameraSource>(std::move(e));
  return nullptr;
}

}  // namespace fc::platform
