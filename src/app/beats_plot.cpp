/*
 * Draws a beat analysis into an offscreen picture and saves it as a PNG. frameOf first settles the
 * time range and the level scale; the drawing functions then share that mapping, which keeps grid,
 * curve, bias lines and beat ticks aligned. They paint through Pen in whole pixels, and what is
 * drawn later covers what is below it. The beat count found while drawing the ticks is handed on
 * to the legend, so the legend comes last.
 */
#include "app/beats_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/render/offscreen.h"
#include "engine/render/png_writer.h"
#include "engine/render/renderer.h"
#include "engine/ui/overlay.h"

namespace fc {

namespace {

using L = BeatsPlotLayout;

// Takes channels from 0 to 255. Alpha is 1, so a mark replaces the pixels under it instead of
// mixing with them.
constexpr Color rgb(int r, int g, int b) {
  return Color{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
}
constexpr Color kBack = rgb(18, 20, 26), kFrame = rgb(90, 95, 110), kGrid = rgb(34, 37, 46), kStrip = rgb(30, 33, 42),
                kLevel = rgb(80, 200, 255), kBias = rgb(255, 80, 80), kSuggested = rgb(90, 230, 120),
                kBeat = rgb(255, 190, 60), kText = rgb(220, 220, 230), kDim = rgb(150, 150, 165);
constexpr float kTextSize = 12.0f, kTextHeight = 16.0f;

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// About `count` round steps (1, 2 or 5 times a power of ten) over `span`.
double niceStep(double span, int count) {
  // The floor of 1e-9 keeps the logarithm defined for an empty span. A span of 30 with count 10
  // gives raw 3 and p 1, so the step is 5; a raw step of 7 passes all three and becomes 10.
  const double raw = std::max(span, 1e-9) / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * p) return m * p;
  return 10.0 * p;
}

// Digits enough to tell the steps of size `step` apart.
int digitsFor(double step) { return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 3); }

// Whole pixels on the painter: a pixel is a 1 x 1 rectangle, a line the pixels nearest to it
// (no smoothing, so each mark keeps its exact colour).
class Pen {
 public:
  // Keeps a reference, so a Pen must not outlive its Painter.
  explicit Pen(Painter& p) : p_(p) {}
  void dot(int x, int y, Color c) { rect(x, y, 1, 1, c); }
  void rect(int x, int y, int w, int h, Color c) {
    p_.fillRect({static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)}, c);
  }
  void line(double x0, double y0, double x1, double y1, Color c) {
    const auto px = [](double v) { return static_cast<int>(std::lround(v)); };
    // Decided after rounding, so a slightly sloping line within one pixel row counts as straight.
    // Both end pixels belong to the line, hence the + 1: from 10 to 10 is one pixel wide.
    if (px(x0) == px(x1) || px(y0) == px(y1)) {  // straight: one rectangle
      const int ax = std::min(px(x0), px(x1)), ay = std::min(px(y0), px(y1));
      rect(ax, ay, std::abs(px(x1) - px(x0)) + 1, std::abs(px(y1) - px(y0)) + 1, c);
      return;
    }
    // One step more than the longer side, so neighbouring dots are less than a pixel apart along
    // either axis and leave no gap. It is at least 1, which keeps the division below valid.
    const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    for (int s = 0; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      dot(px(x0 + (x1 - x0) * t), px(y0 + (y1 - y0) * t), c);
    }
  }
  // One line of text whose box starts at (x, y), aligned by `align` inside a box of width w.
  void text(float x, float y, float w, const std::string& s, Color c, TextAlign align = TextAlign::Left) {
    p_.text({x, y, w, kTextHeight}, s, kTextSize, c, align);
  }

 private:
  Painter& p_;
};

// The plotted part: its times, the level scale and the mapping of both onto pixels.
struct Frame {
  // A reference: the analysis has to live as long as the Frame.
  const BeatsAnalysis& analysis;
  // t1 must stay above t0 and yMax above 0, since the mappings divide by them; frameOf sees to
  // both.
  double t0 = 0, t1 = 1, yMax = 1;
  int left = L::kLeft, top = L::kTop, pw = L::kWidth - L::kLeft - L::kRight, ph = L::kPlotHeight;

