/*
 * Turns the text of a camera setting into a list of synthetic camera settings, or into an error
 * that names the part it could not read. The text is cut at commas into cameras and each camera at
 * colons into tokens; the first token gives the facing and the rest are options read in order. The
 * first error travels up as a non-empty string and ends the whole read. Names are settled last,
 * since a default name depends on the cameras before it.
 */
#include "platform/camera/synthetic_camera.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

// The text form of a synthetic camera list, as `--camera` takes it.

namespace fc::platform {

namespace {

// Bounds the memory of a picture: 8192 x 8192 at 4 bytes a pixel is 268435456 bytes.
constexpr int kMaxSide = 8192;

// The whole text must be one number that fits an int: "90a" stops before the end and fails, as
// does an overflow. A minus sign is accepted, so callers check the range themselves.
bool readInt(std::string_view text, int& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// Cuts at the first 'x': "1280x720" gives 1280 and 720, while "1x2x3" fails because "2x3" is no
// number. `w` may already be overwritten when the result is false.
bool readSize(std::string_view text, int& w, int& h) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  return readInt(text.substr(0, x), w) && readInt(text.substr(x + 1), h) && w > 0 && h > 0 &&
         w <= kMaxSide && h <= kMaxSide;
}

// Always returns at least one part, so tokens[0] exists even for an empty text. Empty parts are
// kept: "a::b" gives "a", "" and "b". The parts are views into `text` and must not outlive it.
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

// The options of one device seen so far, so that none is given twice.
struct Seen {
  // "mirror" has no flag, because giving it twice changes nothing.
  bool size = false, rotation = false, name = false, change = false, rate = false, pattern = false;
};

// Reads tokens[i] (and, for change=N, the size after it) into out. Returns an error text, or "".
std::string readOption(const std::vector<std::string_view>& tokens, std::size_t& i, const std::string& where,
                       Seen& seen, SyntheticCameraSettings& out) {
  const std::string_view tok = tokens[i];
  const auto bad = [&](std::string_view why) {
    return "camera setting: bad option '" + std::string(tok) + "' " + where + ": " + std::string(why);
  };
  // Marks the option as given and returns an error if it already was, or an empty string the first
  // time.
  const auto once = [&](bool& given, std::string_view what) {
    const bool twice = given;
    given = true;
    return twice ? bad(std::string(what) + " is given twice") : std::string();
  };
  std::string e;
  if (tok == "mirror") {
    out.mirrored = true;
  } else if (tok.starts_with("rot=")) {
    if (!(e = once(seen.rotation, "the rotation")).empty()) return e;
    if (!readInt(tok.substr(4), out.rotation) ||
        (out.rotation != 0 && out.rotation != 90 && out.rotation != 180 && out.rotation != 270))
      return bad("the rotation must be 0, 90, 180 or 270");
  } else if (tok.starts_with("name=")) {
    if (!(e = once(seen.name, "the name")).empty()) return e;
    // A name cannot hold ',' or ':', since both were used to cut the text before this point.
    out.device.name = std::string(tok.substr(5));
    if (out.device.name.empty()) return bad("the name is empty");
  } else if (tok.starts_with("change=")) {
    if (!(e = once(seen.change, "the size change")).empty()) return e;
    if (!readInt(tok.substr(7), out.changeAfterFrames) || out.changeAfterFrames <= 0)
      return bad("the frame count must be a whole number above 0, as in change=30:640x480");
    if (i + 1 >= tokens.size() || !readSize(tokens[i + 1], out.changedWidth, out.changedHeight))
      return bad("must be followed by the new size, as in change=30:640x480");
    // Splitting at ':' has made "change=30:640x480" into two tokens. Stepping over the second
    // keeps the caller's loop from reading 640x480 as the camera's own size.
    ++i;
  } else if (tok.starts_with("fps=")) {
    if (!(e = once(seen.rate, "the frame rate")).empty()) return e;
    if (!readInt(tok.substr(4), out.fps) || out.fps < 1 || out.fps > 240)
      return bad("the frame rate must be a whole number from 1 to 240");
  } else if (tok.starts_with("pattern=")) {
    if (!(e = once(seen.pattern, "the pattern")).empty()) return e;
    const std::string_view name = tok.substr(8);
    if (name == "room")
      out.pattern = SyntheticCameraSettings::Pattern::Room;
    else if (name == "bars")
      out.pattern = SyntheticCameraSettings::Pattern::Bars;
    else
      return bad("the pattern must be room or bars");
  } else if (tok.find('x') != std::string_view::npos && tok.find('=') == std::string_view::npos) {
    if (!(e = once(seen.size, "the size")).empty()) return e;
    if (!readSize(tok, out.width, out.height)) return bad("the size must be WIDTHxHEIGHT, each 1 to 8192, as in 1280x720");
  } else {
    return bad("expected WxH, rot=N, mirror, name=TEXT, change=N:WxH, fps=N or pattern=room|bars");
  }
  return "";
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
  Seen seen;
  // readOption may advance `i` itself, so one pass can use up two tokens.
  for (std::size_t i = 1; i < tokens.size(); ++i)
    if (std::string e = readOption(tokens, i, where, seen, out); !e.empty()) return e;
  return "";
}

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
      // The list is emptied on every error, so a caller never gets the cameras read before the bad
      // one.
      list.devices.clear();
      return list;
    }
    if (std::string e = readDevice(text, cam); !e.empty()) {
      list.error = std::move(e);
      list.devices.clear();
      return list;
    }
    // Back and front cameras are numbered apart: "back,front,back" gives "Back Camera", "Front
    // Camera" and "Back Camera 2".
    int& count = cam.device.frontFacing ? fronts : backs;
    if (cam.device.name.empty()) {
      cam.device.name = cam.device.frontFacing ? "Front Camera" : "Back Camera";
      if (count > 0) cam.device.name += " " + std::to_string(count + 1);
    }
    // Cameras with a name of their own count too, so in "back:name=A,back" the second becomes
    // "Back Camera 2".
    count++;
    // Textures and sources are looked up by name and take the first match, so a second camera of
    // the same name could not be reached. A default name can clash as well: "back:name=Back Camera
    // 2,back" is refused.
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

}  // namespace fc::platform
