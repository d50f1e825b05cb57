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
#include "engine/core/log.h"
#include "engine/render/png_writer.h"

#include <stb/stb_easy_font.h>

namespace fc {

double BeatsAnalysis::meanInterval() const {
  if (beatFrames.size() < 2) return 0.0;
  return (timeOf(beatFrames.back()) - timeOf(beatFrames.front())) /
         static_cast<double>(beatFrames.size() - 1);
}

std::vector<std::size_t> findBeats(const std::vector<float>& levels, float frameTime, float bias, float timeStep) {
  std::vector<std::size_t> beats;
  float previousLevel = 0.0f, currentLevel = 0.0f, timeSinceBeat = 0.0f;
  for (std::size_t frame = 0; frame < levels.size(); ++frame) {
    previousLevel = currentLevel;
    currentLevel = levels[frame];
    const auto beat = [&] {
      beats.push_back(frame);
      timeSinceBeat = 0.0f;
    };
    if (isFallingCrossing(previousLevel, currentLevel, bias) && beatGateOpen(timeSinceBeat, timeStep)) beat();
    if (isRisingCrossing(previousLevel, currentLevel, bias) && beatGateOpen(timeSinceBeat, timeStep)) beat();
    timeSinceBeat += frameTime;
  }
  return beats;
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
  for (std::size_t frame = 0; frame < frames; ++frame) {
    mixer.advance(result.frameTime);
    mixer.getSpectrum(bands, 0, audio::Window::Hamming);
    result.levels.push_back(bands.empty() ? 0.0f : bands[0] * 100.0f);
  }
  result.beatFrames = findBeats(result.levels, result.frameTime, opt.bias, opt.timeStep);
  return result;
}

std::optional<Tempo> estimateTempo(const std::vector<float>& levels, float frameTime) {
  // How much the level rises in each frame; its self-similarity over a lag peaks at the
  // beat period.
  const std::size_t n = levels.size();
  if (n < 4 || !(frameTime > 0.0f)) return std::nullopt;
  std::vector<double> rise(n, 0.0);
  double mean = 0.0;
  for (std::size_t i = 1; i < n; ++i) mean += rise[i] = std::max(0.0f, levels[i] - levels[i - 1]);
  if (mean <= 0.0) return std::nullopt;
  mean /= static_cast<double>(n);
  for (double& r : rise) r -= mean;
  const double fps = 1.0 / frameTime;
  const auto minLag = std::max<std::size_t>(2, static_cast<std::size_t>(std::floor(fps * 60.0 / 240.0)));
  const auto maxLag = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(fps * 60.0 / 40.0)), n / 2);
  if (maxLag <= minLag + 1) return std::nullopt;
  std::vector<double> corr(maxLag + 2, 0.0);
  for (std::size_t lag = minLag - 1; lag <= maxLag + 1 && lag < n; ++lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < n; ++i) sum += rise[i] * rise[i + lag];
    corr[lag] = sum / static_cast<double>(n - lag);
  }
  // Periods near 120 per minute are preferred a little, so that a beat is not taken for
  // half or twice itself when both repeat as strongly.
  std::size_t best = 0;
  double bestScore = 0.0;
  for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
    const double octaves = std::log2(fps * 60.0 / static_cast<double>(lag) / 120.0);
    const double score = corr[lag] * std::exp(-0.5 * octaves * octaves);
    if (score > bestScore) bestScore = score, best = lag;
  }
  if (best == 0) return std::nullopt;
  // A parabola through the peak and its neighbours finds the period between frames.
  double lag = static_cast<double>(best);
  const double a = corr[best - 1], b = corr[best], c = corr[best + 1];
  if (const double den = a - 2.0 * b + c; den < 0.0) lag += std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
  return Tempo{60.0 / (lag * frameTime)};
}

