/*
 * Runs a sound file through a simulated frame loop, marks the frames where its level crosses a
 * threshold as beats, and reports tempo and a suitable threshold. The command reads its arguments,
 * loads the clip and lets analyseBeats turn it into one level per frame. The tempo estimate works
 * on those levels alone, and the suggested bias needs both the levels and that tempo. When the
 * user gave no bias, the beats are then found again with the suggested one. The plot is written
 * before the summary line, which names it.
 */
#include "app/beats_command.h"
#include "app/beats_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "audio_fx/beat_rule.h"
#include "engine/audio/mixer.h"
#include "engine/core/log.h"


namespace fc {

double BeatsAnalysis::meanInterval() const {
  if (beatFrames.size() < 2) return 0.0;
  return (timeOf(beatFrames.back()) - timeOf(beatFrames.front())) /
         static_cast<double>(beatFrames.size() - 1);
}

// Both the previous level and the clock start at 0: the first frame is compared with silence, and
// the time step is counted from the start of the series as if a beat had just fired.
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
    // The order matters. A beat here resets the clock, so the rising test below sees a gate that
    // has just started again.
    if (isFallingCrossing(previousLevel, currentLevel, bias) && beatGateOpen(timeSinceBeat, timeStep)) beat();
    if (isRisingCrossing(previousLevel, currentLevel, bias) && beatGateOpen(timeSinceBeat, timeStep)) beat();
    // Added after the tests, so the frame after a beat sees exactly one frameTime on the clock.
    timeSinceBeat += frameTime;
  }
  return beats;
}

BeatsAnalysis analyseBeats(std::shared_ptr<const audio::AudioClip> clip, const BeatsOptions& opt) {
  BeatsAnalysis result;
  result.frameTime = 1.0f / opt.fps;
  // The length is read before the clip is moved into the mixer. The extra 2 x bands samples let
  // the end of the sound pass out of the analysis: 256 samples with 128 bands.
  const double seconds = (clip ? clip->seconds() : 0.0) +
                         2.0 * static_cast<double>(opt.bands) / audio::Mixer::kRate;
  // Rounded up with one frame more, so even a missing clip gives at least one level and later code
  // can take the maximum without an empty check.
  const auto frames = static_cast<std::size_t>(std::ceil(seconds * opt.fps)) + 1;

  audio::Mixer mixer;
  mixer.play(std::move(clip), 1.0f, false);
  std::vector<float> bands(opt.bands);
  result.levels.reserve(frames);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    // Advancing comes before reading, so level i belongs to the end of frame i, which is the time
    // timeOf(i) returns.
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
  // The negated comparison also turns away a frameTime that is not a number.
  if (n < 4 || !(frameTime > 0.0f)) return std::nullopt;
  std::vector<double> rise(n, 0.0);
  double mean = 0.0;
  // Falls count as 0, so a decaying note adds nothing. The assignment inside the sum stores the
  // rise and adds it to the total in one step; rise[0] stays 0.
  for (std::size_t i = 1; i < n; ++i) mean += rise[i] = std::max(0.0f, levels[i] - levels[i - 1]);
  if (mean <= 0.0) return std::nullopt;
  mean /= static_cast<double>(n);
  // With the mean taken out, two unrelated stretches average to about 0 instead of a positive
  // value at every lag, so a real repetition stands out.
  for (double& r : rise) r -= mean;
  const double fps = 1.0 / frameTime;
  // The lag is the beat period in frames. At 60 frames per second the range runs from about 15
  // (240 per minute) to 90 (40 per minute), and it is held to half the series so that a period can
  // be seen to repeat.
  const auto minLag = std::max<std::size_t>(2, static_cast<std::size_t>(std::floor(fps * 60.0 / 240.0)));
  const auto maxLag = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(fps * 60.0 / 40.0)), n / 2);
  // A short series leaves too few lags to choose from. With 20 levels at 60 frames per second
  // maxLag is 10, below minLag, and the search ends here.
  if (maxLag <= minLag + 1) return std::nullopt;
  // Sized for one lag beyond maxLag. The loop also fills one lag on either side of the range,
  // because the parabola below reads both neighbours of the best lag.
  std::vector<double> corr(maxLag + 2, 0.0);
  for (std::size_t lag = minLag - 1; lag <= maxLag + 1 && lag < n; ++lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < n; ++i) sum += rise[i] * rise[i + lag];
    // Dividing by the number of pairs keeps long lags, which have fewer of them, comparable with
    // short ones.
    corr[lag] = sum / static_cast<double>(n - lag);
  }
  // Periods near 120 per minute are preferred a little, so that a beat is not taken for
  // half or twice itself when both repeat as strongly.
  std::size_t best = 0;
  double bestScore = 0.0;
  for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
    // Distance from 120 per minute in doublings. At 60 frames per second a lag of 30 gives 0 and
    // weight 1; a lag of 60 gives -1 and weight exp(-0.5), about 0.61.
    const double octaves = std::log2(fps * 60.0 / static_cast<double>(lag) / 120.0);
    const double score = corr[lag] * std::exp(-0.5 * octaves * octaves);
    // Starting from 0 with a strict comparison means that a lag needs a positive correlation to
    // win, and that the shorter lag keeps a tie. If none wins, best stays 0 and there is no tempo.
    if (score > bestScore) bestScore = score, best = lag;
  }
  if (best == 0) return std::nullopt;
  // A parabola through the peak and its neighbours finds the period between frames.
  double lag = static_cast<double>(best);
  const double a = corr[best - 1], b = corr[best], c = corr[best + 1];
  // Applied just where the three points bend downwards. With a = 1, b = 3, c = 2 the shift is 0.5
  // x (-1) / (-3), about 0.17 frames. The clamp is needed because the weighting may pick a lag
  // whose neighbour correlates more strongly.
  if (const double den = a - 2.0 * b + c; den < 0.0) lag += std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
  return Tempo{60.0 / (lag * frameTime)};
}

