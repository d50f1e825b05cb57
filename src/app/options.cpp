/*
 * Turns the arguments of `run` into a RunOptions and finds the content folder to use when none is
 * named. parseRunOptions walks the list once, taking a value from the next argument where an
 * option needs one, and stops at the first mistake with a message. Numbers go through one strict
 * helper, so a value with trailing characters is refused and not cut short.
 */
#include "app/options.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fc {

std::string runUsage() {
  return "usage: fakecall run [--headless] [--content DIR] [--caller ID|DIR] [--scene NAME] [--frames N] [--dt SECONDS]\n"
         "                    [--script FILE] [--capture DIR] [--size WxH] [--log-jsonl FILE]\n"
         "                    [--audio-out FILE.wav] [--camera DEVICES|none|v4l2]\n"
         "                    [--permission ask|grant|deny] [--ads PROFILE|FILE.json] [--seed N] [--quiet]\n";
}

namespace {
// True only if the whole string was used: for "12x" from_chars stops at the x, so r.ptr is not the
// end. Empty text, a leading space or plus sign and a number too large for T fail as well.
template <class T>
bool number(const std::string& s, T& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
}  // namespace

// Options read before a mistake are already stored in o, so o must not be used after false. When
// an option is repeated, the last one wins.
bool parseRunOptions(const std::vector<std::string>& args, RunOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves the loop's own i onto the value, so the next round starts after it. The value is taken
    // whatever it looks like: "--scene --quiet" asks for a scene named "--quiet".
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--content") {
      if (!value(o.contentDir)) return false;
    } else if (a == "--caller") {
      if (!value(o.caller)) return false;
    } else if (a == "--scene") {
      if (!value(o.scene)) return false;
    } else if (a == "--frames") {
      long long n = 0;
      if (!value(v)) return false;
      // The comma operator stores the message first and then returns false. The other checks of
      // values below use the same form.
      if (!number(v, n) || n < 0) return error = "--frames needs a whole number, 0 or more, not '" + v + "'", false;
      o.frames = n;
    } else if (a == "--dt") {
      if (!value(v)) return false;
      float d = 0;
      // Written as !(d > 0) so that "nan", which from_chars accepts, is refused too: every
      // comparison with it is false. "inf" falls to the upper limit.
      if (!number(v, d) || !(d > 0.0f) || d > 3600.0f)
        return error = "--dt needs seconds above 0 (at most 3600), not '" + v + "'", false;
      o.dt = d;
    } else if (a == "--script") {
      if (!value(o.script)) return false;
    } else if (a == "--capture") {
      if (!value(o.captureDir)) return false;
    } else if (a == "--log-jsonl") {
      if (!value(o.logJsonl)) return false;
    } else if (a == "--audio-out") {
      if (!value(o.audioOut)) return false;
    } else if (a == "--camera") {
      if (!value(o.camera)) return false;
    } else if (a == "--ads") {
      if (!value(o.ads)) return false;
    } else if (a == "--permission") {
      if (!value(o.permission)) return false;
      if (o.permission != "ask" && o.permission != "grant" && o.permission != "deny")
        return error = "--permission takes ask, grant or deny, not '" + o.permission + "'", false;
    } else if (a == "--size") {
      if (!value(v)) return false;
      const auto x = v.find('x');
      int w = 0, h = 0;
      // "540x960" splits at index 3 into 540 and 960, while "540x960x2" fails because "960x2" is
      // not a number. The npos test must come first, since the substr calls rely on a real
      // position.
      if (x == std::string::npos || !number(v.substr(0, x), w) || !number(v.substr(x + 1), h) || w < 16 || h < 16 ||
          w > 8192 || h > 8192)
        return error = "--size takes WxH in pixels (16 to 8192), not '" + v + "'", false;
      o.width = w;
      o.height = h;
    } else if (a == "--seed") {
      if (!value(v)) return false;
      unsigned long long s = 0;
      // The unsigned type makes from_chars refuse a minus sign, so "-1" is an error and does not
      // wrap round to a huge seed.
      if (!number(v, s)) return error = "--seed needs a whole number, not '" + v + "'", false;
      o.seed = s;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

std::string defaultContentDir() {
  // A variable that is set but empty counts as unset. A set one is returned as it is, without a
  // look at whether the folder exists.
  if (const char* env = std::getenv("FAKECALL_CONTENT"); env && *env) return env;
  char buf[4096];
  // readlink adds no terminating zero; the byte held back here leaves room for the one written
  // below.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = 0;
    const auto beside = std::filesystem::path(buf).parent_path() / "content";
    // A folder that is merely called content does not count: without a settings.json in it the
    // search falls through to the source tree.
    if (std::filesystem::exists(beside / "settings.json")) return beside.string();
  }
  return FAKECALL_SOURCE_CONTENT;
}

}  // namespace fc