std::optional<float> suggestBias(const std::vector<float>& levels, float frameTime, float timeStep, const Tempo& tempo) {
  if (levels.empty() || !(tempo.bpm > 0.0)) return std::nullopt;
  const float top = *std::max_element(levels.begin(), levels.end());
  if (!(top > 0.0f)) return std::nullopt;
  const double periods = static_cast<double>(levels.size()) * frameTime / tempo.period();
  constexpr int kCandidates = 256;
  std::vector<double> miss(kCandidates);
  double bestMiss = 1e300;
  for (int k = 0; k < kCandidates; ++k) {
    const float bias = top * (static_cast<float>(k) + 0.5f) / kCandidates;
    const auto beats = findBeats(levels, frameTime, bias, timeStep).size();
    miss[k] = beats == 0 ? 1e300 : std::abs(static_cast<double>(beats) - periods);
    bestMiss = std::min(bestMiss, miss[k]);
  }
  if (bestMiss >= 1e300) return std::nullopt;
  // Counts this close to the best are as good: noise moves a few beats at most.
  const double good = bestMiss + std::max(1.0, 0.02 * periods);
  int runStart = 0, runLength = 0;
  for (int k = 0; k < kCandidates;) {
    if (miss[k] > good) {
      ++k;
      continue;
    }
    int j = k;
    while (j < kCandidates && miss[j] <= good) ++j;
    if (j - k > runLength) runStart = k, runLength = j - k;
    k = j;
  }
  const float middle = static_cast<float>(runStart) + static_cast<float>(runLength - 1) / 2.0f;
  return top * (middle + 0.5f) / kCandidates;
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

namespace {

// About `count` round steps (1, 2 or 5 times a power of ten) over `span`.
double niceStep(double span, int count) {
  const double raw = std::max(span, 1e-9) / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * p) return m * p;
  return 10.0 * p;
}

// Digits enough to tell the steps of size `step` apart.
int digitsFor(double step) { return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 3); }

}  // namespace