std::optional<float> suggestBias(const std::vector<float>& levels, float frameTime, float timeStep, const Tempo& tempo) {
  if (levels.empty() || !(tempo.bpm > 0.0)) return std::nullopt;
  const float top = *std::max_element(levels.begin(), levels.end());
  if (!(top > 0.0f)) return std::nullopt;
  // The number of beats to aim for: 30 s at 120 per minute is 60 periods.
  const double periods = static_cast<double>(levels.size()) * frameTime / tempo.period();
  constexpr int kCandidates = 256;
  std::vector<double> miss(kCandidates);
  double bestMiss = 1e300;
  for (int k = 0; k < kCandidates; ++k) {
    // Candidates sit in the middle of 256 equal slices of 0 to top, so neither 0 nor the top level
    // itself is tried.
    const float bias = top * (static_cast<float>(k) + 0.5f) / kCandidates;
    const auto beats = findBeats(levels, frameTime, bias, timeStep).size();
    // A bias without beats gets a huge miss, so it cannot win even when the series is shorter than
    // a period or two.
    miss[k] = beats == 0 ? 1e300 : std::abs(static_cast<double>(beats) - periods);
    bestMiss = std::min(bestMiss, miss[k]);
  }
  if (bestMiss >= 1e300) return std::nullopt;
  // Counts this close to the best are as good: noise moves a few beats at most.
  const double good = bestMiss + std::max(1.0, 0.02 * periods);
  int runStart = 0, runLength = 0;
  // Walks the runs of neighbouring good candidates and keeps the longest; of equally long ones the
  // lowest stays. The candidate with the best miss is itself good, so there is at least one run.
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
  // May fall between two candidates: a run of 10 from 40 has its middle at 44.5, which gives a
  // bias of top x 45 / 256.
  const float middle = static_cast<float>(runStart) + static_cast<float>(runLength - 1) / 2.0f;
  return top * (middle + 0.5f) / kCandidates;
}

