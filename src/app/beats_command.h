#pragma once
// `fakecall beats AUDIO`: finds the beats that the beat syncers would find in an audio file
// and plots them, for tuning `bias` and `timeStep`.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.h"

namespace fc {

struct BeatsOptions {
  float bias = 10.0f;      // in level units: 100 x band 0
  float timeStep = 0.2f;   // seconds
  std::size_t bands = 128;
  float fps = 60.0f;
  std::string out;         // PNG path; empty: "<clip name>_beats.png" in the working folder
};

struct BeatsAnalysis {
  float frameTime = 0.0f;
  std::vector<float> levels;             // one per frame
  std::vector<std::size_t> beatFrames;   // frames in which a beat fired
  // Time at the end of frame i, when its level is read.
  double timeOf(std::size_t frame) const { return static_cast<double>(frame + 1) * frameTime; }
  double meanInterval() const;           // 0 with fewer than two beats
};

// Plays `clip` once through a mixer, frame by frame at opt.fps, reads the level as the
// spectrum sampler does (band 0 of a Hamming spectrum of channel 0, x 100) and applies the
// beat syncers' rule. Runs until the clip has ended and its sound has left the analysis.
BeatsAnalysis analyseBeats(std::shared_ptr<const audio::AudioClip> clip, const BeatsOptions& opt);

// Draws the level over time, the bias line and a mark on every beat. Returns false with a
// message naming the file if it cannot be written.
bool writeBeatsPlot(const BeatsAnalysis& analysis, const BeatsOptions& opt,
                    const std::string& title, const std::string& path, std::string* error);

// The command: argv holds the arguments after "beats". Prints one summary line on stdout.
// Returns 0 on success, 1 when the file cannot be read or the plot written, 2 for bad usage.
int beatsCommand(int argc, char** argv);

}  // namespace fc
