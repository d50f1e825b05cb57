#include "platform/camera/synthetic_camera.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace fc::platform {

namespace {

constexpr int kMaxSide = 8192;

bool readInt(std::string_view text, int& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

bool readSize(std::string_view text, int& w, int& h) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  return readInt(text.substr(0, x), w) && readInt(text.substr(x + 1), h) && w > 0 && h > 0 &&
         w <= kMaxSide && h <= kMaxSide;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  while (true) {
    const auto end = text.find(sep, begin);
    parts.push_back(text.substr(begin, end == std::string_view::npos ? text.npos : end - begin));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return parts;
}

// Reads one device; returns an error text naming the bad token, or "".
std::string readDevice(std::string_view text, SyntheticCameraSettings& out) {
  const auto tokens = split(text, ':');
  const std::string where = "in camera '" + std::string(text) + "'";
  if (tokens[0] == "front") {
    out.device.frontFacing = true;
  } else if (tokens[0] != "back") {
    return "camera setting: '" + std::string(tokens[0]) + "' " + where +
           " must be 'back' or 'front' (or the whole setting 'none' or 'v4l2')";
  }
  bool sized = false, rotated = false, named = false, changed = false;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string_view tok = tokens[i];
    const auto bad = [&](std::string_view why) {
      return "camera setting: bad option '" + std::string(tok) + "' " + where + ": " +
             std::string(why);
    };
    const auto twice = [&](std::string_view what) {
      return bad(std::string(what) + " is given twice");
    };
    if (tok == "mirror") {
      out.mirrored = true;
    } else if (tok.starts_with("rot=")) {
      if (rotated) return twice("the rotation");
      rotated = true;
      if (!readInt(tok.substr(4), out.rotation) ||
          (out.rotation != 0 && out.rotation != 90 && out.rotation != 180 && out.rotation != 270))
        return bad("the rotation must be 0, 90, 180 or 270");
    } else if (tok.starts_with("name=")) {
      if (named) return twice("the name");
      named = true;
      out.device.name = std::string(tok.substr(5));
      if (out.device.name.empty()) return bad("the name is empty");
    } else if (tok.starts_with("change=")) {
      if (changed) return twice("the size change");
      changed = true;
      if (!readInt(tok.substr(7), out.changeAfterFrames) || out.changeAfterFrames <= 0)
        return bad("the frame count must be a whole number above 0, as in change=30:640x480");
      if (i + 1 >= tokens.size() || !readSize(tokens[i + 1], out.changedWidth, out.changedHeight))
        return bad("must be followed by the new size, as in change=30:640x480");
      ++i;
    } else if (tok.find('x') != std::string_view::npos && tok.find('=') == std::string_view::npos) {
      if (sized) return twice("the size");
      sized = true;
      if (!readSize(tok, out.width, out.height))
        return bad("the size must be WIDTHxHEIGHT, each 1 to 8192, as in 1280x720");
    } else {
      return bad("expected WxH, rot=N, mirror, name=TEXT or change=N:WxH");
    }
  }
  return "";
}

// The moving test picture: colour bars over a grey ramp, with an inverted square that
// moves one step to the right per picture. Inverting twice restores a pixel, so moving
// the square touches only the old and the new square.
class SyntheticSource final : public CameraSource {
 public:
  explicit SyntheticSource(SyntheticCameraSettings s) : s_(std::move(s)) {}

  bool open(int, int) override {
    delivered_ = 0;
    return true;
  }
  void close() override {}

