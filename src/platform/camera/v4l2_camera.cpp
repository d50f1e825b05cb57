#include "platform/camera/v4l2_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "engine/core/log.h"

namespace fc::platform {

namespace {

std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ::ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

std::uint32_t captureCaps(const v4l2_capability& cap) {
  return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

class V4l2Source final : public CameraSource {
 public:
  V4l2Source(std::string name, std::string path, Log* log)
      : name_(std::move(name)), path_(std::move(path)), log_(log) {}
  ~V4l2Source() override {
    if (fd_ >= 0) close();
  }

  bool open(int requestedWidth, int requestedHeight) override {
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return fail("cannot open " + path_ + ": " + std::strerror(errno));
    v4l2_capability cap{};
    if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) == -1) return fail("is not a video device");
    const std::uint32_t caps = captureCaps(cap);

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<std::uint32_t>(requestedWidth > 0 ? requestedWidth : 640);
    fmt.fmt.pix.height = static_cast<std::uint32_t>(requestedHeight > 0 ? requestedHeight : 480);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) == -1 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV)
      return fail("does not deliver YUYV pictures");
    frameWidth_ = static_cast<int>(fmt.fmt.pix.width);
    frameHeight_ = static_cast<int>(fmt.fmt.pix.height);
    stride_ = std::max(static_cast<int>(fmt.fmt.pix.bytesperline), frameWidth_ * 2);
    frameBytes_ = static_cast<std::size_t>(stride_) * frameHeight_;

    if (caps & V4L2_CAP_STREAMING) {
      if (startStreaming()) return true;
      return fail("cannot start streaming: " + std::string(std::strerror(errno)));
    }
    if (caps & V4L2_CAP_READWRITE) {
      readBuffer_.resize(frameBytes_);
      return true;
    }
    return fail("supports neither streaming nor read()");
  }

  void close() override {
    if (!buffers_.empty()) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_, VIDIOC_STREAMOFF, &type);
      for (auto& b : buffers_) ::munmap(b.start, b.length);
      buffers_.clear();
    }
    ::close(fd_);
    fd_ = -1;
  }

  bool capture(double) override {
    if (buffers_.empty()) {
      const ssize_t n = ::read(fd_, readBuffer_.data(), readBuffer_.size());
      if (n < static_cast<ssize_t>(frameBytes_)) return false;
      deliver(readBuffer_.data());
      return true;
    }
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &buf) == -1) return false;  // EAGAIN: no new picture yet
    const bool whole = buf.index < buffers_.size() && buf.bytesused >= frameBytes_;
    if (whole) deliver(static_cast<const std::uint8_t*>(buffers_[buf.index].start));
    xioctl(fd_, VIDIOC_QBUF, &buf);
    return whole;
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  std::span<const std::uint8_t> pixels() const override { return pixels_; }

 private:
  struct Mapped {
    void* start;
    std::size_t length;
  };

  bool startStreaming() {
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) == -1 || req.count == 0) return false;
    for (std::uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) == -1) return false;
      void* start = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (start == MAP_FAILED) return false;
      buffers_.push_back({start, buf.length});
      if (xioctl(fd_, VIDIOC_QBUF, &buf) == -1) return false;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return xioctl(fd_, VIDIOC_STREAMON, &type) != -1;
  }

  void deliver(const std::uint8_t* frame) {
    width_ = frameWidth_;
    height_ = frameHeight_;
    pixels_.resize(static_cast<std::size_t>(width_) * height_ * 4);
    yuyvToRgba({frame, frameBytes_}, width_, height_, stride_, pixels_);
  }

  bool fail(const std::string& why) {
    if (log_) log_->error("camera '" + name_ + "' (" + path_ + ") " + why + "; it stays off");
    if (fd_ >= 0) close();
    return false;
  }

  std::string name_;
  std::string path_;
  Log* log_;
  int fd_ = -1;
  int frameWidth_ = 0, frameHeight_ = 0, stride_ = 0;
  std::size_t frameBytes_ = 0;
  std::vector<Mapped> buffers_;
  std::vector<std::uint8_t> readBuffer_;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0, height_ = 0;
};

}  // namespace

void yuyvToRgba(std::span<const std::uint8_t> src, int width, int height, int stride,
                std::span<std::uint8_t> dst) {
  const int rowBytes = (width + 1) / 2 * 4;
  if (width <= 0 || height <= 0 || stride < rowBytes ||
      src.size() < static_cast<std::size_t>(stride) * (height - 1) + rowBytes ||
      dst.size() < static_cast<std::size_t>(width) * height * 4)
    return;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = src.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = dst.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; x += 2, in += 4) {
      // Integer BT.601: 298 = 255/219 * 256, chroma factors likewise scaled by 256.
      const int d = in[1] - 128, e = in[3] - 128;
      const int rAdd = 409 * e + 128, gAdd = -100 * d - 208 * e + 128, bAdd = 516 * d + 128;
      for (int k = 0; k < 2 && x + k < width; ++k, out += 4) {
        const int c = 298 * (in[k * 2] - 16);
        out[0] = clampByte((c + rAdd) >> 8);
        out[1] = clampByte((c + gAdd) >> 8);
        out[2] = clampByte((c + bAdd) >> 8);
        out[3] = 255;
      }
    }
  }
}

V4l2CameraSystem::V4l2CameraSystem(std::string deviceDir, Log* log)
    : deviceDir_(std::move(deviceDir)), log_(log) {}

std::vector<V4l2CameraSystem::Node> V4l2CameraSystem::scan() const {
  std::vector<std::pair<int, std::string>> candidates;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(deviceDir_, ec)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with("video")) continue;
    int n = 0;
    const char* first = file.data() + 5;
    const char* last = file.data() + file.size();
    auto [ptr, err] = std::from_chars(first, last, n);
    if (err != std::errc() || ptr != last || first == last) continue;
    candidates.emplace_back(n, entry.path().string());
  }
  std::sort(candidates.begin(), candidates.end());

  std::vector<Node> nodes;
  for (const auto& [n, path] : candidates) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap{};
    const bool ok = xioctl(fd, VIDIOC_QUERYCAP, &cap) != -1;
    ::close(fd);
    if (!ok || !(captureCaps(cap) & V4L2_CAP_VIDEO_CAPTURE)) continue;
    const auto* card = reinterpret_cast<const char*>(cap.card);
    std::string name(card, strnlen(card, sizeof cap.card));
    if (name.empty()) name = path;
    for (const Node& other : nodes)
      if (other.device.name == name) name += " (" + path + ")";
    nodes.push_back({{name, true}, path});
  }
  return nodes;
}

std::vector<CameraDevice> V4l2CameraSystem::devices() const {
  std::vector<CameraDevice> out;
  for (auto& node : scan()) out.push_back(std::move(node.device));
  return out;
}

std::unique_ptr<CameraSource> V4l2CameraSystem::makeSource(const CameraDevice& device) {
  for (auto& node : scan())
    if (node.device.name == device.name)
      return std::make_unique<V4l2Source>(node.device.name, node.path, log_);
  return nullptr;
}

}  // namespace fc::platform