bool writeBeatsPlot(const BeatsAnalysis& analysis, const BeatsOptions& opt, const BeatsPlotInfo& info,
                    const std::string& path, std::string* error) {
  using L = BeatsPlotLayout;
  constexpr Rgb kBack{18, 20, 26}, kFrame{90, 95, 110}, kGrid{34, 37, 46}, kStrip{30, 33, 42}, kLevel{80, 200, 255},
      kBias{255, 80, 80}, kSuggested{90, 230, 120}, kBeat{255, 190, 60}, kText{220, 220, 230}, kDim{150, 150, 165};
  Canvas c(L::kWidth, L::kHeight, kBack);
  const int left = L::kLeft, top = L::kTop, pw = L::kWidth - L::kLeft - L::kRight, ph = L::kPlotHeight;
  const std::size_t n = analysis.levels.size();
  const double length = n ? analysis.timeOf(n - 1) : 1.0;
  const double t0 = std::clamp(opt.start, 0.0, length);
  const double t1 = std::max(t0 + 1e-3, std::min(length, t0 + opt.duration.value_or(length)));
  const auto inPart = [&](std::size_t f) { return analysis.timeOf(f) >= t0 && analysis.timeOf(f) <= t1; };

  float maxLevel = 0.0f;
  for (std::size_t i = 0; i < n; ++i)
    if (inPart(i)) maxLevel = std::max(maxLevel, analysis.levels[i]);
  const double yMax =
      std::max(1e-3, 1.1 * std::max({static_cast<double>(maxLevel), static_cast<double>(opt.bias),
                                     static_cast<double>(info.suggestedBias.value_or(0.0f))}));
  const auto xOf = [&](double t) { return left + (t - t0) / (t1 - t0) * (pw - 1); };
  const auto yOf = [&](double level) { return top + ph - 1 - std::clamp(level / yMax, 0.0, 1.0) * (ph - 1); };

  // Grid and axes: round steps of level and of time.
  const double yStep = niceStep(yMax, 5);
  for (double v = 0.0; v <= yMax + 1e-9; v += yStep) {
    const double y = yOf(v);
    if (v > 0.0) c.line(left, y, left + pw - 1, y, kGrid);
    c.line(left - 5, y, left - 1, y, kFrame);
    const std::string label = fixed(v, digitsFor(yStep));
    c.text(left - 8 - 5 * static_cast<int>(label.size()), static_cast<int>(y) - 3, label, kText);
  }
  const double tStep = niceStep(t1 - t0, 10);
  for (double t = std::ceil(t0 / tStep - 1e-9) * tStep; t <= t1 + 1e-9; t += tStep) {
    const double x = xOf(t);
    c.line(x, top, x, top + ph - 1, kGrid);
    c.line(x, L::kStripTop + L::kStripHeight, x, L::kStripTop + L::kStripHeight + 4, kFrame);
    const std::string label = fixed(std::abs(t) < tStep * 1e-6 ? 0.0 : t, digitsFor(tStep));
    c.text(static_cast<int>(x) - 3 * static_cast<int>(label.size()), L::kStripTop + L::kStripHeight + 8, label, kText);
  }
  c.line(left - 1, top, left - 1, top + ph, kFrame);
  c.line(left - 1, top + ph, left + pw, top + ph, kFrame);
  c.text(left + pw - 48, L::kStripTop + L::kStripHeight + 22, "time (s)", kText);
  c.text(left - 60, top - 14,
         "level (100 x band 0 of " + std::to_string(opt.bands) + ", Hamming window; the unit of bias)", kText);

  // The level, the bias and the suggested bias (dashed).
  bool drawn = false;
  for (std::size_t i = 1; i < n; ++i)
    if (inPart(i - 1) && inPart(i)) {
      c.line(xOf(analysis.timeOf(i - 1)), yOf(analysis.levels[i - 1]), xOf(analysis.timeOf(i)), yOf(analysis.levels[i]),
             kLevel);
      drawn = true;
    }
  if (!drawn)
    for (std::size_t i = 0; i < n; ++i)
      if (inPart(i)) c.dot(static_cast<int>(xOf(analysis.timeOf(i))), static_cast<int>(yOf(analysis.levels[i])), kLevel);
  c.line(left, yOf(opt.bias), left + pw - 1, yOf(opt.bias), kBias);
  if (info.suggestedBias)
    for (int x = left; x < left + pw; x += 12)
      c.line(x, yOf(*info.suggestedBias), std::min(x + 7, left + pw - 1), yOf(*info.suggestedBias), kSuggested);

  // The beats: a tick each on a strip of their own, which stays readable when they crowd.
  c.rect(left, L::kStripTop, pw, L::kStripHeight, kStrip);
  c.text(left - 40, L::kStripTop + 8, "beats", kText);
  std::size_t shown = 0;
  for (std::size_t f : analysis.beatFrames) {
    if (!inPart(f)) continue;
    ++shown;
    const double x = xOf(analysis.timeOf(f));
    c.line(x, L::kStripTop + 3, x, L::kStripTop + L::kStripHeight - 4, kBeat);
  }

  // Title and legend.
  std::string title = info.title + "   " + fixed(t0, 2) + " to " + fixed(t1, 2) + " s at " + fixed(opt.fps, 0) +
                      " frames/s   time step " + fixed(opt.timeStep, 3) + " s   tempo " +
                      (info.tempo ? fixed(info.tempo->bpm, 1) + " BPM" : std::string("not found"));
  c.text(left - 60, 8, title, kText);
  int x = left - 60;
  const auto entry = [&](Rgb colour, bool dashed, bool tick, const std::string& label) {
    if (tick)
      c.line(x + 8, 26, x + 8, 36, colour);
    else
      for (int i = 0; i < 18; i += dashed ? 6 : 1) c.line(x + i, 31, x + i + (dashed ? 3 : 0), 31, colour);
    c.text(x + 24, 28, label, kText);
    x += 24 + 5 * static_cast<int>(label.size()) + 28;
  };
  entry(kLevel, false, false, "level");
  entry(kBias, false, false, "bias " + fixed(opt.bias, 2) + (opt.biasGiven ? "" : " (suggested)"));
  if (info.suggestedBias)
    entry(kSuggested, true, false, "suggested bias " + fixed(*info.suggestedBias, 2) + " (one beat per tempo period)");
  entry(kBeat, false, true, "beats: " + std::to_string(shown) + " shown, " + std::to_string(analysis.beatFrames.size()) +
                                " in the track");
  c.text(left - 60, L::kHeight - 16, "fakecall beats: tune bias and timeStep of the beat effects", kDim);

  std::string why;
  if (!c.savePng(path, &why)) {
    if (error) *error = "cannot write the plot '" + path + "' (" + why + ")";
    return false;
  }
  return true;
}

