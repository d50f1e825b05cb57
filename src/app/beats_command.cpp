#include "app/beats_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "audio_fx/beat_rule.h"
#include "engine/audio/mixer.h"
#include "engine/render/png_writer.h"

#include <stb/stb_easy_font.h>

namespace fc {

double BeatsAnalysis::meanInterval() const {
  if (beatFrames.size() < 2) return 0.0;
  return (timeOf(beatFrames.back()) - timeOf(beatFrames.front())) /
         static_cast<double>(beatFrames.size() - 1);
}

BeatsAnalysis analyseBeats(std::shared_ptr<const audio::AudioClip> clip, const BeatsOptions& opt) {
  BeatsAnalysis result;
  result.frameTime = 1.0f / opt.fps;
  const double seconds = (clip ? clip->seconds() : 0.0) +
                         2.0 * static_cast<double>(opt.bands) / audio::Mixer::kRate;
  const auto frames = static_cast<std::size_t>(std::ceil(seconds * opt.fps)) + 1;

  audio::Mixer mixer;
  mixer.play(std::move(clip), 1.0f, false);
  std::vector<float> bands(opt.bands);
  result.levels.reserve(frames);
  float previousLevel = 0.0f, currentLevel = 0.0f, timeSinceBeat = 0.0f;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    mixer.advance(result.frameTime);
    mixer.getSpectrum(bands, 0, audio::Window::Hamming);
    const float level = bands.empty() ? 0.0f : bands[0] * 100.0f;
    result.levels.push_back(level);

    previousLevel = currentLevel;
    currentLevel = level;
    const auto beat = [&] {
      result.beatFrames.push_back(frame);
      timeSinceBeat = 0.0f;
    };
    if (isFallingCrossing(previousLevel, currentLevel, opt.bias) &&
        beatGateOpen(timeSinceBeat, opt.timeStep))
      beat();
    if (isRisingCrossing(previousLevel, currentLevel, opt.bias) &&
        beatGateOpen(timeSinceBeat, opt.timeStep))
      beat();
    timeSinceBeat += result.frameTime;
  }
  return result;
}

namespace {

struct Rgb {
  unsigned char r, g, b;
};

class Canvas {
 public:
  Canvas(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h * 4)) {
    rect(0, 0, w, h, fill);
  }
  int width() const { return w_; }
  int height() const { return h_; }
  void dot(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    std::uint8_t* p = &px_[static_cast<std::size_t>((y * w_ + x) * 4)];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  }
  void rect(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) dot(i, j, c);
  }
  void line(double x0, double y0, double x1, double y1, Rgb c) {
    const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    for (int s = 0; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      dot(static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
          static_cast<int>(std::lround(y0 + (y1 - y0) * t)), c);
    }
  }
  void text(int x, int y, const std::string& s, Rgb c) {
    static char quads[64 * 1024];
    std::string copy = s;
    const int n = stb_easy_font_print(static_cast<float>(x), static_cast<float>(y), copy.data(),
                                      nullptr, quads, sizeof quads);
    for (int q = 0; q < n; ++q) {
      float v[4][2];
      for (int k = 0; k < 4; ++k) std::memcpy(v[k], quads + (q * 4 + k) * 16, sizeof v[k]);
      const int x0 = static_cast<int>(v[0][0]), y0 = static_cast<int>(v[0][1]);
      const int x1 = static_cast<int>(v[2][0]), y1 = static_cast<int>(v[2][1]);
      rect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0), c);
    }
  }
  bool savePng(const std::string& path, std::string* error) const {
    return writePng(path, w_, h_, px_, error);
  }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