  bool capture(double) override {
    int w = s_.width, h = s_.height;
    if (s_.changeAfterFrames > 0 && delivered_ >= s_.changeAfterFrames) {
      w = s_.changedWidth;
      h = s_.changedHeight;
    }
    if (w != width_ || h != height_ || delivered_ == 0) {
      drawBackground(w, h);
    } else {
      invert(markerX_);
    }
    side_ = std::max(4, std::min(w, h) / 8);
    const int travel = std::max(1, w - side_ + 1);
    const int step = std::max(1, w / 120);
    markerX_ = static_cast<int>((static_cast<std::int64_t>(delivered_) * step) % travel);
    invert(markerX_);
    delivered_++;
    return true;
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  std::span<const std::uint8_t> pixels() const override { return pixels_; }
  bool verticallyMirrored() const override { return s_.mirrored; }
  int rotationAngle() const override { return s_.rotation; }

 private:
  void drawBackground(int w, int h) {
    width_ = w;
    height_ = h;
    pixels_.resize(static_cast<std::size_t>(w) * h * 4);
    static constexpr std::uint8_t bars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235},
                                                {16, 235, 16},   {235, 16, 235}, {235, 16, 16},
                                                {16, 16, 235},   {16, 16, 16}};
    const int barRows = h * 2 / 3;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = &pixels_[static_cast<std::size_t>(y) * w * 4];
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = row + x * 4;
        if (y < barRows) {
          const auto* c = bars[static_cast<std::int64_t>(x) * 8 / w];
          p[0] = c[0], p[1] = c[1], p[2] = c[2];
        } else {
          const auto g = static_cast<std::uint8_t>(w > 1 ? x * 255 / (w - 1) : 0);
          p[0] = p[1] = p[2] = g;
        }
        p[3] = 255;
      }
    }
  }

  void invert(int x0) {
    const int top = std::max(0, (height_ * 2 / 3 - side_) / 2);
    const int x1 = std::min(width_, x0 + side_), y1 = std::min(height_, top + side_);
    for (int y = top; y < y1; ++y) {
      std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x0) * 4];
      for (int x = x0; x < x1; ++x, p += 4) p[0] ^= 255, p[1] ^= 255, p[2] ^= 255;
    }
  }

  SyntheticCameraSettings s_;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0, height_ = 0;
  int delivered_ = 0;
  int side_ = 0;
  int markerX_ = 0;
};

}  // namespace

SyntheticCameraList parseSyntheticCameras(std::string_view setting) {
  SyntheticCameraList list;
  if (setting == "none") return list;
  if (setting.empty()) {
    list.error = "camera setting is empty: give a device list such as '" +
                 std::string(kDefaultCameraSetting) + "', or 'none' for no camera";
    return list;
  }
  int backs = 0, fronts = 0;
  for (std::string_view text : split(setting, ',')) {
    SyntheticCameraSettings cam;
    if (text.empty()) {
      list.error = "camera setting: empty camera between commas in '" + std::string(setting) + "'";
      list.devices.clear();
      return list;
    }
    if (std::string e = readDevice(text, cam); !e.empty()) {
      list.error = std::move(e);
      list.devices.clear();
      return list;
    }
    int& count = cam.device.frontFacing ? fronts : backs;
    if (cam.device.name.empty()) {
      cam.device.name = cam.device.frontFacing ? "Front Camera" : "Back Camera";
      if (count > 0) cam.device.name += " " + std::to_string(count + 1);
    }
    count++;
    for (const auto& other : list.devices) {
      if (other.device.name == cam.device.name) {
        list.error = "camera setting: two cameras are named '" + cam.device.name +
                     "'; give one of them name=TEXT";
        list.devices.clear();
        return list;
      }
    }
    list.devices.push_back(std::move(cam));
  }
  return list;
}

SyntheticCameraSystem::SyntheticCameraSystem(std::vector<SyntheticCameraSettings> cameras)
    : cameras_(std::move(cameras)) {}

std::vector<CameraDevice> SyntheticCameraSystem::devices() const {
  std::vector<CameraDevice> out;
  out.reserve(cameras_.size());
  for (const auto& c : cameras_) out.push_back(c.device);
  return out;
}

std::unique_ptr<CameraSource> SyntheticCameraSystem::makeSource(const CameraDevice& device) {
  for (const auto& c : cameras_)
    if (c.device.name == device.name) return std::make_unique<SyntheticSource>(c);
  return nullptr;
}

}  // namespace fc::platform
