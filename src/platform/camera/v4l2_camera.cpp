/*
 * Finds webcams among the video nodes of a device directory and turns their pictures into RGBA.
 * The first query scans the directory and keeps a descriptor open for each capture node;
 * makeSource() passes the chosen one to a V4l2Source and closes the rest. The source's open()
 * settles a format and sets up mapped buffers or read(), and capture() then fetches one picture at
 * a time. YUYV is decoded here, while other formats go through libv4lconvert to RGB24 first.
 * Device calls, including the converter's, go through one V4l2Io.
 */
#include "platform/camera/v4l2_camera.h"

#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/shared_library.h"
#include "platform/camera/v4l2_io.h"

namespace fc::platform {

namespace {

// libv4lconvert's functions, taken from the installed library when the first webcam is found
// rather than linked: it brings libjpeg, and a run on the synthetic camera needs neither.
#define FC_V4LCONVERT_FUNCTIONS(X)                           \
  X(FC_SONAME_V4LCONVERT, v4lconvert_create_with_dev_ops)   \
  X(FC_SONAME_V4LCONVERT, v4lconvert_try_format)            \
  X(FC_SONAME_V4LCONVERT, v4lconvert_convert)               \
  X(FC_SONAME_V4LCONVERT, v4lconvert_destroy)

// The slots and the symbol list expand from the same macro list, so a function added there appears
// in both.
struct V4lconvert {
  static constexpr const char* kWhat = "the webcam picture converter";
  FC_V4LCONVERT_FUNCTIONS(FC_LIBRARY_SLOT)
  std::vector<LibrarySymbol> symbols() { return {FC_V4LCONVERT_FUNCTIONS(FC_LIBRARY_SYMBOL)}; }
};

// Loaded on the first call, once per process; nullptr with `error` naming the library.
const V4lconvert* v4lconvert(std::string* error) { return loadLibraryTable<V4lconvert>(error); }

std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// capabilities describes the whole device and device_caps just this node, but the latter is valid
// only when the flag says so. Without this, a webcam's metadata node could pass for a capture
// node.
std::uint32_t captureCaps(const v4l2_capability& cap) {
  return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

// Driver strings sit in fixed arrays, so the length is bounded by the array in case no terminator
// is found.
std::string text(const std::uint8_t* chars, std::size_t size) {
  const auto* p = reinterpret_cast<const char*>(chars);
  return std::string(p, strnlen(p, size));
}

// The word must be given in lower case. It counts only when no letter or digit touches it: "Rear
// Camera" contains "rear", but "Background" does not contain "back". A rejected hit does not end
// the search.
bool hasWord(const std::string& s, std::string_view word) {
  std::string low(s);
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t at = low.find(word); at != std::string::npos; at = low.find(word, at + 1)) {
    const bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(low[at - 1]));
    const std::size_t end = at + word.size();
    const bool endsWord = end == low.size() || !std::isalnum(static_cast<unsigned char>(low[end]));
    if (startsWord && endsWord) return true;
  }
  return false;
}

// An empty result means the control could not be read, which callers must keep apart from a value
// of 0.
std::optional<int> control(V4l2Io& io, int fd, std::uint32_t id) {
  v4l2_control c{};
  c.id = id;
  if (io.ioctl(fd, VIDIOC_G_CTRL, &c) == -1) return std::nullopt;
  return c.value;
}

// libv4lconvert's own device calls (it asks for formats and sizes) go through the same
// layer as ours.
int convertIoctl(void* io, int fd, unsigned long request, void* arg) {
  return static_cast<V4l2Io*>(io)->ioctl(fd, request, arg);
}
ssize_t convertRead(void* io, int fd, void* buffer, size_t n) { return static_cast<V4l2Io*>(io)->read(fd, buffer, n); }
// The converter gets no way to write to the device; an attempt fails with ENOSYS.
ssize_t convertWrite(void*, int, const void*, size_t) {
  errno = ENOSYS;
  return -1;
}
// Does nothing because the pointer is the shared V4l2Io, which the converter does not own.
// V4l2Source closes the descriptor itself.
void convertClose(void*) {}
// The entries are positional and must keep the order of libv4l_dev_ops; the null ones are hooks
// not provided.
const libv4l_dev_ops kConvertOps = {nullptr, convertClose, convertIoctl, convertRead, convertWrite,
                                    nullptr, nullptr,      nullptr,      nullptr,     nullptr,
                                    nullptr, nullptr};

// Owns its descriptor, the buffer mappings and the converter handle, while io_ and log_ are
// borrowed and must outlive it. The order is open(), any number of capture() calls, close(); after
// that open() can start again from the path.
class V4l2Source final : public CameraSource {
 public:
  V4l2Source(V4l2Io& io, std::string name, std::string path, int fd, int rotation, Log* log)
      : io_(io), name_(std::move(name)), path_(std::move(path)), fd_(fd), rotation_(rotation), log_(log) {}
  ~V4l2Source() override {
    // Handles a source still open. One that was created but not opened has just the descriptor,
    // which the next line closes; close() sets fd_ to -1, so it is not closed twice.
    if (convert_ || !buffers_.empty()) close();
    if (fd_ >= 0) io_.close(fd_);
  }

