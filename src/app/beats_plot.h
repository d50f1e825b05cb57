#pragma once
// The picture `fakecall beats` draws of an analysis, with the engine's off-screen renderer and
// fonts.
#include <string>

#include "app/beats_command.h"

namespace fc {

// Draws the level over time, the bias and the suggested bias (when known) and a tick per
// beat on a strip under the level, for the part opt.start .. opt.start + opt.duration, with
// axis titles, units and a legend. Returns false with a message naming the file if it
// cannot be written.
struct BeatsPlotInfo {
  std::string title;
  std::optional<Tempo> tempo;
  std::optional<float> suggestedBias;
};
bool writeBeatsPlot(const BeatsAnalysis& analysis, const BeatsOptions& opt, const BeatsPlotInfo& info,
                    const std::string& path, std::string* error);

// The plot's geometry, for tests: where the beat strip lies and the plot's pixel size.
struct BeatsPlotLayout {
  static constexpr int kWidth = 1200, kHeight = 480;
  static constexpr int kLeft = 70, kRight = 20, kTop = 64, kPlotHeight = 300;
  static constexpr int kStripTop = kTop + kPlotHeight + 6, kStripHeight = 22;
};

}  // namespace fc