  bool inPart(std::size_t f) const { return analysis.timeOf(f) >= t0 && analysis.timeOf(f) <= t1; }
  // t0 lands on the first column and t1 on the last, hence pw - 1. Times are not clamped, so
  // callers pick frames with inPart first.
  double xOf(double t) const { return left + (t - t0) / (t1 - t0) * (pw - 1); }
  // Pixel rows grow downwards, so level 0 is the bottom row. With top 20 and ph 101, level 0 is at
  // 120, half of yMax at 70 and yMax at 20. Levels outside the scale stick to its edge.
  double yOf(double level) const { return top + ph - 1 - std::clamp(level / yMax, 0.0, 1.0) * (ph - 1); }
};

Frame frameOf(const BeatsAnalysis& analysis, const BeatsOptions& opt, const BeatsPlotInfo& info) {
  Frame f{analysis};
  const std::size_t n = analysis.levels.size();
  // The end of the last frame, which lies a little past the end of the clip because the analysis
  // runs on after it.
  const double length = n ? analysis.timeOf(n - 1) : 1.0;
  f.t0 = std::clamp(opt.start, 0.0, length);
  // The part is at least 1 ms long, even when the start was clamped to the very end.
  f.t1 = std::max(f.t0 + 1e-3, std::min(length, f.t0 + opt.duration.value_or(length)));
  // Levels outside the part do not count, so a quiet passage still fills the height of the plot.
  float maxLevel = 0.0f;
  for (std::size_t i = 0; i < n; ++i)
    if (f.inPart(i)) maxLevel = std::max(maxLevel, analysis.levels[i]);
  // Both biases take part, so that their lines fit on the scale, with a tenth of headroom: a
  // highest level of 40 and a bias of 50 give 55. The lower limit serves a silent part with no
  // bias above 0.
  f.yMax = std::max(1e-3, 1.1 * std::max({static_cast<double>(maxLevel), static_cast<double>(opt.bias),
                                          static_cast<double>(info.suggestedBias.value_or(0.0f))}));
  return f;
}

// Grid and axes: round steps of level and of time, with their labels and the axis titles.
void drawAxes(Pen& pen, const Frame& f, const BeatsOptions& opt) {
  // For a yMax of 55 the raw step is 11, which becomes 20, so the labels are 0, 20 and 40.
  const double yStep = niceStep(f.yMax, 5);
  // The small tolerance keeps a last step that repeated adding has pushed just above yMax.
  for (double v = 0.0; v <= f.yMax + 1e-9; v += yStep) {
    const double y = f.yOf(v);
    if (v > 0.0) pen.line(f.left, y, f.left + f.pw - 1, y, kGrid);
    pen.line(f.left - 5, y, f.left - 1, y, kFrame);
    pen.text(0.0f, static_cast<float>(y) - kTextHeight / 2, static_cast<float>(f.left - 8), fixed(v, digitsFor(yStep)),
             kText, TextAlign::Right);
  }
  const double tStep = niceStep(f.t1 - f.t0, 10);
  const int below = L::kStripTop + L::kStripHeight;
  // Starts at the first round time in the part: from 12.3 s with a step of 5 that is 15 s. Taking
  // off 1e-9 keeps a start that already is a multiple from being rounded up to the next one.
  for (double t = std::ceil(f.t0 / tStep - 1e-9) * tStep; t <= f.t1 + 1e-9; t += tStep) {
    const double x = f.xOf(t);
    pen.line(x, f.top, x, f.top + f.ph - 1, kGrid);
    pen.line(x, below, x, below + 4, kFrame);
    // A part that starts at 0 makes the ceil above return negative zero, which would be printed
    // with a minus sign; values this close to 0 are replaced by plain 0.
    const std::string label = fixed(std::abs(t) < tStep * 1e-6 ? 0.0 : t, digitsFor(tStep));
    pen.text(static_cast<float>(x) - 40.0f, static_cast<float>(below + 6), 80.0f, label, kText, TextAlign::Top);
  }
  // The axes lie one pixel outside the plot area, so they do not cover levels at its left or
  // bottom edge.
  pen.line(f.left - 1, f.top, f.left - 1, f.top + f.ph, kFrame);
  pen.line(f.left - 1, f.top + f.ph, f.left + f.pw, f.top + f.ph, kFrame);
  pen.text(static_cast<float>(f.left), static_cast<float>(below + 20), static_cast<float>(f.pw), "time (s)", kText,
           TextAlign::TopRight);
  pen.text(static_cast<float>(f.left - 60), static_cast<float>(f.top - 18), 900.0f,
           "level (100 x band 0 of " + std::to_string(opt.bands) + ", Hamming window; the unit of bias)", kText);
}

