#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/camera/camera.h"

namespace fc {
class Log;
}

namespace fc::platform {

class V4l2Io;

// Packed YUYV 4:2:2 (Y0 U Y1 V per pixel pair, BT.601 studio range) to RGBA8 with alpha 255.
// `stride` is the byte length of one source row (at least the row's whole pairs); `dst`
// holds width * height * 4 bytes. Buffers too small for the size leave `dst` untouched.
void yuyvToRgba(std::span<const std::uint8_t> src, int width, int height, int stride,
                std::span<std::uint8_t> dst);

// Whether a webcam faces the user, from what the device says: its camera orientation
// control where the driver has one (front or external: yes; back: no); otherwise a card
// name or bus that has the word "rear" or "back" says no, and everything else, the
// built-in laptop camera among them, says yes.
bool v4l2FrontFacing(const std::string& card, const std::string& bus, std::optional<int> orientation);

// The machine's webcams: every video-capture node named videoN in `deviceDir`, in the order
// of N, by the card name the driver reports, facing as v4l2FrontFacing says and turned as
// the sensor rotation control says (0 without one). The folder is scanned once, on the
// first devices() call; each node is opened once for it and the descriptor of the camera
// that is then started is the one it captures with. Pictures come in YUYV, MJPEG or any
// other format libv4lconvert turns into RGB. A camera that cannot be started logs one
// warning to `log` (when given) and stays off. `io` (tests: a fake device layer) defaults
// to the real system calls.
// Lifetime: `io` and `log` must outlive the system and its textures.
class V4l2CameraSystem final : public CameraSystem {
 public:
  explicit V4l2CameraSystem(std::string deviceDir = "/dev", Log* log = nullptr, V4l2Io* io = nullptr);
  ~V4l2CameraSystem() override;
  std::vector<CameraDevice> devices() const override;
  // Why devices() is empty (empty when it is not): no video node at all, or what went
  // wrong opening them.
  std::string whyNone() const;
  // True when the folder has video nodes, whether or not they can be used.
  bool hasVideoNodes() const;

 protected:
  std::unique_ptr<CameraSource> makeSource(const CameraDevice& device) override;

 private:
  struct Node {
    CameraDevice device;
    std::string path;
    int fd = -1;  // from the scan, until a source takes it or another one is made
    int rotation = 0;
  };
  void scan() const;
  void releaseListing() const;

  std::string deviceDir_;
  Log* log_;
  V4l2Io& io_;
  mutable bool scanned_ = false;
  mutable std::vector<Node> nodes_;
  mutable std::string whyNone_;
  mutable bool hasNodes_ = false;
};

}  // namespace fc::platform
