#include "platform/camera/synthetic_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/camera/synthetic_room.h"

namespace fc::platform {

using synthetic::Box;
using synthetic::Orientation;
using synthetic::Room;

namespace detail {

// What synthetic cameras of one system share: the head band of each picture geometry
// (drawn once) and the room pictures of cameras that have been closed, so that a camera
// opened again starts from a finished room instead of drawing it anew.
class PictureCache {
 public:
  // The head and neck at rest in buffer orientation, wider than the band along the
  // direction in which the head sways, so every sway is a shifted copy of it.
  struct Band {
    Box dest;                // buffer rectangle redrawn for each sway
    Box source;              // buffer rectangle of `pixels`
    int dx = 0, dy = 0;      // buffer step of one upright column to the right
    std::vector<std::uint8_t> pixels;
  };
  struct Entry {
    Orientation orientation;
    std::shared_ptr<const Room> room;
    std::shared_ptr<const Band> band;
  };

  const Entry& entry(const Orientation& o) {
    for (const Entry& e : entries_)
      if (e.orientation == o) return e;
    Entry e;
    e.orientation = o;
    auto room = std::make_shared<Room>(o.uprightWidth(), o.uprightHeight());
    auto band = std::make_shared<Band>();
    // The band keeps `a` columns of the picture on either side, for the widest sway.
    const int a = room->amplitude();
    Box upright = room->headBand(0);
    upright.x0 = std::max(upright.x0, a);
    upright.x1 = std::min(upright.x1, o.uprightWidth() - a);
    if (upright.width() <= 0 || upright.height() <= 0) {  // too small a picture to sway in
      e.room = std::move(room);
      e.band = std::move(band);
      entries_.push_back(std::move(e));
      return entries_.back();
    }
    band->dest = toBuffer(o, upright);
    band->source = toBuffer(o, Box{upright.x0 - a, upright.y0, upright.x1 + a, upright.y1});
    int ax, ay, bx, by;
    o.toBuffer(0, 0, ax, ay);
    o.toBuffer(1, 0, bx, by);
    band->dx = bx - ax;
    band->dy = by - ay;
    const Box& s = band->source;
    band->pixels.resize(static_cast<std::size_t>(s.width()) * s.height() * 4);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(upright.width() + 2 * a) * 4);
    for (int v = upright.y0; v < upright.y1; ++v) {
      room->span(v, upright.x0 - a, upright.x1 + a, row.data());
      for (int u = upright.x0 - a; u < upright.x1 + a; ++u) {
        int x, y;
        o.toBuffer(u, v, x, y);
        std::memcpy(&band->pixels[(static_cast<std::size_t>(y - s.y0) * s.width() + (x - s.x0)) * 4],
                    &row[static_cast<std::size_t>(u - (upright.x0 - a)) * 4], 4);
      }
    }
    e.room = std::move(room);
    e.band = std::move(band);
    entries_.push_back(std::move(e));
    return entries_.back();
  }

  // A room picture of this geometry left by a closed camera, or an empty vector.
  std::vector<std::uint8_t> takePicture(const Orientation& o) {
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
      if (it->first == o) {
        std::vector<std::uint8_t> p = std::move(it->second);
        spare_.erase(it);
        return p;
      }
    }
    return {};
  }
  void givePicture(const Orientation& o, std::vector<std::uint8_t> pixels) {
    if (pixels.empty()) return;
    if (spare_.size() >= kMaxSpare) spare_.erase(spare_.begin());
    spare_.emplace_back(o, std::move(pixels));
  }

 private:
  static constexpr std::size_t kMaxSpare = 2;
  std::vector<Entry> entries_;
  std::vector<std::pair<Orientation, std::vector<std::uint8_t>>> spare_;
};

}  // namespace detail

namespace {

// One synthetic camera. Room pictures: the room is drawn once, then each picture in which
// the head's sway changes copies the head band shifted. Bars: colour bars over a grey
// ramp with an inverted square that moves one step to the right per picture; inverting
// twice restores a pixel, so moving the square touches only the old and the new square.
class SyntheticSource final : public CameraSource {
 public:
  SyntheticSource(SyntheticCameraSettings s, std::shared_ptr<detail::PictureCache> cache)
      : s_(std::move(s)), cache_(std::move(cache)) {}
  ~SyntheticSource() override { releasePicture(); }

  bool open(int, int) override {
    delivered_ = 0;
    slot_ = 0;
    return true;
  }
  void close() override {}

