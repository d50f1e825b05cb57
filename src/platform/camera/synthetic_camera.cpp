#include "platform/camera/synthetic_camera.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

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
  bool sized = false, rotated = false, named = false, changed = false, timed = false, patterned = false;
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
    } else if (tok.starts_with("fps=")) {
      if (timed) return twice("the frame rate");
      timed = true;
      if (!readInt(tok.substr(4), out.fps) || out.fps < 1 || out.fps > 240)
        return bad("the frame rate must be a whole number from 1 to 240");
    } else if (tok.starts_with("pattern=")) {
      if (patterned) return twice("the pattern");
      patterned = true;
      const std::string_view name = tok.substr(8);
      if (name == "room")
        out.pattern = SyntheticCameraSettings::Pattern::Room;
      else if (name == "bars")
        out.pattern = SyntheticCameraSettings::Pattern::Bars;
      else
        return bad("the pattern must be room or bars");
    } else if (tok.find('x') != std::string_view::npos && tok.find('=') == std::string_view::npos) {
      if (sized) return twice("the size");
      sized = true;
      if (!readSize(tok, out.width, out.height))
        return bad("the size must be WIDTHxHEIGHT, each 1 to 8192, as in 1280x720");
    } else {
      return bad("expected WxH, rot=N, mirror, name=TEXT, change=N:WxH, fps=N or pattern=room|bars");
    }
  }
  return "";
}

// Where the pixels of a delivered picture sit in the upright picture (the picture turned
// clockwise by the rotation after its vertical mirroring is undone), and back.
struct Orientation {
  int w = 0, h = 0, rotation = 0;
  bool mirrored = false;

  int uprightWidth() const { return rotation % 180 ? h : w; }
  int uprightHeight() const { return rotation % 180 ? w : h; }
  void toBuffer(int u, int v, int& x, int& y) const {
    int y1 = 0;
    switch (rotation) {
      case 90: x = v, y1 = h - 1 - u; break;
      case 180: x = w - 1 - u, y1 = h - 1 - v; break;
      case 270: x = w - 1 - v, y1 = u; break;
      default: x = u, y1 = v; break;
    }
    y = mirrored ? h - 1 - y1 : y1;
  }
  void toUpright(int x, int y, int& u, int& v) const {
    const int y1 = mirrored ? h - 1 - y : y;
    switch (rotation) {
      case 90: u = h - 1 - y1, v = x; break;
      case 180: u = w - 1 - x, v = h - 1 - y1; break;
      case 270: u = y1, v = w - 1 - x; break;
      default: u = x, v = y1; break;
    }
  }
  bool operator==(const Orientation&) const = default;
};

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

// The buffer rectangle that an upright rectangle covers.
Box toBuffer(const Orientation& o, Box upright) {
  int ax, ay, bx, by;
  o.toBuffer(upright.x0, upright.y0, ax, ay);
  o.toBuffer(upright.x1 - 1, upright.y1 - 1, bx, by);
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1};
}

float smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

struct Rgb {
  float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A softly lit room with a person in front of the camera, in upright pixels U x V. The wall
// behind the head depends only on the row, so moving the head sideways is a shift of the
// band of rows that holds it.
class Room {
 public:
  Room(int U, int V) : U_(static_cast<float>(U)), V_(static_cast<float>(V)) {
    // The figure is sized by the width of a portrait picture of this height, so that a
    // landscape picture shows it as small as a phone held upright would.
    const float u = std::min(U_, V_ * 9.0f / 16.0f);
    cx_ = 0.5f * U_;
    cy_ = 0.40f * V_;
    rx_ = 0.15f * u;
    ry_ = 0.19f * u;
    neckHalf_ = 0.06f * u;
    shoulderTop_ = cy_ + ry_ + 0.06f * u;
    bodyRx_ = 0.46f * u;
    bodyRy_ = 0.17f * u;
    edge_ = std::max(1.0f, u / 400.0f);
    amplitude_ = std::max(1, static_cast<int>(u) / 160);
    straightFrom_ = shoulderTop_ + bodyRy_;
    for (int x = 0; x < U; ++x) {
      const float px = static_cast<float>(x) + 0.5f, du = std::abs(px - cx_);
      const float light = 0.9f + 0.1f * (1.0f - (px - cx_ + bodyRx_) / (2.0f * bodyRx_));
      body_.push_back({Rgb{58 * light, 84 * light, 112 * light}, 1.0f - smooth(bodyRx_ - edge_, bodyRx_ + edge_, du)});
    }
    wall_.resize(static_cast<std::size_t>(V));
    for (int v = 0; v < V; ++v) wall_[static_cast<std::size_t>(v)] = wallAt(static_cast<float>(v) + 0.5f);
    makeDecor(U, V);
  }