  // The requested size is a wish, with 640 and 480 standing in for values of 0 or less; the size
  // used is the one the driver settles on. Failures after the first step go through fail(), which
  // releases whatever was set up so far.
  bool open(int requestedWidth, int requestedHeight) override {
    // The first time, this is usually the descriptor left over from the scan. After close() the
    // node is opened again by its path.
    if (fd_ < 0) fd_ = io_.open(path_);
    if (fd_ < 0) return fail(std::string("cannot be opened: ") + std::strerror(errno));
    v4l2_capability cap{};
    if (io_.ioctl(fd_, VIDIOC_QUERYCAP, &cap) == -1) return fail("is not a video device");
    const std::uint32_t caps = captureCaps(cap);
    std::string why;
    if (!(lib_ = v4lconvert(&why))) return fail(why);
    convert_ = lib_->v4lconvert_create_with_dev_ops(fd_, &io_, &kConvertOps);
    if (!convert_) return fail("cannot be read by the picture converter");

    v4l2_format want{};
    want.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    want.fmt.pix.width = static_cast<std::uint32_t>(requestedWidth > 0 ? requestedWidth : 640);
    want.fmt.pix.height = static_cast<std::uint32_t>(requestedHeight > 0 ? requestedHeight : 480);
    want.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    want.fmt.pix.field = V4L2_FIELD_ANY;
    v4l2_format src{};
    // Fills src with the device format to capture in and want with what the converter will make of
    // it.
    if (lib_->v4lconvert_try_format(convert_, &want, &src) != 0 || want.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24)
      return fail("delivers no picture format that can be converted");
    // S_FMT may alter src. Another pixel format would invalidate the converter's choice and is
    // refused, but another size is fine because everything below is computed from src afterwards.
    const std::uint32_t asked = src.fmt.pix.pixelformat;
    if (io_.ioctl(fd_, VIDIOC_S_FMT, &src) == -1) return fail(std::string("refuses its format: ") + std::strerror(errno));
    if (src.fmt.pix.pixelformat != asked || src.fmt.pix.width == 0 || src.fmt.pix.height == 0)
      return fail("changed its format while being set up");
    src_ = src;
    direct_ = src.fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV;
    frameWidth_ = static_cast<int>(src.fmt.pix.width);
    frameHeight_ = static_cast<int>(src.fmt.pix.height);
    // The converter's output has the captured size and no row padding: 640 x 480 gives 1920 bytes
    // a row and 921600 in all.
    dst_ = src;
    dst_.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    dst_.fmt.pix.bytesperline = src.fmt.pix.width * 3;
    dst_.fmt.pix.sizeimage = dst_.fmt.pix.bytesperline * src.fmt.pix.height;
    // Uses the driver's row length when it includes padding, and two bytes a pixel when it reports
    // less. The minimum below counts the last row without padding: 640 x 480 with a stride of 1344
    // needs 1344 * 479 + 1280 = 645056 bytes.
    stride_ = std::max(static_cast<int>(src.fmt.pix.bytesperline), frameWidth_ * 2);
    // Compressed pictures vary in size; an uncompressed one must be whole.
    minBytes_ = direct_ ? static_cast<std::size_t>(stride_) * (frameHeight_ - 1) + frameWidth_ * 2 : 1;
    // sizeimage may be smaller than a whole picture, so the read buffer takes the larger of the
    // two.
    const std::size_t bufferBytes = std::max<std::size_t>(src.fmt.pix.sizeimage, minBytes_);
    rgb_.resize(direct_ ? 0 : dst_.fmt.pix.sizeimage);

    if (caps & V4L2_CAP_STREAMING) {
      if (startStreaming()) return true;
      // The text is built before fail() runs, so the device calls in close() cannot change errno
      // first.
      return fail(std::string("cannot start streaming: ") + std::strerror(errno));
    }
    if (caps & V4L2_CAP_READWRITE) {
      // buffers_ stays empty on this path, which is how capture() knows to use read().
      readBuffer_.resize(bufferBytes);
      return true;
    }
    return fail("supports neither streaming nor read()");
  }