  bool capture(double time) override {
    // Picture k is due at the time of the first picture plus k / fps; a late tick takes the
    // latest due picture and skips the ones it missed.
    constexpr double kSlack = 1e-6;
    if (delivered_ == 0) {
      first_ = time;
    } else if (time + kSlack < first_ + static_cast<double>(slot_) / s_.fps) {
      return false;
    }
    slot_ = static_cast<std::int64_t>(std::floor((time - first_ + kSlack) * s_.fps)) + 1;

    int w = s_.width, h = s_.height;
    if (s_.changeAfterFrames > 0 && delivered_ >= s_.changeAfterFrames) {
      w = s_.changedWidth;
      h = s_.changedHeight;
    }
    if (s_.pattern == SyntheticCameraSettings::Pattern::Bars)
      drawBars(w, h);
    else
      drawRoom(w, h);
    delivered_++;
    return true;
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  std::span<const std::uint8_t> pixels() const override { return pixels_; }
  bool verticallyMirrored() const override { return s_.mirrored; }
  int rotationAngle() const override { return s_.rotation; }

 private:
  void releasePicture() {
    if (s_.pattern == SyntheticCameraSettings::Pattern::Room && !pixels_.empty())
      cache_->givePicture(orientation_, std::move(pixels_));
    pixels_.clear();
  }

  void drawRoom(int w, int h) {
    const Orientation o{w, h, s_.rotation, s_.mirrored};
    const detail::PictureCache::Entry& e = cache_->entry(o);
    bool redraw = delivered_ == 0;
    if (pixels_.empty() || !(o == orientation_)) {
      releasePicture();
      orientation_ = o;
      width_ = w;
      height_ = h;
      pixels_ = cache_->takePicture(o);
      if (pixels_.empty()) {
        pixels_.resize(static_cast<std::size_t>(w) * h * 4);
        drawWhole(o, *e.room);
      }
      redraw = true;
    }
    const int sway = e.room->sway(delivered_, s_.fps);
    if (!redraw && sway == sway_) return;
    sway_ = sway;
    // The picture at a sway s is the picture at rest shifted by s upright columns: buffer
    // pixel p of the band takes band pixel p - s * step.
    const auto& b = *e.band;
    if (b.pixels.empty()) return;
    const int sx = -sway * b.dx, sy = -sway * b.dy;
    const std::size_t rowBytes = static_cast<std::size_t>(b.dest.width()) * 4;
    for (int y = b.dest.y0; y < b.dest.y1; ++y) {
      const int fromY = y + sy - b.source.y0, fromX = b.dest.x0 + sx - b.source.x0;
      std::memcpy(&pixels_[(static_cast<std::size_t>(y) * w + b.dest.x0) * 4],
                  &b.pixels[(static_cast<std::size_t>(fromY) * b.source.width() + fromX) * 4], rowBytes);
    }
  }

  // The room at rest, a tile at a time: each tile's upright rows are drawn into a small
  // buffer, then turned into place.
  void drawWhole(const Orientation& o, const Room& room) {
    constexpr int kTile = 64;
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(kTile) * kTile * 4);
    for (int ty = 0; ty < o.h; ty += kTile)
      for (int tx = 0; tx < o.w; tx += kTile) {
        const Box buffer{tx, ty, std::min(o.w, tx + kTile), std::min(o.h, ty + kTile)};
        int au, av, bu, bv;
        o.toUpright(buffer.x0, buffer.y0, au, av);
        o.toUpright(buffer.x1 - 1, buffer.y1 - 1, bu, bv);
        const Box up{std::min(au, bu), std::min(av, bv), std::max(au, bu) + 1, std::max(av, bv) + 1};
        for (int v = up.y0; v < up.y1; ++v)
          room.span(v, up.x0, up.x1, &tile[static_cast<std::size_t>(v - up.y0) * kTile * 4]);
        for (int y = buffer.y0; y < buffer.y1; ++y)
          for (int x = buffer.x0; x < buffer.x1; ++x) {
            int u, v;
            o.toUpright(x, y, u, v);
            std::memcpy(&pixels_[(static_cast<std::size_t>(y) * o.w + x) * 4],
                        &tile[(static_cast<std::size_t>(v - up.y0) * kTile + (u - up.x0)) * 4], 4);
          }
      }
  }

  void drawBars(int w, int h) {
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
  }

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
  std::shared_ptr<detail::PictureCache> cache_;
  std::vector<std::uint8_t> pixels_;
  Orientation orientation_;
  int width_ = 0, height_ = 0;
  int delivered_ = 0;
  std::int64_t slot_ = 0;
  double first_ = 0.0;
  int sway_ = 0;
  int side_ = 0;
  int markerX_ = 0;
};

}  // namespace

SyntheticCameraSystem::SyntheticCameraSystem(std::vector<SyntheticCameraSettings> cameras)
    : cameras_(std::move(cameras)), cache_(std::make_shared<detail::PictureCache>()) {}

SyntheticCameraSystem::~SyntheticCameraSystem() = default;

std::vector<CameraDevice> SyntheticCameraSystem::devices() const {
  std::vector<CameraDevice> out;
  out.reserve(cameras_.size());
  for (const auto& c : cameras_) out.push_back(c.device);
  return out;
}

std::unique_ptr<CameraSource> SyntheticCameraSystem::makeSource(const CameraDevice& device) {
  for (const auto& c : cameras_)
    if (c.device.name == device.name) return std::make_unique<SyntheticSource>(c, cache_);
  return nullptr;
}

}  // namespace fc::platform