  // The rows of the head and neck, and the columns the head reaches at either end of its
  // sway, with `margin` more on both sides.
  Box headBand(int margin) const {
    const int reach = static_cast<int>(std::ceil(rx_ * 1.1f + edge_)) + amplitude_ + margin;
    const int x0 = std::max(0, static_cast<int>(cx_) - reach);
    const int x1 = std::min(static_cast<int>(U_), static_cast<int>(cx_) + reach + 1);
    const int y0 = std::max(0, static_cast<int>(cy_ - ry_ * 1.15f - edge_) - 1);
    const int y1 = std::clamp(static_cast<int>(shoulderTop_ - 2.0f * edge_) - 1, y0, static_cast<int>(V_));
    return {x0, y0, x1, y1};
  }
  int amplitude() const { return amplitude_; }

  // Sideways offset of the head in picture n (0-based) at `fps`: a slow, uneven sway of a
  // few pixels, so that only a few pictures a second redraw the head.
  int sway(int n, int fps) const {
    const double t = static_cast<double>(n) / fps;
    const double s = 0.75 * std::sin(t * 0.9) + 0.25 * std::sin(t * 2.3 + 1.0);
    return static_cast<int>(std::lround(s * amplitude_));
  }

  // Upright pixels [u0, u1) of row vi, RGBA. The same colours as pixel(), faster: the wall
  // is one colour a row and the shirt below the shoulders one colour a column, so only the
  // window, the picture frame and the head and shoulders are worked out pixel by pixel.
  void span(int vi, int u0, int u1, std::uint8_t* out) const {
    const float v = static_cast<float>(vi) + 0.5f;
    std::uint8_t wall[4];
    pack(wall_[static_cast<std::size_t>(vi)], wall);
    for (int u = u0; u < u1; ++u) std::memcpy(out + (u - u0) * 4, wall, 4);
    auto slow = [&](int from, int to) {
      for (int u = std::max(from, u0); u < std::min(to, u1); ++u) pixel(u, vi, out + (u - u0) * 4);
    };
    const Decor& row = rows_[static_cast<std::size_t>(vi)];
    if (row.window > 0.0f) slow(0, static_cast<int>(std::ceil(0.30f * U_)) + 1);
    if (row.frame > 0.0f) slow(static_cast<int>(0.72f * U_), static_cast<int>(std::ceil(0.97f * U_)) + 1);
    if (v < cy_ - ry_ * 1.2f) return;
    const bool straight = v > straightFrom_ && v > cy_ + ry_ * 1.2f;
    const float half = v < shoulderTop_ + edge_ ? rx_ * 1.15f + edge_ * 2.0f : bodyRx_ + edge_ * 2.0f;
    const int from = std::max(0, static_cast<int>(cx_ - half) - 1);
    const int to = std::min(static_cast<int>(U_), static_cast<int>(std::ceil(cx_ + half)) + 1);
    if (!straight) {
      slow(from, to);
      return;
    }
    const Rgb w = wall_[static_cast<std::size_t>(vi)];
    for (int u = std::max(from, u0); u < std::min(to, u1); ++u) {
      const Shirt& b = body_[static_cast<std::size_t>(u)];
      if (b.cover >= 1.0f)
        pack(b.colour, out + (u - u0) * 4);
      else if (b.cover > 0.0f)
        pack(mix(w, b.colour, b.cover), out + (u - u0) * 4);
    }
  }