// The level, the bias and the suggested bias (dashed).
void drawLevels(Pen& pen, const Frame& f, const BeatsOptions& opt, const BeatsPlotInfo& info) {
  const BeatsAnalysis& a = f.analysis;
  bool drawn = false;
  // A segment needs both ends in the part, as xOf would place an outside end beyond the plot.
  for (std::size_t i = 1; i < a.levels.size(); ++i)
    if (f.inPart(i - 1) && f.inPart(i)) {
      pen.line(f.xOf(a.timeOf(i - 1)), f.yOf(a.levels[i - 1]), f.xOf(a.timeOf(i)), f.yOf(a.levels[i]), kLevel);
      drawn = true;
    }
  // No segment was drawn, which happens when the part holds a single level; it appears as a dot.
  if (!drawn)
    for (std::size_t i = 0; i < a.levels.size(); ++i)
      if (f.inPart(i)) pen.dot(static_cast<int>(f.xOf(a.timeOf(i))), static_cast<int>(f.yOf(a.levels[i])), kLevel);
  pen.line(f.left, f.yOf(opt.bias), f.left + f.pw - 1, f.yOf(opt.bias), kBias);
  // Dashes of 8 pixels with gaps of 4, since both ends of a line are drawn. The last dash is cut
  // at the plot's right edge.
  if (info.suggestedBias)
    for (int x = f.left; x < f.left + f.pw; x += 12)
      pen.line(x, f.yOf(*info.suggestedBias), std::min(x + 7, f.left + f.pw - 1), f.yOf(*info.suggestedBias), kSuggested);
}

// The beats: a tick each on a strip of their own, which stays readable when they crowd.
// Returns how many are in the part.
std::size_t drawBeats(Pen& pen, const Frame& f) {
  pen.rect(f.left, L::kStripTop, f.pw, L::kStripHeight, kStrip);
  pen.text(static_cast<float>(f.left - 60), static_cast<float>(L::kStripTop + 3), 56.0f, "beats", kText);
  std::size_t shown = 0;
  for (std::size_t frame : f.analysis.beatFrames) {
    if (!f.inPart(frame)) continue;
    // Counts the beats and not the visible ticks, as two close beats may share a pixel column.
    ++shown;
    const double x = f.xOf(f.analysis.timeOf(frame));
    // Leaves three rows of the strip free above and below the tick.
    pen.line(x, L::kStripTop + 3, x, L::kStripTop + L::kStripHeight - 4, kBeat);
  }
  return shown;
}

