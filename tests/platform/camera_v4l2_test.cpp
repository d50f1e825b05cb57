/*
 * Checks the V4L2 camera backend at three levels: directory listing on a real temporary folder,
 * the YUYV to RGBA conversion on hand-made bytes, and the whole capture path against a fake device
 * layer. The fake implements V4l2Io, so listing, opening, format negotiation, buffer mapping and
 * dequeuing run as they would on a driver, with scripted answers. Tests fill FakeDevice entries
 * first, then build a V4l2CameraSystem on "/fake", create a texture, start it and call tick() to
 * move a frame into its pixels. Afterwards they read back the texture, the log and the fake's own
 * counters of opens and live descriptors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "engine/core/log.h"
#include "platform/camera/v4l2_camera.h"
#include "platform/camera/v4l2_io.h"
#include "support/temp_folder.h"

namespace fc::platform {
namespace {

class V4l2Listing : public ::testing::Test {
 protected:
  // Writes an ordinary file, which can be opened but does not answer V4L2 requests.
  void touch(const char* name) { dir_.write(name, "not a device"); }
  const fc::testing::TempFolder dir_{"fc-v4l2"};
};

TEST_F(V4l2Listing, DirectoryWithoutVideoNodesListsNoCamera) {
  V4l2CameraSystem cams(dir_.string());
  EXPECT_TRUE(cams.devices().empty());
  // With nothing listed, asking for a camera by name gives null, and tick() must still cope with
  // having no camera to serve.
  EXPECT_EQ(cams.createTexture("anything", 640, 480), nullptr);
  cams.tick(0.0);
  EXPECT_EQ(cams.openCount(), 0);
}

TEST_F(V4l2Listing, NodesThatAreNotCaptureDevicesAreLeftOut) {
  // The first two names have the form of a device node and the third has no number, so a matching
  // name alone must not be enough to be listed.
  touch("video0");
  touch("video12");
  touch("videoX");
  V4l2CameraSystem cams(dir_.string());
  EXPECT_TRUE(cams.devices().empty());
}

TEST_F(V4l2Listing, MissingDirectoryListsNoCamera) {
  V4l2CameraSystem cams((dir_ / "absent").string());
  EXPECT_TRUE(cams.devices().empty());
}

// One colour as studio-range YUV (luma 16 to 235, chroma centred on 128) and the full-range RGB it
// must become. Grey, for example: (126 - 16) * 255 / 219 is about 128.
struct YuvCase {
  const char* colour;
  std::uint8_t y, u, v;
  std::uint8_t r, g, b;
};

class YuyvConversion : public ::testing::TestWithParam<YuvCase> {};

TEST_P(YuyvConversion, GivesTheStudioRangeColour) {
  const auto& c = GetParam();
  // YUYV stores two pixels in four bytes, Y0 U Y1 V, with the chroma shared. Giving both pixels
  // the same luma means both must come out in the same colour.
  const std::vector<std::uint8_t> src = {c.y, c.u, c.y, c.v};
  std::vector<std::uint8_t> dst(8, 0);
  yuyvToRgba(src, 2, 1, 4, dst);
  for (int px = 0; px < 2; ++px) {
    // The tolerance of 2 absorbs rounding in the coefficients. Red under BT.601 gives 1.164 * (81
    // - 16) + 1.596 * (240 - 128), about 254.4, where 255 is expected.
    EXPECT_NEAR(dst[px * 4 + 0], c.r, 2) << c.colour;
    EXPECT_NEAR(dst[px * 4 + 1], c.g, 2) << c.colour;
    EXPECT_NEAR(dst[px * 4 + 2], c.b, 2) << c.colour;
    EXPECT_EQ(dst[px * 4 + 3], 255) << c.colour;
  }
}

// The last two rows lie outside the studio range: luma 0 would give about -19 and luma 255 about
// 278, so a conversion that narrowed to a byte without clamping would wrap around.
INSTANTIATE_TEST_SUITE_P(Colours, YuyvConversion,
                         ::testing::Values(YuvCase{"black", 16, 128, 128, 0, 0, 0},
                                         YuvCase{"white", 235, 128, 128, 255, 255, 255},
                                         YuvCase{"grey", 126, 128, 128, 128, 128, 128},
                                         YuvCase{"red", 81, 90, 240, 255, 0, 0},
                                         YuvCase{"green", 145, 54, 34, 0, 255, 0},
                                         YuvCase{"blue", 41, 240, 110, 0, 0, 255},
                                         YuvCase{"below black clamps", 0, 128, 128, 0, 0, 0},
                                         YuvCase{"above white clamps", 255, 128, 128, 255, 255, 255}));

TEST(YuyvToRgba, EachPixelOfAPairKeepsItsOwnLumaAndRowPaddingIsSkipped) {
  // Two rows of one pair each; every row is padded to 8 bytes with bytes that must be ignored.
  const std::vector<std::uint8_t> src = {16, 128, 235, 128, 99, 99, 99, 99,
                                         235, 128, 16, 128, 99, 99, 99, 99};
  // The filler 7 occurs nowhere in the expected result, so a byte the converter failed to write
  // would show up.
  std::vector<std::uint8_t> dst(2 * 2 * 4, 7);
  yuyvToRgba(src, 2, 2, 8, dst);
  // The second row has its two lumas swapped. A converter that ignored the stride of 8 would start
  // that row at byte 4, on the 99s, and give grey.
  const std::vector<std::uint8_t> want = {0,   0,   0,   255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 0,   0,   0,   255};
  EXPECT_EQ(dst, want);
}

TEST(YuyvToRgba, TooSmallBuffersLeaveTheOutputUntouched) {
  // Three bytes cannot hold the single 4-byte row that is asked for.
  const std::vector<std::uint8_t> src = {16, 128, 235};
  std::vector<std::uint8_t> dst(8, 7);
  yuyvToRgba(src, 2, 1, 4, dst);
  EXPECT_EQ(dst, std::vector<std::uint8_t>(8, 7));
  // Here the source is large enough but the output has room for one pixel of the two. Not even
  // that one may be written, so sizes have to be checked before the first store.
  std::vector<std::uint8_t> small(4, 7);
  yuyvToRgba(std::vector<std::uint8_t>{16, 128, 16, 128}, 2, 1, 4, small);
  EXPECT_EQ(small, std::vector<std::uint8_t>(4, 7));
}

// ---- a fake device layer: webcams as drivers describe themselves, no hardware

struct FakeMode {
  std::uint32_t fourcc, width, height;
};

// The script for one device node, followed by a record of what was done to it. Tests may change
// the script through FakeV4l2::devices, since requests read it at the time of the call.
struct FakeDevice {
  std::string card, bus;
  std::uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  // Left empty, the matching control request fails with EINVAL, as on a driver without that
  // control.
  std::optional<int> orientation, rotation;
  // Order matters: formats are enumerated by first appearance, and the first mode is the fallback
  // when an unknown format is asked for.
  std::vector<FakeMode> modes;
  std::vector<std::uint8_t> frame;  // what every dequeued buffer holds
  // Zero lets open() succeed.
  int refuseWith = 0;               // errno for open()
  // What the backend did to it.
  int opens = 0;
  // Filled by VIDIOC_S_FMT only; buffers cannot be requested before it is set, because their size
  // is derived from it.
  std::optional<FakeMode> set;
  bool streaming = false;
};

class FakeV4l2 final : public V4l2Io {
 public:
  std::map<std::string, FakeDevice> devices;  // by file name in "/fake"
  // Names that are listed with no device behind them; opening one fails with ENOENT.
  std::vector<std::string> otherFiles;

  // Counts descriptors opened and not yet closed, which is how the tests find leaks.
  int openCount() const { return static_cast<int>(fds_.size()); }

  // The devices come in map order, which is by text, so "video10" would precede "video2".
  std::vector<std::string> list(const std::string& dir) override {
    std::vector<std::string> names = otherFiles;
    if (dir == "/fake")
      for (auto& [name, d] : devices) names.push_back(name);
    return names;
  }
  // Only the last path component is looked up. The comma expressions set errno first and then
  // yield -1 as the return value.
  int open(const std::string& path) override {
    auto it = devices.find(std::filesystem::path(path).filename().string());
    if (it == devices.end()) return errno = ENOENT, -1;
    if (it->second.refuseWith) return errno = it->second.refuseWith, -1;
    // A real descriptor (of /dev/null), so that anything the converter asks the system
    // about it directly is answered harmlessly.
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    fds_[fd] = &it->second;
    ++it->second.opens;
    return fd;
  }
  void close(int fd) override {
    // ASSERT_TRUE returns from this function on failure, so a second close never reaches the
    // system call, where the number might already belong to another open file.
    ASSERT_TRUE(fds_.count(fd)) << "closing descriptor " << fd << " twice";
    fds_.erase(fd);
    // This frees the memory that map() handed out, so pointers from it must not be used after the
    // close.
    buffers_.erase(fd);
    ::close(fd);
  }
  // Reading is refused, which leaves mapped buffers as the only way to get a frame.
  ssize_t read(int, void*, std::size_t) override { return errno = EINVAL, -1; }
  // Reverses the offset given out by VIDIOC_QUERYBUF: offset 16777216 divided by kSpan is buffer
  // 1. An index or length beyond what was allocated gives null.
  void* map(int fd, std::size_t length, off_t offset) override {
    auto& b = buffers_[fd];
    const auto i = static_cast<std::size_t>(offset / kSpan);
    return i < b.size() && length <= b[i].data.size() ? b[i].data.data() : nullptr;
  }
  // Nothing to release, as the memory belongs to buffers_ until the descriptor is closed or
  // buffers are requested again.
  void unmap(void*, std::size_t) override {}

  int ioctl(int fd, unsigned long request, void* arg) override {
    auto it = fds_.find(fd);
    if (it == fds_.end()) return errno = EBADF, -1;
    FakeDevice& d = *it->second;
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = {};
        std::strncpy(reinterpret_cast<char*>(cap->driver), "fake", sizeof cap->driver - 1);
        // Copying at most size - 1 bytes into the zeroed struct keeps the final terminator. The
        // card field has 32 bytes, so longer names are cut to 31 characters.
        std::strncpy(reinterpret_cast<char*>(cap->card), d.card.c_str(), sizeof cap->card - 1);
        std::strncpy(reinterpret_cast<char*>(cap->bus_info), d.bus.c_str(), sizeof cap->bus_info - 1);
        // V4L2_CAP_DEVICE_CAPS announces that device_caps is filled in, which is where a node's
        // own abilities are told apart from those of the whole device.
        cap->capabilities = d.caps | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = d.caps;
        return 0;
      }
      case VIDIOC_G_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        // The last operand is a temporary, so the whole expression yields a copy, which the const
        // reference keeps alive. An unknown control id ends as an empty optional and is refused
        // below.
        const auto& v = c->id == V4L2_CID_CAMERA_ORIENTATION   ? d.orientation
                        : c->id == V4L2_CID_CAMERA_SENSOR_ROTATION ? d.rotation
                                                                   : std::optional<int>{};
        if (!v) return errno = EINVAL, -1;
        c->value = *v;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* f = static_cast<v4l2_fmtdesc*>(arg);
        // Modes that differ only in size count as one format. The caller raises the index until
        // EINVAL marks the end.
        std::vector<std::uint32_t> formats;
        for (auto& m : d.modes)
          if (std::find(formats.begin(), formats.end(), m.fourcc) == formats.end()) formats.push_back(m.fourcc);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f->index >= formats.size()) return errno = EINVAL, -1;
        f->pixelformat = formats[f->index];
        f->flags = f->pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        std::strncpy(reinterpret_cast<char*>(f->description), "fake", sizeof f->description - 1);
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        // Counts only modes of the requested format, because the comparison on its left guards the
        // increment. With YUYV, MJPEG, YUYV, index 1 of YUYV is the third mode.
        std::uint32_t n = 0;
        for (auto& m : d.modes)
          if (m.fourcc == s->pixel_format && n++ == s->index) {
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete = {m.width, m.height};
            return 0;
          }
        return errno = EINVAL, -1;
      }
      case VIDIOC_TRY_FMT:
      case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d.modes.empty()) return errno = EINVAL, -1;
        // As drivers do: the nearest size of the asked format, or the first format.
        std::optional<FakeMode> best;
        // Distance is the sum of the width and height differences. For 600x400, a 640x480 mode
        // scores 40 + 80 = 120 and beats 320x240 with 280 + 160 = 440; on a tie the earlier mode
        // stays.
        for (auto& m : d.modes) {
          if (m.fourcc != f->fmt.pix.pixelformat) continue;
          const auto dist = [&](const FakeMode& x) {
            return std::abs(static_cast<long>(x.width) - f->fmt.pix.width) + std::abs(static_cast<long>(x.height) - f->fmt.pix.height);
          };
          if (!best || dist(m) < dist(*best)) best = m;
        }
        // The request succeeds with a different format than asked for, so a caller has to read
        // back the pixel format and size.
        if (!best) best = d.modes.front();
        f->fmt.pix.pixelformat = best->fourcc;
        f->fmt.pix.width = best->width;
        f->fmt.pix.height = best->height;
        f->fmt.pix.field = V4L2_FIELD_NONE;
        // YUYV takes two bytes a pixel, so 64 wide gives 128 bytes a line; the other formats
        // report 0.
        f->fmt.pix.bytesperline = best->fourcc == V4L2_PIX_FMT_YUYV ? best->width * 2 : 0;
        f->fmt.pix.sizeimage = best->width * best->height * 2;
        // VIDIOC_TRY_FMT gives the same answer but leaves the device unchanged.
        if (request == VIDIOC_S_FMT) d.set = best;
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (!d.set) return errno = EINVAL, -1;
        // At most two buffers are granted, so the caller must go by the returned count and not by
        // the one it asked for.
        r->count = std::min(r->count, 2u);
        auto& b = buffers_[fd];
        // Replacing the list drops earlier buffers, their queued marks and the memory behind their
        // mappings.
        b.assign(r->count, {});
        // The 64 spare bytes make a buffer longer than its picture: 64x32 gives 4096 + 64 = 4160.
        // Code that took the buffer length for the frame size would be off.
        for (auto& one : b) one.data.resize(d.set->width * d.set->height * 2 + 64);
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        auto& list = buffers_[fd];
        if (b->index >= list.size()) return errno = EINVAL, -1;
        b->length = static_cast<std::uint32_t>(list[b->index].data.size());
        b->m.offset = static_cast<std::uint32_t>(b->index * kSpan);
        return 0;
      }
      case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        auto& list = buffers_[fd];
        if (b->index >= list.size()) return errno = EINVAL, -1;
        list[b->index].queued = true;
        return 0;
      }
      case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        auto& list = buffers_[fd];
        // Takes the lowest queued index, not the one queued first. A frame is ready at once, but a
        // buffer delivers again only after being queued again, and a frame larger than the buffer
        // is never delivered.
        for (std::uint32_t i = 0; i < list.size(); ++i)
          if (d.streaming && list[i].queued && d.frame.size() <= list[i].data.size()) {
            list[i].queued = false;
            std::copy(d.frame.begin(), d.frame.end(), list[i].data.begin());
            b->index = i;
            b->bytesused = static_cast<std::uint32_t>(d.frame.size());
            return 0;
          }
        // The answer of a non-blocking device with no frame ready: streaming is off, no buffer is
        // queued, or the frame does not fit.
        return errno = EAGAIN, -1;
      }
      case VIDIOC_STREAMON: d.streaming = true; return 0;
      case VIDIOC_STREAMOFF: d.streaming = false; return 0;
      default: return errno = ENOTTY, -1;
    }
  }

 private:
  // Distance between the offsets of neighbouring buffers. With two buffers at most, the offsets
  // fit the 32-bit m.offset field.
  static constexpr off_t kSpan = 1 << 24;
  struct Buffer {
    std::vector<std::uint8_t> data;
    bool queued = false;
  };
  // The pointers refer into the devices map, whose elements keep their address when others are
  // added; an entry must not be erased while it is open.
  std::map<int, FakeDevice*> fds_;
  std::map<int, std::vector<Buffer>> buffers_;
};

FakeDevice webcam(std::string card, std::vector<FakeMode> modes = {{V4L2_PIX_FMT_YUYV, 64, 32}}) {
  FakeDevice d;
  d.card = std::move(card);
  // The suffix is the length of the name, so two nodes with the same card name also share a bus,
  // like two nodes of one physical camera.
  d.bus = "usb-0000:00:14.0-" + std::to_string(d.card.size());
  d.modes = std::move(modes);
  return d;
}

// Four bytes cover two pixels, hence w * h / 2 groups: 64x32 gives 1024 groups, or 4096 bytes. The
// values are those of the "red" conversion case.
std::vector<std::uint8_t> redYuyv(int w, int h) {
  std::vector<std::uint8_t> f;
  for (int i = 0; i < w * h / 2; ++i) f.insert(f.end(), {81, 90, 81, 240});
  return f;
}

// A file that cannot be opened gives an empty vector without an error; the test using it checks
// the size first.
std::vector<std::uint8_t> redJpeg() {
  std::ifstream in(std::string(FAKECALL_TEST_DATA) + "/webcam_red_64x32.jpg", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(V4l2Facing, FollowsTheOrientationControlThenTheNameAndBus) {
  const struct {
    const char* card;
    const char* bus;
    std::optional<int> orientation;
    bool front;
  } cases[] = {
      {"Integrated Camera: Integrated C", "usb-0000:00:14.0-6", {}, true},  // the laptop's own
      {"HD Pro Webcam C920", "usb-0000:00:14.0-2", {}, true},
      {"", "", {}, true},                                                   // says nothing
      {"Rear Camera", "platform:cam0", {}, false},
      {"ov8856", "platform:back-sensor", {}, false},
      {"Feedback Cam", "usb-1", {}, true},  // "back" only inside a word
      {"Rear Camera", "", V4L2_CAMERA_ORIENTATION_FRONT, true},  // the driver's control wins
      {"Front Camera", "", V4L2_CAMERA_ORIENTATION_BACK, false},
      {"USB Camera", "", V4L2_CAMERA_ORIENTATION_EXTERNAL, true},
  };
  // Without a control, the text decides and front is the default; an external camera counts as
  // front too.
  for (const auto& c : cases)
    EXPECT_EQ(v4l2FrontFacing(c.card, c.bus, c.orientation), c.front) << c.card << " / " << c.bus;
}

TEST(V4l2Camera, EachNodeIsOpenedOnceAndTheStartedCameraCapturesWithItsDescriptor) {
  FakeV4l2 io;
  io.devices["video0"] = webcam("Integrated Camera");
  io.devices["video1"] = webcam("Integrated Camera");  // its metadata node
  // Without V4L2_CAP_VIDEO_CAPTURE the node must stay out of the list, although its name and bus
  // equal those of video0.
  io.devices["video1"].caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  io.devices["video2"] = webcam("Rear Camera");
  io.devices["video2"].rotation = 90;
  io.devices["video2"].frame = redYuyv(64, 32);
  io.otherFiles = {"videoX", "null", "media0"};
  {
    V4l2CameraSystem cams("/fake", nullptr, &io);
    // Listing repeatedly must give the same result without opening the nodes again, which the
    // count of opens below confirms.
    for (int i = 0; i < 3; ++i) {
      const auto list = cams.devices();
      ASSERT_EQ(list.size(), 2u);
      EXPECT_EQ(list[0].name, "Integrated Camera");
      EXPECT_TRUE(list[0].frontFacing);
      EXPECT_EQ(list[1].name, "Rear Camera");
      EXPECT_FALSE(list[1].frontFacing);
    }
    auto tex = cams.createTexture("Rear Camera", 64, 32);
    ASSERT_NE(tex, nullptr);
    tex->start();
    ASSERT_TRUE(tex->isPlaying());
    EXPECT_EQ(io.openCount(), 1) << "the listing's other descriptors are closed";
    cams.tick(0.0);
    EXPECT_EQ(tex->width(), 64);
    EXPECT_EQ(tex->videoRotationAngle(), 270);  // a 90 degree counter-clockwise correction
    // Still one open each after start(), so capture took over the descriptor the listing had
    // opened.
    for (const char* node : {"video0", "video1", "video2"}) EXPECT_EQ(io.devices[node].opens, 1) << node;
    tex->stop();
  }
  EXPECT_EQ(io.openCount(), 0);
}

TEST(V4l2Camera, MjpegAndYuyvPicturesArriveAsRgbaAndOtherFormatsWarnOnce) {
  const struct {
    const char* name;
    std::vector<FakeMode> modes;
    std::vector<std::uint8_t> frame;
    bool plays;
  } cases[] = {
      {"MJPEG only", {{V4L2_PIX_FMT_MJPEG, 64, 32}}, redJpeg(), true},
      {"YUYV only", {{V4L2_PIX_FMT_YUYV, 64, 32}}, redYuyv(64, 32), true},
      {"H.264 only", {{V4L2_PIX_FMT_H264, 64, 32}}, {1, 2, 3}, false},
  };
  // Stops here if the picture file is missing, which would otherwise look like a decoding failure
  // further down.
  ASSERT_GT(redJpeg().size(), 100u);
  for (const auto& c : cases) {
    // Declared before the camera system, as is the log, so that both outlive it: its destructor
    // may still close descriptors through this object.
    FakeV4l2 io;
    io.devices["video0"] = webcam("Cam", c.modes);
    io.devices["video0"].frame = c.frame;
    Log log;
    log.setTerminal(nullptr);
    log.setKeep(true);
    V4l2CameraSystem cams("/fake", &log, &io);
    auto tex = cams.createTexture("Cam", 64, 32);
    ASSERT_NE(tex, nullptr) << c.name;
    tex->start();
    cams.tick(0.0);
    // The second tick gives a repeated warning the chance to appear.
    cams.tick(0.1);
    EXPECT_EQ(tex->isPlaying(), c.plays) << c.name;
    std::vector<std::string> warnings;
    for (auto& e : log.entries()) warnings.push_back(e.message);
    if (!c.plays) {
      // Asserted, not just expected, because the lines below index the first entry.
      ASSERT_EQ(warnings.size(), 1u) << c.name << ::testing::PrintToString(warnings);
      EXPECT_EQ(log.entries()[0].level, LogLevel::Warning);
      EXPECT_THAT(warnings[0], ::testing::HasSubstr("'Cam' (/fake/video0) delivers no picture format"));
      EXPECT_EQ(io.openCount(), 0) << c.name;
      continue;
    }
    EXPECT_TRUE(warnings.empty()) << c.name << ::testing::PrintToString(warnings);
    ASSERT_EQ(tex->width(), 64) << c.name;
    ASSERT_EQ(tex->height(), 32) << c.name;
    EXPECT_GE(tex->version(), 1u) << c.name;
    const auto px = tex->pixels();
    // Byte offset of the pixel at row 16, column 32: (1024 + 32) * 4 = 4224. The loose limits on
    // its channels leave room for JPEG loss.
    const std::size_t mid = (16 * 64 + 32) * 4;
    EXPECT_GT(px[mid], 230) << c.name;
    EXPECT_LT(px[mid + 1], 30) << c.name;
    EXPECT_LT(px[mid + 2], 30) << c.name;
    EXPECT_EQ(px[mid + 3], 255) << c.name;
  }
}

TEST(V4l2Camera, ADamagedMjpegPictureIsSkipped) {
  FakeV4l2 io;
  io.devices["video0"] = webcam("Cam", {{V4L2_PIX_FMT_MJPEG, 64, 32}});
  // Starts with the JPEG start-of-image marker, but no valid segment follows, so the failure comes
  // from decoding and not from an empty frame.
  io.devices["video0"].frame = {0xff, 0xd8, 0x00, 0x11, 0x22, 0x33};
  V4l2CameraSystem cams("/fake", nullptr, &io);
  auto tex = cams.createTexture("Cam", 64, 32);
  ASSERT_NE(tex, nullptr);
  tex->start();
  ASSERT_TRUE(tex->isPlaying());
  for (int i = 0; i < 3; ++i) cams.tick(i * 0.1);
  // The camera keeps playing, yet version and size stay at zero because no picture was ever
  // accepted.
  EXPECT_EQ(tex->version(), 0u);
  EXPECT_EQ(tex->width(), 0);
}

TEST(V4l2Camera, AnEmptyListSaysWhy) {
  {
    FakeV4l2 io;
    V4l2CameraSystem cams("/fake", nullptr, &io);
    EXPECT_TRUE(cams.devices().empty());
    EXPECT_EQ(cams.whyNone(), "no video device in /fake");
    EXPECT_FALSE(cams.hasVideoNodes());
  }
  {
    FakeV4l2 io;
    io.devices["video0"] = webcam("Cam");
    // What opening a node gives when the user has no rights to it. The node exists, so
    // hasVideoNodes() is true although the list is empty.
    io.devices["video0"].refuseWith = EACCES;
    V4l2CameraSystem cams("/fake", nullptr, &io);
    EXPECT_TRUE(cams.devices().empty());
    EXPECT_THAT(cams.whyNone(), ::testing::HasSubstr("/fake/video0: Permission denied"));
    EXPECT_TRUE(cams.hasVideoNodes());
  }
  {
    FakeV4l2 io;
    io.devices["video0"] = webcam("Cam");
    V4l2CameraSystem cams("/fake", nullptr, &io);
    EXPECT_EQ(cams.devices().size(), 1u);
    // The reason is empty once a camera is found.
    EXPECT_EQ(cams.whyNone(), "");
  }
}

}  // namespace
}  // namespace fc::platform
