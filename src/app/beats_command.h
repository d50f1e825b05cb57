#pragma once
// `fakecall beats AUDIO`: finds the beats that the beat syncers would find in an audio file
// and plots them, for tuning `bias` and `timeStep`.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/clip.h"

namespace fc {

struct BeatsOptions {
  float bias = 10.0f;      // in level units: 100 x band 0
  bool biasGiven = true;   // false: the command takes the bias it suggests for the track
  float timeStep = 0.2f;   // seconds
  std::size_t bands = 128;
  float fps = 60.0f;
  double start = 0.0;                 // the part of the track that is plotted, in seconds
  std::optional<double> duration;     // default: to the end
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

// The beat syncers' rule over a level series, one level per frame of frameTime seconds.
std::vector<std::size_t> findBeats(const std::vector<float>& levels, float frameTime, float bias, float timeStep);

// The tempo of a level series: the period of its strongest repetition of rises between
// 40 and 240 beats per minute. Empty for a series with no repetition (silence, one hit).
struct Tempo {
  double bpm = 0.0;
  double period() const { return 60.0 / bpm; }
};
std::optional<Tempo> estimateTempo(const std::vector<float>& levels, float frameTime);

// A bias that gives one beat per tempo period with this time step: of the levels whose
// beat count comes nearest to the periods in the series (within 2 %, or one beat), the
// middle of the widest range, so that it keeps working when the sound is a little louder
// or softer. Empty without a
// tempo or when no level gives any beat.
std::optional<float> suggestBias(const std::vector<float>& levels, float frameTime, float timeStep, const Tempo& tempo);

// The plot of an analysis: app/beats_plot.h.

// The command: argv holds the arguments after "beats". Prints one summary line on stdout.
// Returns 0 on success, 1 when the file cannot be read or the plot written, 2 for bad usage.
int beatsCommand(int argc, char** argv);

}  // namespace fc