// Title and legend, and the line that names the tool.
void drawLegend(Pen& pen, const Frame& f, const BeatsOptions& opt, const BeatsPlotInfo& info, std::size_t shown) {
  const std::string title = info.title + "   " + fixed(f.t0, 2) + " to " + fixed(f.t1, 2) + " s at " +
                            fixed(opt.fps, 0) + " frames/s   time step " + fixed(opt.timeStep, 3) + " s   tempo " +
                            (info.tempo ? fixed(info.tempo->bpm, 1) + " BPM" : std::string("not found"));
  const float x0 = static_cast<float>(f.left - 60);
  pen.text(x0, 4.0f, static_cast<float>(L::kWidth) - x0, title, kText);
  enum class Mark { Line, Dashes, Tick };
  struct Entry {
    Mark mark;
    Color colour;
    std::string label;
  };
  std::vector<Entry> entries = {{Mark::Line, kLevel, "level"},
                                {Mark::Line, kBias, "bias " + fixed(opt.bias, 2) + (opt.biasGiven ? "" : " (suggested)")}};
  if (info.suggestedBias)
    entries.push_back({Mark::Dashes, kSuggested,
                       "suggested bias " + fixed(*info.suggestedBias, 2) + " (one beat per tempo period)"});
  entries.push_back({Mark::Tick, kBeat,
                     "beats: " + std::to_string(shown) + " shown, " + std::to_string(f.analysis.beatFrames.size()) +
                         " in the track"});
  // The entries share the row by the length of their labels, each with its mark before it.
  float letters = 0.0f;
  // Eight letters are added to each label for its mark and spacing. Labels of 5 and 12 letters
  // count as 13 and 20, so a row of 660 pixels is split into 260 and 400.
  for (const Entry& e : entries) letters += static_cast<float>(e.label.size() + 8);
  const float perLetter = (static_cast<float>(L::kWidth) - x0) / letters;
  float at = x0;
  for (const Entry& e : entries) {
    const float each = perLetter * static_cast<float>(e.label.size() + 8);
    const int x = static_cast<int>(at);
    // The running position stays a float while x is cut to a whole pixel, so the cuts do not add
    // up along the row.
    at += each;
    if (e.mark == Mark::Tick)
      pen.line(x + 8, 26, x + 8, 36, e.colour);
    else if (e.mark == Mark::Dashes)
      for (int d = 0; d < 18; d += 6) pen.line(x + d, 31, x + d + 3, 31, e.colour);
    else
      pen.line(x, 31, x + 17, 31, e.colour);
    // The text starts 24 pixels in, clear of the mark, and its box ends 4 pixels before the next
    // entry.
    pen.text(static_cast<float>(x + 24), 23.0f, each - 28.0f, e.label, kText);
  }
  pen.text(x0, static_cast<float>(L::kHeight) - 20.0f, 900.0f, "fakecall beats: tune bias and timeStep of the beat effects",
           kDim);
}

}  // namespace

bool writeBeatsPlot(const BeatsAnalysis& analysis, const BeatsOptions& opt, const BeatsPlotInfo& info,
                    const std::string& path, std::string* error) {
  std::string why;
  OffscreenTarget target;
  if (!target.create(L::kWidth, L::kHeight, &why)) {
    if (error) *error = "cannot draw the plot '" + path + "' (" + why + ")";
    return false;
  }
  std::vector<std::uint8_t> rgba;
  {
    // Lives in a block of its own, so that it is gone before the target whose renderer and surface
    // it was given.
    Renderer renderer(target.renderer(), target.surface());
    renderer.setFonts(findFonts(""), nullptr);  // without a font the plot has no words
    const Frame f = frameOf(analysis, opt, info);
    const Vec2 size{static_cast<float>(L::kWidth), static_cast<float>(L::kHeight)};
    renderer.paint(Viewport::fit(size, L::kWidth, L::kHeight), [&](Painter& p) {
      Pen pen(p);
      // Has to come first, since it covers the whole picture.
      pen.rect(0, 0, L::kWidth, L::kHeight, kBack);
      drawAxes(pen, f, opt);
      drawLevels(pen, f, opt, info);
      const std::size_t shown = drawBeats(pen, f);
      drawLegend(pen, f, opt, info, shown);
    });
    // Read after paint has returned, when all marks have been issued.
    target.readPixels(rgba);
  }
  // The reason goes into why first, because callers may pass no error string.
  if (!writePng(path, L::kWidth, L::kHeight, rgba, &why)) {
    if (error) *error = "cannot write the plot '" + path + "' (" + why + ")";
    return false;
  }
  return true;
}

}  // namespace fc
