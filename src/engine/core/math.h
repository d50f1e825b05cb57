#pragma once
// Small value types shared by the runtime and the behaviours: single precision throughout.

namespace fc {

struct Vec2 {
  float x = 0.0f, y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A rectangle in canvas units: origin at the top left, y down.
struct RectF {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
  friend bool operator==(const RectF&, const RectF&) = default;
};

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  friend bool operator==(const Color&, const Color&) = default;
  static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
};

// The tolerance of approximate equality: the single-precision square of 1e-5.
inline constexpr float kApproxTolerance = 9.99999944e-11f;

constexpr float clamp01(float t) { return t < 0.0f ? 0.0f : (t < 1.0f ? t : 1.0f); }

// a + (b - a) * clamp01(t), per component; at t >= 1 this is a + (b - a), not b.
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) {
  const float k = clamp01(t);
  return {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k};
}
constexpr Color lerp(Color a, Color b, float t) {
  const float k = clamp01(t);
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k,
          a.a + (b.a - a.a) * k};
}

constexpr float sqrDistance(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
constexpr float sqrDistance(Color a, Color b) {
  const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
  return dr * dr + dg * dg + db * db + da * da;
}

// Approximate inequality: true unless the squared distance is below the tolerance.
constexpr bool approxNotEqual(Vec3 a, Vec3 b) { return !(sqrDistance(a, b) < kApproxTolerance); }
constexpr bool approxNotEqual(Color a, Color b) { return !(sqrDistance(a, b) < kApproxTolerance); }

}  // namespace fc