namespace {

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// The defaults in this text are written by hand and have to be changed together with those in
// BeatsOptions.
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

// The whole text must be one finite number: "10x", an empty text, "inf" and "1e99" (which
// overflows a float) fail and leave out untouched. The copy gives strtof the closing zero that a
// string_view need not have.
bool parseFloat(std::string_view text, float& out) {
  const std::string s(text);
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Returns the exit code for bad usage, so that callers can return its result directly.
int usageError(const std::string& message) {
  printfTerminal(stderr, "fakecall beats: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Works on frame numbers, so it serves a part of the beats as well as the whole track. Frames 30
// and 90 at 60 per second give "1.000 s".
std::string intervalText(const std::vector<std::size_t>& beats, float frameTime) {
  if (beats.size() < 2) return "n/a";
  const double span = static_cast<double>(beats.back() - beats.front()) * frameTime;
  return fixed(span / static_cast<double>(beats.size() - 1), 3) + " s";
}

}  // namespace

namespace {

// One option with its value into opt; an error text, or "" when it was taken.
std::string takeOption(std::string_view arg, std::string_view value, BeatsOptions& opt) {
  float v = 0.0f;
  // Handled before the number check because its value is text. The branches after that check rely
  // on v being finite.
  if (arg == "--out") {
    opt.out = value;
  } else if (!parseFloat(value, v)) {
    return "option " + std::string(arg) + ": '" + std::string(value) + "' is not a number";
  } else if (arg == "--bias") {
    opt.bias = v;
    opt.biasGiven = true;
  } else if (arg == "--time-step") {
    if (v < 0.0f) return "--time-step must be 0 or more";
    opt.timeStep = v;
  } else if (arg == "--start") {
    if (v < 0.0f) return "--start must be 0 seconds or more";
    opt.start = v;
  } else if (arg == "--duration") {
    if (!(v > 0.0f)) return "--duration must be above 0 seconds";
    opt.duration = v;
  } else if (arg == "--fps") {
    if (!(v > 0.0f && v <= 10000.0f)) return "--fps must be above 0 and at most 10000";
    opt.fps = v;
  } else if (arg == "--bands") {
    const auto bands = static_cast<std::size_t>(v);
    // Comparing the count with v again catches fractions: 128.5 is cut to 128, which differs, and
    // is refused.
    if (v < 0.0f || static_cast<float>(bands) != v || !audio::isValidBandCount(bands))
      return "--bands must be a power of two from 64 to 8192";
    opt.bands = bands;
  } else {
    return "unknown option " + std::string(arg);
  }
  return "";
}

// The arguments into opt and the audio file's path, parsed by CLI11: each option's values
// are checked in the order they were given, the last of one given twice counting. Returns
// the exit code when the command ends here (0 after --help, 2 for bad usage), or -1 to go on.
int readArguments(int argc, char** argv, BeatsOptions& opt, std::string& audioPath) {
  static constexpr const char* kValued[] = {"--out", "--bias", "--time-step", "--start", "--duration", "--fps",
                                            "--bands"};
  CLI::App app{"", "fakecall beats"};
  // Removes CLI11's own help flag, so that the flag added below can use the same names and print
  // this command's usage text.
  app.set_help_flag();
  app.allow_extras();
  bool help = false;
  app.add_flag("-h,--help", help);
  std::vector<std::string> values[std::size(kValued)];
  for (std::size_t k = 0; k < std::size(kValued); ++k)
    app.add_option(kValued[k], values[k])
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  const std::vector<std::string> args(argv, argv + argc);
  try {
    // CLI11 takes a vector of arguments in reverse order, hence the reverse iterators.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError&) {
    // Only the last option that takes a value can be missing it.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
      if (std::find(std::begin(kValued), std::end(kValued), *it) != std::end(kValued))
        return usageError("option " + *it + " needs a value");
    return usageError("an option needs a value");
  }
  if (help) {
    printTerminal(stdout, kUsage);
    return 0;
  }
  // What no option took: the audio file, or an option this command does not know.
  for (const std::string& arg : app.remaining()) {
    if (arg.starts_with("--")) return usageError("unknown option " + arg);
    if (!audioPath.empty()) return usageError("only one audio file, got '" + audioPath + "' and '" + arg + "'");
    audioPath = arg;
  }
  // For each option, how many of its values have been used. The parse order names an option once
  // per use, so "--bias 5 --fps 30 --bias 7" is taken as 5, 30, 7 and ends with bias 7; a bad
  // earlier value is still an error.
  std::vector<std::size_t> next(std::size(kValued), 0);
  for (const CLI::Option* o : app.parse_order()) {
    const auto k = static_cast<std::size_t>(
        std::find(std::begin(kValued), std::end(kValued), o->get_name()) - std::begin(kValued));
    if (k >= std::size(kValued) || next[k] >= values[k].size()) continue;
    if (const std::string e = takeOption(kValued[k], values[k][next[k]++], opt); !e.empty()) return usageError(e);
  }
  if (audioPath.empty()) return usageError("no audio file given");
  return -1;
}

// The summary line on stdout.
void printSummary(const std::string& name, double clipSeconds, const BeatsAnalysis& analysis,
                  const BeatsOptions& opt, const BeatsPlotInfo& info) {
  const float maxLevel = *std::max_element(analysis.levels.begin(), analysis.levels.end());
  std::string part;
  if (opt.start > 0.0 || opt.duration) {
    // The part ends with the clip at the latest: start 10 and duration 5 in a 12 s clip end at 12.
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
}

}  // namespace

int beatsCommand(int argc, char** argv) {
  BeatsOptions opt;
  // The struct's default is true, for callers that set a bias themselves. Here it becomes true
  // when --bias is read.
  opt.biasGiven = false;
  std::string audioPath;
  if (const int rc = readArguments(argc, argv, opt, audioPath); rc >= 0) return rc;

  std::string error;
  auto clip = audio::AudioClip::load(audioPath, &error);
  if (!clip) {
    printfTerminal(stderr, "fakecall beats: %s\n", error.c_str());
    return 1;
  }
  // Name and length are copied now because the clip is moved into the analysis below.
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
  // Worked out even when a bias was given, so that the plot and the summary can show both.
  if (info.tempo) info.suggestedBias = suggestBias(analysis.levels, analysis.frameTime, opt.timeStep, *info.tempo);
  if (!opt.biasGiven && info.suggestedBias) {
    opt.bias = *info.suggestedBias;
    // The levels do not depend on the bias, so the beats alone are found again; the first pass
    // used the default bias.
    analysis.beatFrames = findBeats(analysis.levels, analysis.frameTime, opt.bias, opt.timeStep);
  }
  if (!writeBeatsPlot(analysis, opt, info, opt.out, &error)) {
    printfTerminal(stderr, "fakecall beats: %s\n", error.c_str());
    return 1;
  }
  printSummary(name, clipSeconds, analysis, opt, info);
  return 0;
}

}  // namespace fc
