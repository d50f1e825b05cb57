#pragma once
// The output's true-peak limiter: keeps the waveform a converter rebuilds from the mix (its
// "true peak", between the samples as well as on them) under a ceiling below full scale,
// and leaves a mix that stays clear of the ceiling bit for bit as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fc::audio {

// Copies `frames` interleaved stereo frames of `in` to the channels `left` and `right`; the
// three must not overlap.
void splitChannels(const float* in, std::size_t frames, float* left, float* right);

// Interleaved stereo blocks go in one after another; each is turned down in place where its
// true peak would pass kCeiling. The gain needs to see a little of the future: the caller
// hands over, with each block, the next kAheadFrames frames as it expects to mix them. The
// limiter adds no delay: a forecast that proves wrong (a voice started or stopped since) only
// makes the next block's gain drop at once instead of along a ramp.
//
// How: the true peak of each interval between two frames is estimated by 4x oversampling
// (a 24-tap windowed-sinc interpolator per phase, as true-peak meters do), aiming 0.3 dB
// under the ceiling for what 4x misses; the gain needed there is held over every frame that
// interpolation reads, reached along a linear ramp of kAttackFrames frames, and released
// exponentially over kRelease seconds. The envelope moves once every kEnvelopeFrames
// frames (counted from the first frame processed), taking the least gain any of them asks
// for; the gain, its mean over the last kAttackFrames frames, is then a straight line
// within each of those runs. Frames too quiet or too smooth for any estimate to reach the
// aim are not estimated; a block whose two channels are the same bits is estimated once, and
// the estimates of the last block's forecast are kept where this block's frames are what
// it forecast. Everything is allocated at construction.
class TruePeakLimiter {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;
  // -1 dBTP, the usual ceiling of playback, which leaves room for the device's reconstruction.
  static constexpr float kCeiling = 0.891251f;
  static constexpr float kRelease = 0.15f;
  static constexpr std::size_t kOversampling = 4;
  static constexpr std::size_t kHalfTaps = 12;      // taps on each side of an interval
  static constexpr std::size_t kAttackFrames = 64;   // 1.3 ms of ramp down ahead of a peak
  static constexpr std::size_t kEnvelopeFrames = 16;
  static_assert(kAttackFrames % kEnvelopeFrames == 0);
  // Frames of the past and of the future that a block's gain depends on (a run of the
  // envelope that starts on the block's last frame looks as far ahead as its own last one).
  static constexpr std::size_t kPastFrames = 2 * kHalfTaps - 1;
  static constexpr std::size_t kAheadFrames = kAttackFrames + 2 * kHalfTaps - 2 + kEnvelopeFrames - 1;

  // Intervals estimated at once, one a vector lane.
  static constexpr std::size_t kLanes = 8;

  explicit TruePeakLimiter(std::size_t maxBlockFrames);

  // Limits `frames` (at most maxBlockFrames) interleaved stereo frames of `block` in place.
  // `ahead` holds the kAheadFrames frames expected next, or is null when the block and
  // what follows are silence (nothing plays).
  void process(float* block, std::size_t frames, const float* ahead);

  // True while the gain is exactly 1 and no past frame could call for less: a silent block
  // may then skip process() without changing anything (the past stays silent).
  bool atRest() const { return settled() && pastQuiet_; }
  float gain() const { return gain_; }
  std::uint64_t limitedFrames() const { return limited_; }

 private:
  float load(const float* block, std::size_t frames, const float* ahead);
  std::size_t forecastHeld() const;
  void keepForecast(std::size_t frames, bool estimated);
  bool findNeededGains(std::size_t intervals, std::size_t kept);
  bool estimate(std::size_t from, std::size_t to);
  bool quiet(std::size_t i) const;
  bool smooth(std::size_t from, std::size_t to) const;
  void slidingMin(std::size_t window, std::size_t count, std::vector<float>& out);
  float leastNeed(std::size_t from, std::size_t count, std::size_t intervals) const;
  void applyGains(float* block, std::size_t frames, bool needed);
  bool runLine(float* frames, const float* span, float base, float slope, std::uint64_t& limited);
  bool settled() const;

  std::size_t maxFrames_;
  float taps_[kOversampling - 1][2 * kHalfTaps];  // phases 1/4, 1/2, 3/4 between frame i and i + 1
  float tapsL1_ = 0.0f;            // largest sum of |tap| over a phase: the bound of an estimate
  // Of each phase: the sums of tap and of tap times its distance, and the bound of what
  // frames straying from a straight line add (see smooth()).
  float lineAt_[kOversampling - 1] = {}, lineSlope_[kOversampling - 1] = {}, strayBound_[kOversampling - 1] = {};
  std::vector<float> x_[kChannels];  // past, block and forecast frames, one channel each
  float past_[kChannels][kPastFrames] = {};
  bool pastQuiet_ = true;
  bool sameChannels_ = false;      // this block's channels are the same bits: one is estimated
  // The last block's forecast frames as loaded, and whether need_ holds the estimates of its
  // intervals (from lastFrames_ on, those of the forecast).
  float forecast_[kChannels][kAheadFrames] = {};
  std::size_t lastFrames_ = 0;
  bool estimatesKept_ = false;
  static constexpr std::size_t kChunk = 32;
  std::vector<float> chunkPeak_;   // the peak of each kChunk frames of the channels
  std::vector<float> need_;        // the gain each interval needs (1: none)
  std::vector<std::size_t> queue_; // indices of the sliding minimum
  std::vector<float> span_;        // per block frame: the least gain the frame itself needs
  // The envelope of the run in progress, of the runs before it (newest first), and where
  // the run in progress is.
  static constexpr std::size_t kRuns = kAttackFrames / kEnvelopeFrames;
  float env_ = 1.0f;
  float runs_[kRuns];
  std::size_t runAt_ = 0;
  float gain_ = 1.0f;
  std::uint64_t limited_ = 0;
};

}  // namespace fc::audio