namespace {

const char* kUsage =
    "usage: fakecall beats AUDIO [--bias B] [--time-step S] [--start S] [--duration S] [--bands N] [--fps F]\n"
    "                    [--out FILE.png]\n"
    "  AUDIO          a WAV, FLAC or Ogg Vorbis file\n"
    "  --bias B       level threshold, in units of 100 x band 0 (default: the bias suggested for\n"
    "                 the track, one beat per tempo period; 10 when no tempo is found)\n"
    "  --time-step S  seconds that must pass after a beat before the next (default 0.2)\n"
    "  --start S      plot from S seconds into the track (default 0)\n"
    "  --duration S   plot S seconds (default: to the end)\n"
    "  --bands N      spectrum bands, a power of two from 64 to 8192 (default 128)\n"
    "  --fps F        frames per second of the simulated frame loop (default 60)\n"
    "  --out FILE     the plot (default AUDIO's name + _beats.png in this folder)\n";

bool parseFloat(std::string_view text, float& out) {
  const std::string s(text);
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

int usageError(const std::string& message) {
  printfTerminal(stderr, "fakecall beats: %s\n%s", message.c_str(), kUsage);
  return 2;
}

std::string intervalText(const std::vector<std::size_t>& beats, float frameTime) {
  if (beats.size() < 2) return "n/a";
  const double span = static_cast<double>(beats.back() - beats.front()) * frameTime;
  return fixed(span / static_cast<double>(beats.size() - 1), 3) + " s";
}

}  // namespace

int beatsCommand(int argc, char** argv) {
  BeatsOptions opt;
  opt.biasGiven = false;
  std::string audioPath;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printTerminal(stdout, kUsage);
      return 0;
    }
    if (arg.starts_with("--")) {
      static constexpr std::string_view kKnown[] = {"--out", "--bias", "--time-step", "--start",
                                                   "--duration", "--fps", "--bands"};
      if (std::find(std::begin(kKnown), std::end(kKnown), arg) == std::end(kKnown))
        return usageError("unknown option " + std::string(arg));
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
        opt.biasGiven = true;
      } else if (arg == "--time-step") {
        if (v < 0.0f) return usageError("--time-step must be 0 or more");
        opt.timeStep = v;
      } else if (arg == "--start") {
        if (v < 0.0f) return usageError("--start must be 0 seconds or more");
        opt.start = v;
      } else if (arg == "--duration") {
        if (!(v > 0.0f)) return usageError("--duration must be above 0 seconds");
        opt.duration = v;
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
    printfTerminal(stderr, "fakecall beats: %s\n", error.c_str());
    return 1;
  }
  const std::string name = clip->name();
  const double clipSeconds = clip->seconds();
  if (opt.start >= clipSeconds)
    return usageError("--start " + fixed(opt.start, 2) + " is past the end of " + audioPath + " (" +
                      fixed(clipSeconds, 2) + " s)");
  if (opt.out.empty()) opt.out = name + "_beats.png";

  BeatsAnalysis analysis = analyseBeats(std::move(clip), opt);
  BeatsPlotInfo info;
  info.title = name;
  info.tempo = estimateTempo(analysis.levels, analysis.frameTime);
  if (info.tempo) info.suggestedBias = suggestBias(analysis.levels, analysis.frameTime, opt.timeStep, *info.tempo);
  if (!opt.biasGiven && info.suggestedBias) {
    opt.bias = *info.suggestedBias;
    analysis.beatFrames = findBeats(analysis.levels, analysis.frameTime, opt.bias, opt.timeStep);
  }
  if (!writeBeatsPlot(analysis, opt, info, opt.out, &error)) {
    printfTerminal(stderr, "fakecall beats: %s\n", error.c_str());
    return 1;
  }
  const float maxLevel = *std::max_element(analysis.levels.begin(), analysis.levels.end());
  std::string part;
  if (opt.start > 0.0 || opt.duration) {
    const double end = std::min(clipSeconds, opt.start + opt.duration.value_or(clipSeconds));
    std::vector<std::size_t> inside;
    for (std::size_t f : analysis.beatFrames)
      if (analysis.timeOf(f) >= opt.start && analysis.timeOf(f) <= end) inside.push_back(f);
    part = "; " + fixed(opt.start, 2) + " to " + fixed(end, 2) + " s: " + std::to_string(inside.size()) +
           " beats, mean interval " + intervalText(inside, analysis.frameTime);
  }
  const std::string biasText =
      fixed(opt.bias, 2) + (opt.biasGiven ? "" : info.suggestedBias ? " (suggested)" : " (default: no tempo found)");
  printfTerminal(stdout, "%s: %zu beats in %.2f s, mean interval %s, tempo %s, bias %s, suggested bias %s, time step %g s, "
                 "level max %.2f%s, plot %s\n",
                 name.c_str(), analysis.beatFrames.size(), clipSeconds,
                 intervalText(analysis.beatFrames, analysis.frameTime).c_str(),
                 info.tempo ? (fixed(info.tempo->bpm, 1) + " BPM").c_str() : "not found", biasText.c_str(),
                 info.suggestedBias ? fixed(*info.suggestedBias, 2).c_str() : "none",
                 static_cast<double>(opt.timeStep), static_cast<double>(maxLevel), part.c_str(), opt.out.c_str());
  return 0;
}

}  // namespace fc
