/*
 * Turns the page's JSON camera list into entries with a facing and a unique name, and rotates RGBA
 * pictures by a quarter turn. It uses no browser calls, only the text and pixels handed in.
 */
#include "platform/browser/browser_camera.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>

namespace fc::platform {

namespace {

// Only the text is lower-cased, so the word must be passed in lower case.
bool hasWord(const std::string& text, const char* word) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find(word) != std::string::npos;
}

// The first facing value it knows wins, so ["left", "environment"] means back. The label is
// consulted only if none is known.
bool facesUser(const nlohmann::json& entry, const std::string& label) {
  if (const auto it = entry.find("facing"); it != entry.end() && it->is_array()) {
    for (const auto& f : *it) {
      if (f == "user") return true;
      if (f == "environment") return false;
    }
  }
  if (hasWord(label, "front")) return true;
  if (hasWord(label, "back") || hasWord(label, "rear") || hasWord(label, "environment")) return false;
  return true;
}

std::string textOf(const nlohmann::json& entry, const char* key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<BrowserCameraEntry> parseBrowserCameraList(const std::string& json) {
  std::vector<BrowserCameraEntry> out;
  const nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
  // Parsing runs with exceptions off; malformed text gives a discarded value, which isn't an array
  // and ends here.
  if (!list.is_array()) return out;
  for (const auto& e : list) {
    if (!e.is_object()) continue;
    BrowserCameraEntry entry;
    const std::string label = textOf(e, "label");
    entry.deviceId = textOf(e, "id");
    entry.device.frontFacing = facesUser(e, label);
    std::string name = label.empty() ? "Camera " + std::to_string(out.size() + 1) : label;
    const std::string base = name;
    // Names must differ because a camera is later looked up by its name. Three cameras labelled
    // "USB" become "USB", "USB (2)" and "USB (3)".
    for (int n = 2; std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.device.name == name; }); ++n)
      name = base + " (" + std::to_string(n) + ")";
    entry.device.name = std::move(name);
    out.push_back(std::move(entry));
  }
  return out;
}

// The buffers must not overlap. For a 2 x 3 picture, source (0, 0) lands in column 0, row 1 of the
// 3-wide result, at pixel index 3.
void turnQuarterCounterClockwise(const std::uint8_t* in, int w, int h, std::uint8_t* out) {
  // Source (x, y) goes to (y, w - 1 - x) in the h-wide result.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::memcpy(out + (static_cast<std::size_t>(w - 1 - x) * static_cast<std::size_t>(h) + static_cast<std::size_t>(y)) * 4,
                  in + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4, 4);
}

}  // namespace fc::platform