bool writeBeatsPlot(const BeatsAnalysis& analysis, const BeatsOptions& opt,
                    const std::string& title, const std::string& path, std::string* error) {
  constexpr Rgb kBack{18, 20, 26}, kFrame{90, 95, 110}, kLevel{80, 200, 255}, kBias{255, 80, 80},
      kBeat{255, 190, 60}, kText{220, 220, 230};
  Canvas c(1200, 420, kBack);
  const int left = 56, right = 16, top = 28, bottom = 34;
  const int pw = c.width() - left - right, ph = c.height() - top - bottom;

  const float maxLevel = analysis.levels.empty()
                             ? 0.0f
                             : *std::max_element(analysis.levels.begin(), analysis.levels.end());
  const double yMax = std::max(1.0, 1.1 * std::max<double>(maxLevel, opt.bias));
  const std::size_t n = analysis.levels.size();
  const double seconds = n ? analysis.timeOf(n - 1) : 1.0;
  const auto xOf = [&](double t) { return left + t / seconds * (pw - 1); };
  const auto yOf = [&](double level) {
    return top + ph - 1 - std::clamp(level / yMax, 0.0, 1.0) * (ph - 1);
  };

  // Time axis: about ten ticks at a round step.
  double tick = 0.1;
  for (double s : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0, 60.0, 120.0, 300.0})
    if (seconds / s <= 12.0) {
      tick = s;
      break;
    }
  for (double t = 0.0; t <= seconds + 1e-9; t += tick) {
    const double x = xOf(t);
    c.line(x, top + ph, x, top + ph + 4, kFrame);
    c.text(static_cast<int>(x) - 6, top + ph + 8, fixed(t, tick < 1.0 ? 1 : 0) + "s", kText);
  }
  c.line(left - 1, top, left - 1, top + ph, kFrame);
  c.line(left - 1, top + ph, left + pw, top + ph, kFrame);
  for (double v : {0.0, yMax / 2, yMax / 1.1}) {
    c.text(4, static_cast<int>(yOf(v)) - 3, fixed(v, 1), kText);
    c.line(left - 5, yOf(v), left - 1, yOf(v), kFrame);
  }

  for (std::size_t f : analysis.beatFrames) {
    const double x = xOf(analysis.timeOf(f));
    c.line(x, top, x, top + ph - 1, kBeat);
  }
  for (std::size_t i = 1; i < n; ++i)
    c.line(xOf(analysis.timeOf(i - 1)), yOf(analysis.levels[i - 1]), xOf(analysis.timeOf(i)),
           yOf(analysis.levels[i]), kLevel);
  if (n == 1) c.dot(static_cast<int>(xOf(0)), static_cast<int>(yOf(analysis.levels[0])), kLevel);
  c.line(left, yOf(opt.bias), left + pw - 1, yOf(opt.bias), kBias);

  c.text(left, 8,
         title + "   level (100 x band 0 of " + std::to_string(opt.bands) + ", Hamming)   bias " +
             fixed(opt.bias, 2) + "   time step " + fixed(opt.timeStep, 3) + " s   " +
             std::to_string(analysis.beatFrames.size()) + " beats",
         kText);

  std::string why;
  if (!c.savePng(path, &why)) {
    if (error) *error = "cannot write the plot '" + path + "' (" + why + ")";
    return false;
  }
  return true;
}

namespace {

const char* kUsage =
    "usage: fakecall beats AUDIO [--bias B] [--time-step S] [--bands N] [--fps F] [--out FILE.png]\n"
    "  AUDIO         a WAV, FLAC or Ogg Vorbis file\n"
    "  --bias B      level threshold, in units of 100 x band 0 (default 10)\n"
    "  --time-step S seconds that must pass after a beat before the next (default 0.2)\n"
    "  --bands N     spectrum bands, a power of two from 64 to 8192 (default 128)\n"
    "  --fps F       frames per second of the simulated frame loop (default 60)\n"
    "  --out FILE    the plot (default AUDIO's name + _beats.png in this folder)\n";

bool parseFloat(std::string_view text, float& out) {
  const std::string s(text);
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "fakecall beats: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int beatsCommand(int argc, char** argv) {
  BeatsOptions opt;
  std::string audioPath;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.starts_with("--")) {
      if (i + 1 >= argc) return usageError("option " + std::string(arg) + " needs a value");
      const std::string_view value = argv[++i];
      float v = 0.0f;
      if (arg == "--out") {
        opt.out = value;
      } else if (!parseFloat(value, v)) {
        return usageError("option " + std::string(arg) + ": '" + std::string(value) +
                          "' is not a number");
      } else if (arg == "--bias") {
        opt.bias = v;
      } else if (arg == "--time-step") {
        if (v < 0.0f) return usageError("--time-step must be 0 or more");
        opt.timeStep = v;
      } else if (arg == "--fps") {
        if (!(v > 0.0f && v <= 10000.0f)) return usageError("--fps must be above 0 and at most 10000");
        opt.fps = v;
      } else if (arg == "--bands") {
        const auto bands = static_cast<std::size_t>(v);
        if (v < 0.0f || static_cast<float>(bands) != v || !audio::isValidBandCount(bands))
          return usageError("--bands must be a power of two from 64 to 8192");
        opt.bands = bands;
      } else {
        return usageError("unknown option " + std::string(arg));
      }
    } else if (audioPath.empty()) {
      audioPath = arg;
    } else {
      return usageError("only one audio file, got '" + audioPath + "' and '" + std::string(arg) + "'");
    }
  }
  if (audioPath.empty()) return usageError("no audio file given");

  std::string error;
  auto clip = audio::AudioClip::load(audioPath, &error);
  if (!clip) {
    std::fprintf(stderr, "fakecall beats: %s\n", error.c_str());
    return 1;
  }
  const std::string name = clip->name();
  const double clipSeconds = clip->seconds();
  if (opt.out.empty()) opt.out = name + "_beats.png";

  const BeatsAnalysis analysis = analyseBeats(std::move(clip), opt);
  if (!writeBeatsPlot(analysis, opt, name, opt.out, &error)) {
    std::fprintf(stderr, "fakecall beats: %s\n", error.c_str());
    return 1;
  }
  const float maxLevel = *std::max_element(analysis.levels.begin(), analysis.levels.end());
  std::printf("%s: %zu beats in %.2f s, mean interval %s, bias %g, time step %g s, level max %.2f, plot %s\n",
              name.c_str(), analysis.beatFrames.size(), clipSeconds,
              analysis.beatFrames.size() < 2 ? "n/a" : (fixed(analysis.meanInterval(), 3) + " s").c_str(),
              static_cast<double>(opt.bias), static_cast<double>(opt.timeStep),
              static_cast<double>(maxLevel), opt.out.c_str());
  return 0;
}

}  // namespace fc
