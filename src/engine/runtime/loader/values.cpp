#include "engine/runtime/loader/values.h"

#include "engine/runtime/catalog.h"

namespace fc::loader {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A glyph of font size f takes f*f bytes per character.
// Scale fields take each part within kMaxScale.
constexpr FieldCap kFieldCaps[] = {{"Text", "fontSize", 0.0f, kMaxFontSize},
                                   {"AudioSyncScale", "beatScale", -kMaxScale, kMaxScale},
                                   {"AudioSyncScale", "restScale", -kMaxScale, kMaxScale}};

}  // namespace

std::string numberMisfit(const json& v, bool integer) {
  if (!v.is_number()) return {};
  if (integer && v.is_number_integer()) return " (does not fit a 32-bit integer)";
  if (!integer) return " (not a finite number that fits a 32-bit float)";
  return {};
}

bool readVec2(const json& v, Vec2& out) {
  Vec2 r;
  if (!v.is_array() || v.size() != 2 || !toFloat(v[0], r.x) || !toFloat(v[1], r.y)) return false;
  out = r;
  return true;
}

bool readVec3(const json& v, Vec3& out) {
  Vec3 r;
  if (!v.is_array() || v.size() != 3 || !toFloat(v[0], r.x) || !toFloat(v[1], r.y) || !toFloat(v[2], r.z))
    return false;
  out = r;
  return true;
}

std::string scaleMisfit(const json& v) {
  Vec3 s;
  if (!readVec3(v, s)) return {};
  const bool fits = std::fabs(s.x) <= kMaxScale && std::fabs(s.y) <= kMaxScale && std::fabs(s.z) <= kMaxScale;
  return fits ? std::string() : " is outside -10000 to 10000, the cap of a scale";
}

bool readColor(const json& v, Color& out) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    float c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
      const int hi = hexDigit(s[1 + i * 2]), lo = hexDigit(s[2 + i * 2]);
      if (hi < 0 || lo < 0) return false;
      c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
  float c[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!toFloat(v[i], c[i])) return false;
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

bool readValue(const json& v, Value& out) {
  if (v.is_null()) out = std::monostate{};
  else if (v.is_boolean()) out = v.get<bool>();
  else if (v.is_number_integer()) {
    int i = 0;
    if (!toInt(v, i)) return false;
    out = i;
  } else if (v.is_number()) {
    float f = 0;
    if (!toFloat(v, f)) return false;
    out = f;
  } else if (v.is_string()) {
    if (v.get_ref<const std::string&>().size() > kMaxTextLength) return false;
    out = v.get<std::string>();
  } else {
    return false;
  }
  return true;
}

const FieldCap* fieldCap(std::string_view type, std::string_view field) {
  for (const FieldCap& c : kFieldCaps)
    if (type == c.type && field == c.field) return &c;
  return nullptr;
}

}  // namespace fc::loader
