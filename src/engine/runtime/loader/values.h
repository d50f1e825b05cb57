#pragma once
// Plain JSON values turned into the types of component fields and call arguments. Each
// reader leaves `out` alone and returns false when the value does not fit.
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/scene/value.h"

namespace fc::loader {

using json = nlohmann::json;

// A number that fits a 32-bit float (finite). Inline: it runs for every number of a scene.
inline bool toFloat(const json& v, float& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

// An integer that fits a 32-bit int.
inline bool toInt(const json& v, int& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  const auto i = v.get<std::int64_t>();
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(i);
  return true;
}

// Why a number does not fit, or "" when it is not a number at all.
std::string numberMisfit(const json& v, bool integer);

bool readVec2(const json& v, Vec2& out);  // [x, y]
bool readVec3(const json& v, Vec3& out);  // [x, y, z]
bool readColor(const json& v, Color& out);  // "#rrggbb", "#rrggbbaa", [r, g, b] or [r, g, b, a]
// null, a bool, an int, a float or a text of at most kMaxTextLength bytes.
bool readValue(const json& v, Value& out);

// The largest scale of an object, up or down (a rect's "scale", a scale effect's): 10,000
// makes a one-unit object ten times the canvas's height, far past anything shown, and keeps
// scales nested a few deep finite as 32-bit floats. The bundled scenes use 1 and 1.2.
inline constexpr float kMaxScale = 10000.0f;
// " is outside -10000 to 10000, the cap of a scale" for a scale [x, y, z] with a part beyond
// kMaxScale, or "" (also when `v` is no [x, y, z] at all).
std::string scaleMisfit(const json& v);

// A numeric field whose value costs memory or time in proportion, with its allowed range.
struct FieldCap {
  const char* type;
  const char* field;
  float min, max;
};
// The cap of a field of a component type, or nullptr when it has none.
// Lifetime: it points into a table fixed for the whole process.
const FieldCap* fieldCap(std::string_view type, std::string_view field);

}  // namespace fc::loader
