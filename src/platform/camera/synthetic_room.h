#pragma once
// What a synthetic camera films, drawn in software: a softly lit room with a person in
// front of the camera, and where its pixels sit in a delivered (turned, mirrored) picture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fc::platform::synthetic {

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
inline Box toBuffer(const Orientation& o, Box upright) {
  int ax, ay, bx, by;
  o.toBuffer(upright.x0, upright.y0, ax, ay);
  o.toBuffer(upright.x1 - 1, upright.y1 - 1, bx, by);
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1};
}

struct Rgb {
  float r, g, b;
};

// A softly lit room with a person in front of the camera, in upright pixels U x V. The wall
// behind the head depends only on the row, so moving the head sideways is a shift of the
// band of rows that holds it.
class Room {
 public:
  Room(int U, int V);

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
  void span(int vi, int u0, int u1, std::uint8_t* out) const;
  void pixel(int ui, int vi, std::uint8_t* out) const;

  static void pack(Rgb c, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0f, 255.0f));
    out[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0f, 255.0f));
    out[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0f, 255.0f));
    out[3] = 255;
  }

 private:
  Rgb wallAt(float v) const;

  // A window on the left and a framed picture on the right, both away from the head band.
  // Both are rectangles with soft edges, so their cover is a column factor times a row
  // factor, worked out once per column and per row.
  struct Decor {
    float window = 0, frame = 0, art = 0;
    bool bar = false;
    Rgb sky{0, 0, 0}, canvas{0, 0, 0};
  };
  void makeDecor(int U, int V);
  Rgb decor(int u, int v, Rgb c) const;

  // Coverage of an ellipse, soft over `edge_` pixels.
  float ellipse(float u, float v, float cx, float cy, float rx, float ry) const;

  // The person at rest: neck, shirt, face and hair.
  Rgb person(float u, float v, Rgb c) const;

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

}  // namespace fc::platform::synthetic
