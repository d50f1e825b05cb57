/*
 * Paints a room with a seated figure into RGBA bytes, for a picture size fixed at construction.
 * The constructor turns that size into figure measurements and fills tables: a wall colour per
 * row, a shirt colour per column, and decor factors for both. span() lays the wall colour over a
 * run of one row, then repaints just the columns where something else may show. It mostly hands
 * those to pixel(), which layers decor and then the figure over the wall. Drawing is const and
 * only reads the tables, so the bounds in span() have to agree with those in makeDecor() and
 * person().
 */
#include "platform/camera/synthetic_room.h"

#include <cstring>

namespace fc::platform::synthetic {

namespace {

// Gives 0 up to edge0, 1 from edge1 on and an S-shaped rise between, flat at both ends; a quarter
// of the way gives 0.156. The edges must differ, since their distance is the divisor.
float smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Leaves t unclamped, so a t outside 0..1 runs past the two colours.
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

}  // namespace

// The measurements come first because the tables below are computed from them. A 1080 x 1920
// picture gives u = 1080, a 1920 x 1080 one u = 607.5.
Room::Room(int U, int V) : U_(static_cast<float>(U)), V_(static_cast<float>(V)) {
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
  // Half the width of a soft outline, in pixels; it stays at 1 until u passes 400, so small
  // pictures keep smooth edges.
  edge_ = std::max(1.0f, u / 400.0f);
  amplitude_ = std::max(1, static_cast<int>(u) / 160);
  // The widest row of the shoulder ellipse. Below it the shirt depends on the column alone, which
  // is what makes body_ possible.
  straightFrom_ = shoulderTop_ + bodyRy_;
  for (int x = 0; x < U; ++x) {
    const float px = static_cast<float>(x) + 0.5f, du = std::abs(px - cx_);
    // Falls from 1.0 at the shirt's left edge to 0.9 at its right. person() repeats this formula
    // for the shoulders, so change both together or a seam appears at straightFrom_.
    const float light = 0.9f + 0.1f * (1.0f - (px - cx_ + bodyRx_) / (2.0f * bodyRx_));
    body_.push_back({Rgb{58 * light, 84 * light, 112 * light}, 1.0f - smooth(bodyRx_ - edge_, bodyRx_ + edge_, du)});
  }
  wall_.resize(static_cast<std::size_t>(V));
  for (int v = 0; v < V; ++v) wall_[static_cast<std::size_t>(v)] = wallAt(static_cast<float>(v) + 0.5f);
  makeDecor(U, V);
}

// Needs vi inside the picture and [u0, u1) inside its columns; out starts at pixel u0, not at
// column 0. An empty range writes nothing.
void Room::span(int vi, int u0, int u1, std::uint8_t* out) const {
  const float v = static_cast<float>(vi) + 0.5f;
  std::uint8_t wall[4];
  pack(wall_[static_cast<std::size_t>(vi)], wall);
  for (int u = u0; u < u1; ++u) std::memcpy(out + (u - u0) * 4, wall, 4);
  // Overwrites wall pixels through pixel(), clipped to the requested run.
  auto slow = [&](int from, int to) {
    for (int u = std::max(from, u0); u < std::min(to, u1); ++u) pixel(u, vi, out + (u - u0) * 4);
  };
  const Decor& row = rows_[static_cast<std::size_t>(vi)];
  // These column limits enclose the ones makeDecor() uses. A window or frame moved there beyond
  // them would be cut off here.
  if (row.window > 0.0f) slow(0, static_cast<int>(std::ceil(0.30f * U_)) + 1);
  if (row.frame > 0.0f) slow(static_cast<int>(0.72f * U_), static_cast<int>(std::ceil(0.97f * U_)) + 1);
  if (v < cy_ - ry_ * 1.2f) return;
  // The same test as in pixel(), so both take the shirt from body_ in the same rows.
  const bool straight = v > straightFrom_ && v > cy_ + ry_ * 1.2f;
  // Follows the two side limits in person(): narrow beside the head, wide from the shoulders down.
  const float half = v < shoulderTop_ + edge_ ? rx_ * 1.15f + edge_ * 2.0f : bodyRx_ + edge_ * 2.0f;
  const int from = std::max(0, static_cast<int>(cx_ - half) - 1);
  const int to = std::min(static_cast<int>(U_), static_cast<int>(std::ceil(cx_ + half)) + 1);
  if (!straight) {
    slow(from, to);
    return;
  }
  const Rgb w = wall_[static_cast<std::size_t>(vi)];
  // Blends with the bare wall and skips decor(), so it relies on window and frame ending above
  // these rows. At 1080 x 1920 they end by row 845 and this starts near row 1222.
  for (int u = std::max(from, u0); u < std::min(to, u1); ++u) {
    const Shirt& b = body_[static_cast<std::size_t>(u)];
    if (b.cover >= 1.0f)
      pack(b.colour, out + (u - u0) * 4);
    else if (b.cover > 0.0f)
      pack(mix(w, b.colour, b.cover), out + (u - u0) * 4);
  }
}

// Works from back to front: wall, window or picture, then the figure. Colours stay in float until
// pack(), so soft edges are not rounded between layers.
void Room::pixel(int ui, int vi, std::uint8_t* out) const {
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

Rgb Room::wallAt(float v) const {
  const float y = v / V_;
  const Rgb top{206, 196, 184}, low{176, 164, 150}, floorNear{112, 90, 74}, floorFar{92, 72, 60};
  const Rgb wall = mix(top, low, smooth(0.0f, 0.8f, y));
  const Rgb floor = mix(floorNear, floorFar, smooth(0.8f, 1.0f, y));
  return mix(wall, floor, smooth(0.79f, 0.81f, y));
}

void Room::makeDecor(int U, int V) {
  const float e = 0.006f;
  // Both soft edges lie inside [a, b], so the factor is 0 at a and b themselves. Their width e is
  // a fraction of the picture's width for columns and of its height for rows.
  auto box = [&](float a, float b, float t) { return smooth(a, a + e, t) * (1.0f - smooth(b - e, b, t)); };
  for (int u = 0; u < U; ++u) {
    const float x = (static_cast<float>(u) + 0.5f) / U_;
    Decor d;
    d.window = x < 0.30f ? box(0.03f, 0.25f, x) : 0.0f;
    d.frame = x > 0.72f && x < 0.97f ? box(0.75f, 0.94f, x) : 0.0f;
    d.art = x > 0.72f && x < 0.97f ? box(0.765f, 0.925f, x) : 0.0f;
    // Window bars have hard edges, and a pixel belongs to one if either its column or its row is
    // marked.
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
    // The blend runs from 0 to 1 over 0.18 to 0.32, the rows of the art. Other rows get values
    // beyond the two colours, but there art is 0 and they do not show.
    d.canvas = mix(Rgb{128, 150, 128}, Rgb{176, 170, 130}, (y - 0.18f) / 0.14f);
    rows_.push_back(d);
  }
}

Rgb Room::decor(int u, int v, Rgb c) const {
  const Decor& col = columns_[static_cast<std::size_t>(u)];
  const Decor& row = rows_[static_cast<std::size_t>(v)];
  // The product softens corners too: a column factor of 0.5 and a row factor of 0.5 cover a
  // quarter.
  if (const float inside = col.window * row.window; inside > 0.0f)
    c = mix(c, col.bar || row.bar ? Rgb{168, 156, 144} : row.sky, inside);
  if (const float frame = col.frame * row.frame; frame > 0.0f) {
    // The art box is inset from the frame box, so a border of the frame colour stays visible
    // around the canvas.
    c = mix(c, Rgb{96, 78, 62}, frame);
    c = mix(c, row.canvas, col.art * row.art);
  }
  return c;
}

// Measures distance from the centre in radii, so the outline lies at 1. The soft band is edge_
// pixels to either side along the shorter radius and proportionally wider along the longer one.
float Room::ellipse(float u, float v, float cx, float cy, float rx, float ry) const {
  const float dx = (u - cx) / rx, dy = (v - cy) / ry;
  const float d2 = dx * dx + dy * dy;
  const float e = edge_ / std::min(rx, ry);
  if (d2 >= (1.0f + e) * (1.0f + e)) return 0.0f;  // outside and inside without the root
  if (d2 <= (1.0f - e) * (1.0f - e)) return 1.0f;
  return 1.0f - smooth(1.0f - e, 1.0f + e, std::sqrt(d2));
}

// Paints in overlapping order, neck, shirt, face, hair, and returns early where the remaining
// parts cannot reach. A pixel the figure misses gets c back unchanged.
Rgb Room::person(float u, float v, Rgb c) const {
  const float du = std::abs(u - cx_);
  if (v < cy_ - ry_ * 1.2f || du > bodyRx_ + edge_ * 2.0f) return c;
  if (v < shoulderTop_ + edge_ && du > rx_ * 1.15f + edge_ * 2.0f) return c;
  // Neck, under the head and the shirt.
  if (du < neckHalf_ + edge_ && v > cy_) {
    // The neck starts at the middle of the head, where the face painted later hides its upper end.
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
    // Runs from -1 at the left of the face to 1 at the right, making shade about 1.12 and 0.88
    // there before the darkening towards the chin.
    const float side = (u - cx_) / rx_;
    const float shade = 1.0f - 0.12f * side - 0.08f * smooth(0.2f, 1.0f, (v - cy_) / ry_);
    c = mix(c, Rgb{214 * shade, 168 * shade, 142 * shade}, face);
    // Eyes and mouth, faint.
    if (std::abs(v - (cy_ - 0.05f * ry_)) < 0.06f * ry_ + edge_) {
      for (const float ex : {-0.38f, 0.38f}) {
        const float eye = ellipse(u, v, cx_ + ex * rx_, cy_ - 0.05f * ry_, 0.11f * rx_, 0.06f * ry_);
        // Multiplying by face keeps the features from spilling over its soft outline.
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
    // Slightly larger than the face and shifted up, so hair shows above and beside it.
    const float cap = ellipse(u, v, cx_, cy_ - 0.08f * ry_, rx_ * 1.08f, ry_ * 1.02f);
    if (cap > 0.0f) {
      // The du term makes the hairline climb away from the centre.
      const float fringe = 1.0f - smooth(cy_ - 0.42f * ry_, cy_ - 0.30f * ry_, v + 0.12f * du);
      const float sides = smooth(0.80f * rx_, 0.92f * rx_, du) * (1.0f - smooth(cy_ + 0.1f * ry_, cy_ + 0.4f * ry_, v));
      // The larger of the two joins fringe and side hair without counting their overlap twice.
      c = mix(c, Rgb{58, 40, 32}, cap * std::max(fringe, sides));
    }
  }
  return c;
}

}  // namespace fc::platform::synthetic