  void pixel(int ui, int vi, std::uint8_t* out) const {
    const float u = static_cast<float>(ui) + 0.5f, v = static_cast<float>(vi) + 0.5f;
    Rgb c = wall_[static_cast<std::size_t>(vi)];
    c = decor(ui, vi, c);
    if (v > straightFrom_ && v > cy_ + ry_ * 1.2f) {  // the shirt, the same in every row
      const Shirt& b = body_[static_cast<std::size_t>(ui)];
      if (b.cover > 0.0f) c = mix(c, b.colour, b.cover);
    } else {
      c = person(u, v, c);
    }
    pack(c, out);
  }

  static void pack(Rgb c, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0f, 255.0f));
    out[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0f, 255.0f));
    out[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0f, 255.0f));
    out[3] = 255;
  }

 private:
  Rgb wallAt(float v) const {
    const float y = v / V_;
    const Rgb top{206, 196, 184}, low{176, 164, 150}, floorNear{112, 90, 74}, floorFar{92, 72, 60};
    const Rgb wall = mix(top, low, smooth(0.0f, 0.8f, y));
    const Rgb floor = mix(floorNear, floorFar, smooth(0.8f, 1.0f, y));
    return mix(wall, floor, smooth(0.79f, 0.81f, y));
  }

  // A window on the left and a framed picture on the right, both away from the head band.
  // Both are rectangles with soft edges, so their cover is a column factor times a row
  // factor, worked out once per column and per row.
  struct Decor {
    float window = 0, frame = 0, art = 0;
    bool bar = false;
    Rgb sky{0, 0, 0}, canvas{0, 0, 0};
  };
  void makeDecor(int U, int V) {
    const float e = 0.006f;
    auto box = [&](float a, float b, float t) { return smooth(a, a + e, t) * (1.0f - smooth(b - e, b, t)); };
    for (int u = 0; u < U; ++u) {
      const float x = (static_cast<float>(u) + 0.5f) / U_;
      Decor d;
      d.window = x < 0.30f ? box(0.03f, 0.25f, x) : 0.0f;
      d.frame = x > 0.72f && x < 0.97f ? box(0.75f, 0.94f, x) : 0.0f;
      d.art = x > 0.72f && x < 0.97f ? box(0.765f, 0.925f, x) : 0.0f;
      d.bar = std::abs(x - 0.14f) < 0.006f;
      columns_.push_back(d);
    }
    for (int v = 0; v < V; ++v) {
      const float y = (static_cast<float>(v) + 0.5f) / V_;
      Decor d;
      d.window = y > 0.06f && y < 0.48f ? box(0.09f, 0.44f, y) : 0.0f;
      d.frame = y > 0.14f && y < 0.36f ? box(0.17f, 0.33f, y) : 0.0f;
      d.art = y > 0.14f && y < 0.36f ? box(0.18f, 0.32f, y) : 0.0f;
      d.bar = std::abs(y - 0.27f) < 0.004f;
      d.sky = mix(Rgb{228, 236, 242}, Rgb{206, 222, 234}, y * 2.0f);
      d.canvas = mix(Rgb{128, 150, 128}, Rgb{176, 170, 130}, (y - 0.18f) / 0.14f);
      rows_.push_back(d);
    }
  }
  Rgb decor(int u, int v, Rgb c) const {
    const Decor& col = columns_[static_cast<std::size_t>(u)];
    const Decor& row = rows_[static_cast<std::size_t>(v)];
    if (const float inside = col.window * row.window; inside > 0.0f)
      c = mix(c, col.bar || row.bar ? Rgb{168, 156, 144} : row.sky, inside);
    if (const float frame = col.frame * row.frame; frame > 0.0f) {
      c = mix(c, Rgb{96, 78, 62}, frame);
      c = mix(c, row.canvas, col.art * row.art);
    }
    return c;
  }

  // Coverage of an ellipse, soft over `edge_` pixels.
  float ellipse(float u, float v, float cx, float cy, float rx, float ry) const {
    const float dx = (u - cx) / rx, dy = (v - cy) / ry;
    const float d2 = dx * dx + dy * dy;
    const float e = edge_ / std::min(rx, ry);
    if (d2 >= (1.0f + e) * (1.0f + e)) return 0.0f;  // outside and inside without the root
    if (d2 <= (1.0f - e) * (1.0f - e)) return 1.0f;
    return 1.0f - smooth(1.0f - e, 1.0f + e, std::sqrt(d2));
  }

  // The person at rest: neck, shirt, face and hair.
  Rgb person(float u, float v, Rgb c) const {
    const float du = std::abs(u - cx_);
    if (v < cy_ - ry_ * 1.2f || du > bodyRx_ + edge_ * 2.0f) return c;
    if (v < shoulderTop_ + edge_ && du > rx_ * 1.15f + edge_ * 2.0f) return c;
    // Neck, under the head and the shirt.
    if (du < neckHalf_ + edge_ && v > cy_) {
      const float neck = (1.0f - smooth(neckHalf_ - edge_, neckHalf_ + edge_, du)) * smooth(cy_, cy_ + edge_, v);
      c = mix(c, Rgb{170, 124, 100}, neck);
    }
    // Shoulders: the top half of a wide ellipse, straight down from its widest row.
    if (v > shoulderTop_ - edge_) {
      const float body = v < shoulderTop_ + bodyRy_ ? ellipse(u, v, cx_, shoulderTop_ + bodyRy_, bodyRx_, bodyRy_)
                                                     : 1.0f - smooth(bodyRx_ - edge_, bodyRx_ + edge_, du);
      if (body > 0.0f) {
        const float light = 0.9f + 0.1f * (1.0f - (u - cx_ + bodyRx_) / (2.0f * bodyRx_));
        c = mix(c, Rgb{58 * light, 84 * light, 112 * light}, body);
      }
      if (v > cy_ + ry_ * 1.1f) return c;  // below the head
    }
    if (du > rx_ * 1.1f + edge_) return c;
    // Face, lit from the window side.
    const float face = std::abs(v - cy_) < ry_ + edge_ ? ellipse(u, v, cx_, cy_, rx_, ry_) : 0.0f;
    if (face > 0.0f) {
      const float side = (u - cx_) / rx_;
      const float shade = 1.0f - 0.12f * side - 0.08f * smooth(0.2f, 1.0f, (v - cy_) / ry_);
      c = mix(c, Rgb{214 * shade, 168 * shade, 142 * shade}, face);
      // Eyes and mouth, faint.
      if (std::abs(v - (cy_ - 0.05f * ry_)) < 0.06f * ry_ + edge_) {
        for (const float ex : {-0.38f, 0.38f}) {
          const float eye = ellipse(u, v, cx_ + ex * rx_, cy_ - 0.05f * ry_, 0.11f * rx_, 0.06f * ry_);
          c = mix(c, Rgb{70, 52, 46}, eye * face);
        }
      }
      if (std::abs(v - (cy_ + 0.48f * ry_)) < 0.05f * ry_ + edge_) {
        const float mouth = ellipse(u, v, cx_, cy_ + 0.48f * ry_, 0.28f * rx_, 0.05f * ry_);
        c = mix(c, Rgb{150, 90, 86}, mouth * face);
      }
    }
    // Hair: a cap over the top of the head.
    if (v < cy_ + 0.4f * ry_ + edge_) {
      const float cap = ellipse(u, v, cx_, cy_ - 0.08f * ry_, rx_ * 1.08f, ry_ * 1.02f);
      if (cap > 0.0f) {
        const float fringe = 1.0f - smooth(cy_ - 0.42f * ry_, cy_ - 0.30f * ry_, v + 0.12f * du);
        const float sides = smooth(0.80f * rx_, 0.92f * rx_, du) * (1.0f - smooth(cy_ + 0.1f * ry_, cy_ + 0.4f * ry_, v));
        c = mix(c, Rgb{58, 40, 32}, cap * std::max(fringe, sides));
      }
    }
    return c;
  }

  struct Shirt {
    Rgb colour;
    float cover;
  };
  float U_, V_;
  float cx_, cy_, rx_, ry_, neckHalf_, shoulderTop_, bodyRx_, bodyRy_, edge_, straightFrom_;
  int amplitude_;
  std::vector<Rgb> wall_;     // per row
  std::vector<Shirt> body_;   // per column, below the shoulders
  std::vector<Decor> columns_, rows_;
};

}  // namespace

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