  // Can be called repeatedly and on a half-opened source, since each part is released only if
  // present. Streaming stops before the buffers are unmapped, and the descriptor goes last because
  // the steps before it may still use it. pixels_ is kept, so the last picture remains readable.
  void close() override {
    if (!buffers_.empty()) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      io_.ioctl(fd_, VIDIOC_STREAMOFF, &type);
      for (auto& b : buffers_) io_.unmap(b.start, b.length);
      buffers_.clear();
    }
    if (convert_) lib_->v4lconvert_destroy(convert_);
    convert_ = nullptr;
    if (fd_ >= 0) io_.close(fd_);
    fd_ = -1;
  }

  // Returns true only when pixels_ holds a new picture; on false the previous one is untouched.
  bool capture(double) override {
    if (buffers_.empty()) {
      const ssize_t n = io_.read(fd_, readBuffer_.data(), readBuffer_.size());
      return n > 0 && deliver(readBuffer_.data(), static_cast<std::size_t>(n));
    }
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (io_.ioctl(fd_, VIDIOC_DQBUF, &buf) == -1) return false;  // EAGAIN: no new picture yet
    // The index and byte count come from the driver, so both are checked before the mapping is
    // read.
    const bool ok = buf.index < buffers_.size() && buf.bytesused <= buffers_[buf.index].length &&
                    deliver(static_cast<const std::uint8_t*>(buffers_[buf.index].start), buf.bytesused);
    // A rejected picture's buffer goes back as well, or the driver would run out of buffers. This
    // must follow deliver(), because the driver may overwrite the buffer once it is queued.
    io_.ioctl(fd_, VIDIOC_QBUF, &buf);
    return ok;
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  std::span<const std::uint8_t> pixels() const override { return pixels_; }
  int rotationAngle() const override { return rotation_; }

 private:
  struct Mapped {
    void* start;
    std::size_t length;
  };

  // On failure the buffers mapped so far stay in buffers_, and fail() in open() leads to close(),
  // which unmaps them.
  bool startStreaming() {
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (io_.ioctl(fd_, VIDIOC_REQBUFS, &req) == -1 || req.count == 0) return false;
    // REQBUFS writes back how many buffers were granted, which may differ from the 4 asked for.
    for (std::uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (io_.ioctl(fd_, VIDIOC_QUERYBUF, &buf) == -1) return false;
      void* start = io_.map(fd_, buf.length, buf.m.offset);
      if (!start) return false;
      // Recorded before it is queued, so a failing QBUF does not leak the mapping.
      buffers_.push_back({start, buf.length});
      if (io_.ioctl(fd_, VIDIOC_QBUF, &buf) == -1) return false;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return io_.ioctl(fd_, VIDIOC_STREAMON, &type) != -1;
  }

  // False for a picture that is cut short or cannot be decoded (a damaged MJPEG frame):
  // the last good picture stays.
  bool deliver(const std::uint8_t* frame, std::size_t bytes) {
    if (bytes < minBytes_) return false;
    const std::size_t area = static_cast<std::size_t>(frameWidth_) * frameHeight_;
    if (!direct_) {
      // The cast only satisfies the parameter type. A negative result or fewer than three bytes a
      // pixel counts as a failed picture, and it lands in rgb_, so pixels_ is still intact at that
      // point.
      const int n = lib_->v4lconvert_convert(convert_, &src_, &dst_, const_cast<std::uint8_t*>(frame),
                                  static_cast<int>(bytes), rgb_.data(), static_cast<int>(rgb_.size()));
      if (n < static_cast<int>(area * 3)) return false;
    }
    // Set only once a picture is accepted, so the reported size matches pixels_ rather than a
    // format that has not delivered anything yet.
    width_ = frameWidth_;
    height_ = frameHeight_;
    pixels_.resize(area * 4);
    if (direct_) {
      yuyvToRgba({frame, bytes}, width_, height_, stride_, pixels_);
      return true;
    }
    for (std::size_t i = 0; i < area; ++i) {
      pixels_[i * 4 + 0] = rgb_[i * 3 + 0];
      pixels_[i * 4 + 1] = rgb_[i * 3 + 1];
      pixels_[i * 4 + 2] = rgb_[i * 3 + 2];
      pixels_[i * 4 + 3] = 255;
    }
    return true;
  }

  // Always returns false, so open() can report, clean up and return in one statement. log_ may be
  // null.
  bool fail(const std::string& why) {
    if (log_) log_->warning("camera '" + name_ + "' (" + path_ + ") " + why + "; it stays off");
    close();
    return false;
  }

  V4l2Io& io_;
  std::string name_;
  std::string path_;
  // -1 while no descriptor is held.
  int fd_;
  int rotation_;
  Log* log_;
  const V4lconvert* lib_ = nullptr;  // set by open(), before convert_
  v4lconvert_data* convert_ = nullptr;
  // The captured format and its RGB24 counterpart, passed to the converter with every picture it
  // handles.
  v4l2_format src_{}, dst_{};
  bool direct_ = false;
  int frameWidth_ = 0, frameHeight_ = 0, stride_ = 0;
  std::size_t minBytes_ = 0;
  // Non-empty exactly when mapped buffers are in use; capture() and close() choose their path by
  // it.
  std::vector<Mapped> buffers_;
  std::vector<std::uint8_t> readBuffer_;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0, height_ = 0;
};

}  // namespace

// Four bytes hold two pixels: a brightness for each, with one pair of colour values between and
// after them. When the sizes do not fit, dst is left as it was.
void yuyvToRgba(std::span<const std::uint8_t> src, int width, int height, int stride,
                std::span<std::uint8_t> dst) {
  // Rounds up to whole pairs, so a width of 5 needs 12 bytes a row.
  const int rowBytes = (width + 1) / 2 * 4;
  // The sign tests come first, so the unsigned size arithmetic after them sees only positive
  // values. The last row needs no padding.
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
      // The 128 rounds the later shift by 8. With neutral colour, brightness 235 gives 298 * 219 +
      // 128 = 65390, which shifts to 255, and 16 gives 0.
      const int rAdd = 409 * e + 128, gAdd = -100 * d - 208 * e + 128, bAdd = 516 * d + 128;
      // With an odd width the second half of the last pair is skipped.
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

// A reported orientation decides alone, and an external camera counts as front-facing. Without
// one, the word "rear" or "back" in either text means rear, and anything else means front.
bool v4l2FrontFacing(const std::string& card, const std::string& bus, std::optional<int> orientation) {
  if (orientation) return *orientation != V4L2_CAMERA_ORIENTATION_BACK;
  for (const std::string* s : {&card, &bus})
    if (hasWord(*s, "rear") || hasWord(*s, "back")) return false;
  return true;
}

// A null io selects the system layer. No device is touched until the first query.
V4l2CameraSystem::V4l2CameraSystem(std::string deviceDir, Log* log, V4l2Io* io)
    : deviceDir_(std::move(deviceDir)), log_(log), io_(io ? *io : systemV4l2Io()) {}

V4l2CameraSystem::~V4l2CameraSystem() { releaseListing(); }

// Descriptors already handed to a source are -1 here and are left alone.
void V4l2CameraSystem::releaseListing() const {
  for (Node& n : nodes_)
    if (n.fd >= 0) {
      io_.close(n.fd);
      n.fd = -1;
    }
}

// Runs on the first query, whichever it is, and leaves its result in nodes_, hasNodes_ and
// whyNone_ for later ones.
void V4l2CameraSystem::scan() const {
  scanned_ = true;
  std::vector<std::pair<int, std::string>> candidates;
  for (const std::string& file : io_.list(deviceDir_)) {
    if (!file.starts_with("video")) continue;
    int n = 0;
    const char* first = file.data() + 5;
    const char* last = file.data() + file.size();
    auto [ptr, err] = std::from_chars(first, last, n);
    // Requires digits up to the end of the name, so "video" and "video0x" are passed over.
    if (err != std::errc() || ptr != last || first == last) continue;
    candidates.emplace_back(n, deviceDir_ + "/" + file);
  }
  // Sorting by number puts video2 before video10, which sorting by name would not.
  std::sort(candidates.begin(), candidates.end());
  hasNodes_ = !candidates.empty();

  std::string problems;
  for (const auto& [n, path] : candidates) {
    const int fd = io_.open(path);
    if (fd < 0) {
      // Open errors are collected but only reported if no camera remains in the end.
      problems += (problems.empty() ? "" : "; ") + path + ": " + std::strerror(errno);
      continue;
    }
    v4l2_capability cap{};
    if (io_.ioctl(fd, VIDIOC_QUERYCAP, &cap) == -1 || !(captureCaps(cap) & V4L2_CAP_VIDEO_CAPTURE)) {
      io_.close(fd);  // a metadata or output node, or no video device at all
      continue;
    }
    const std::string card = text(cap.card, sizeof cap.card), bus = text(cap.bus_info, sizeof cap.bus_info);
    std::string name = card.empty() ? path : card;
    // makeSource() finds cameras by name, so names must differ. A second "Webcam" at /dev/video2
    // becomes "Webcam (/dev/video2)", while the first keeps its plain name.
    for (const Node& other : nodes_)
      if (other.device.name == name) name += " (" + path + ")";
    // The sensor rotation is the counter-clockwise correction; ours is clockwise.
    const int ccw = control(io_, fd, V4L2_CID_CAMERA_SENSOR_ROTATION).value_or(0);
    // A correction of 90 counter-clockwise becomes 270 clockwise, and the outer remainder turns
    // 360 back into 0. The descriptor stays open in the node for makeSource() to hand over.
    nodes_.push_back({{name, v4l2FrontFacing(card, bus, control(io_, fd, V4L2_CID_CAMERA_ORIENTATION))},
                      path,
                      fd,
                      ((360 - ccw % 360) % 360)});
  }
  // The picture converter is opened with the first webcam found; without it none can be used.
  if (std::string why; !nodes_.empty() && !v4lconvert(&why)) {
    // Must come before clear(), which would drop the descriptors without closing them.
    releaseListing();
    nodes_.clear();
    whyNone_ = why;
  } else if (candidates.empty())
    whyNone_ = "no video device in " + deviceDir_;
  else if (nodes_.empty())
    whyNone_ = problems.empty() ? "no video device in " + deviceDir_ + " captures pictures" : problems;
}

std::vector<CameraDevice> V4l2CameraSystem::devices() const {
  if (!scanned_) scan();
  std::vector<CameraDevice> out;
  for (const Node& node : nodes_) out.push_back(node.device);
  return out;
}

// Empty as soon as at least one camera is listed, even if other nodes failed to open.
std::string V4l2CameraSystem::whyNone() const {
  if (!scanned_) scan();
  return nodes_.empty() ? whyNone_ : std::string();
}

// Tells whether video nodes exist at all, including ones that could not be opened or do not
// capture.
bool V4l2CameraSystem::hasVideoNodes() const {
  if (!scanned_) scan();
  return hasNodes_;
}

// Returns nullptr for a name not in the listing. The source is not opened yet; its open() does
// that.
std::unique_ptr<CameraSource> V4l2CameraSystem::makeSource(const CameraDevice& device) {
  if (!scanned_) scan();
  for (Node& node : nodes_) {
    if (node.device.name != device.name) continue;
    // Taken out of the node first, so releaseListing() does not close the descriptor the source is
    // about to own. A later request for the same camera passes -1, and that source opens the path
    // itself.
    const int fd = std::exchange(node.fd, -1);
    // The other cameras' descriptors were only for the listing.
    releaseListing();
    return std::make_unique<V4l2Source>(io_, node.device.name, node.path, fd, node.rotation, log_);
  }
  return nullptr;
}

}  // namespace fc::platform
