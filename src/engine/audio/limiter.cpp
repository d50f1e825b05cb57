#include "engine/audio/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fc::audio {

namespace {
constexpr std::size_t kTaps = 2 * TruePeakLimiter::kHalfTaps;
constexpr std::size_t kAttack = TruePeakLimiter::kAttackFrames;
// The level the gain aims for, a little under the ceiling: a 4x estimate reads up to 0.26 dB
// low for content at 15 kHz (the true peak falls between its points; 0.47 dB at 20 kHz), and
// the gain moves a little within the 24 frames that one interval's interpolation reads.
// Measured by an 8x meter, noise up to 20 kHz at full scale comes out at -1.13 dBTP.
constexpr float kTarget = TruePeakLimiter::kCeiling * 0.966f;  // -0.3 dB
}  // namespace

// The loops over kLanes intervals fill a 256-bit register where the processor has one. AVX2
// without FMA: the same single products and sums in the same order as the default build,
// so both give the same bits. Not under the thread sanitizer, whose runtime is not up yet
// when the loader runs the resolver that picks a clone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define FC_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define FC_WIDE_VECTORS
#endif

// The helpers below pass vectors by value, and must be inlined into their callers always:
// a wide-vector clone calling an out-of-line copy made for the default processor would pass
// them the two ways each expects (the note the compiler gives), and mix them up.
// (The compiler gives the note at the end of the file, so it is off from here to there.)
#pragma GCC diagnostic ignored "-Wpsabi"
namespace {
// kLanes floats, one interval each, in the processor's vector registers (GCC's and Clang's
// vector extensions: two SSE registers, one AVX register, or scalars where there are none).
using Lanes = float __attribute__((vector_size(TruePeakLimiter::kLanes * sizeof(float))));
using LaneBits = std::uint32_t __attribute__((vector_size(TruePeakLimiter::kLanes * sizeof(float))));

[[gnu::always_inline]] inline Lanes loadLanes(const float* x) {
  Lanes v;
  std::memcpy(&v, x, sizeof v);
  return v;
}
[[gnu::always_inline]] inline Lanes magnitude(Lanes v) {
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(v) & 0x7fffffffu);
}
[[gnu::always_inline]] inline Lanes larger(Lanes a, Lanes b) { return a < b ? b : a; }
[[gnu::always_inline]] inline Lanes smaller(Lanes a, Lanes b) { return b < a ? b : a; }
constexpr float ones[TruePeakLimiter::kLanes] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
// The frame of each lane: of kLanes frames, and of kLanes / 2 interleaved stereo frames.
constexpr float frameOfLane[TruePeakLimiter::kLanes] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
constexpr float frameOfSample[TruePeakLimiter::kLanes] = {0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f};
}  // namespace

// Four frames at a time by shuffles where SSE2 is there (the compiler does not vectorise the
// strided loop on its own); copies, so the result is the same either way.
void splitChannels(const float* in, std::size_t frames, float* left, float* right) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= frames; i += 4) {
    const __m128 a = _mm_loadu_ps(in + 2 * i);
    const __m128 b = _mm_loadu_ps(in + 2 * i + 4);
    _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
#endif
  for (; i < frames; ++i) {
    left[i] = in[2 * i];
    right[i] = in[2 * i + 1];
  }
}

TruePeakLimiter::TruePeakLimiter(std::size_t maxBlockFrames) : maxFrames_(maxBlockFrames) {
  for (std::size_t p = 0; p + 1 < kOversampling; ++p) {
    const double phase = static_cast<double>(p + 1) / static_cast<double>(kOversampling);
    float l1 = 0.0f;
    double line = 0.0, lineSlope = 0.0, stray = 0.0;
    for (std::size_t t = 0; t < kTaps; ++t) {
      // Distance from the interpolated point to tap t, in frames, and a Hann-windowed sinc of it.
      const double d = phase + static_cast<double>(kHalfTaps) - 1.0 - static_cast<double>(t);
      const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * d / static_cast<double>(kHalfTaps));
      taps_[p][t] = static_cast<float>(std::sin(std::numbers::pi * d) / (std::numbers::pi * d) * window);
      l1 += std::fabs(taps_[p][t]);
      const double fromFirst = static_cast<double>(t) - static_cast<double>(kHalfTaps - 1);
      line += taps_[p][t];
      lineSlope += taps_[p][t] * fromFirst;
      stray += std::fabs(taps_[p][t]) * std::fabs(fromFirst * (fromFirst - 1.0)) / 2.0;
    }
    lineAt_[p] = static_cast<float>(line);
    lineSlope_[p] = static_cast<float>(lineSlope);
    strayBound_[p] = static_cast<float>(stray * (1.0 + 1e-4));  // rounded up
    tapsL1_ = std::max(tapsL1_, l1);
  }
  // Whole chunks, and a lane's width more, so that the fixed-width loops below may read
  // past the end (into zeros).
  const std::size_t intervals = maxFrames_ + kAheadFrames;
  const std::size_t chunks = (kPastFrames + intervals + kLanes + kChunk - 1) / kChunk;
  for (auto& x : x_) x.assign(chunks * kChunk, 0.0f);
  need_.assign(intervals + kLanes, 1.0f);
  chunkPeak_.assign(chunks, 0.0f);
  queue_.assign(intervals, 0);
  span_.assign(maxFrames_, 1.0f);
  std::fill(std::begin(runs_), std::end(runs_), 1.0f);
}

void TruePeakLimiter::process(float* block, std::size_t frames, const float* ahead) {
  frames = std::min(frames, maxFrames_);
  if (!ahead && atRest()) {
    // Silence after quiet: only the remembered past moves on.
    const std::size_t keep = kPastFrames - std::min(frames, kPastFrames);
    for (auto& p : past_) {
      std::copy_n(p + kPastFrames - keep, keep, p);
      std::fill(p + keep, p + kPastFrames, 0.0f);
    }
    gain_ = 1.0f;
    estimatesKept_ = false;
    runAt_ = (runAt_ + frames) % kEnvelopeFrames;
    return;
  }
  // A level whose every estimate stays under the target needs no estimates at all.
  const float level = load(block, frames, ahead);
  const bool estimated = level * tapsL1_ > kTarget;
  const bool needed = estimated && findNeededGains(frames + kAheadFrames, forecastHeld());
  keepForecast(frames, estimated);
  if (needed) slidingMin(kTaps, frames, span_);
  if (!needed && settled()) {
    gain_ = 1.0f;  // the block passes as it is
    runAt_ = (runAt_ + frames) % kEnvelopeFrames;
    return;
  }
  applyGains(block, frames, needed);
}

// A whole run's frames along the gain line `base` + `slope` k (over kAttackFrames), kLanes
// at a time, unless a frame needs less than the line gives (false: nothing is changed).
// The same products as the frame-by-frame loop of applyGains, so the same bits.
FC_WIDE_VECTORS bool TruePeakLimiter::runLine(float* frames, const float* span, float base, float slope,
                                               std::uint64_t& limited) {
  static_assert(kEnvelopeFrames % kLanes == 0 && kChannels == 2);
  constexpr float kMean = 1.0f / static_cast<float>(kAttackFrames);
  const Lanes lane = loadLanes(frameOfLane);
  if (span) {
    LaneBits late = {}, below = {};
    for (std::size_t k = 0; k < kEnvelopeFrames; k += kLanes) {
      const Lanes g = (base + slope * (lane + static_cast<float>(k))) * kMean;
      const Lanes need = loadLanes(span + k);
      late |= reinterpret_cast<LaneBits>(need < g * 0.99999f);
      below -= reinterpret_cast<LaneBits>(need < 1.0f);  // a true lane is all ones: -1
    }
    std::uint32_t anyLate = 0, count = 0;
    for (std::size_t l = 0; l < kLanes; ++l) {
      anyLate |= late[l];
      count += below[l];
    }
    if (anyLate) return false;
    limited += count;
  }
  if (base == static_cast<float>(kAttackFrames) && slope == 0.0f) return true;  // a gain of 1 all along
  const Lanes sample = loadLanes(frameOfSample);
  for (std::size_t k = 0; k < kEnvelopeFrames; k += kLanes / 2) {
    Lanes g = (base + slope * (sample + static_cast<float>(k))) * kMean;
    Lanes x = loadLanes(frames + k * kChannels) * g;
    x = smaller(larger(x, -kCeiling + Lanes{}), kCeiling + Lanes{});
    // A gain of exactly 1 leaves a sample as it is (even one over the ceiling).
    const Lanes kept = loadLanes(frames + k * kChannels);
    x = g < 1.0f ? x : kept;
    std::memcpy(frames + k * kChannels, &x, sizeof x);
  }
  return true;
}

bool TruePeakLimiter::settled() const {
  return env_ == 1.0f && std::all_of(std::begin(runs_), std::end(runs_), [](float e) { return e == 1.0f; });
}

// Fills the channels with the past, the block and the forecast, notes the peak of each run
// of kChunk frames, and keeps this block's last frames as the next one's past. Returns the
// largest magnitude loaded.
FC_WIDE_VECTORS float TruePeakLimiter::load(const float* block, std::size_t frames, const float* ahead) {
  static_assert(kChannels == 2);
  const std::size_t total = kPastFrames + frames + kAheadFrames;
  float* left = x_[0].data();
  float* right = x_[1].data();
  std::copy_n(past_[0], kPastFrames, left);
  std::copy_n(past_[1], kPastFrames, right);
  splitChannels(block, frames, left + kPastFrames, right + kPastFrames);
  const std::size_t next = kPastFrames + frames;
  if (ahead) splitChannels(ahead, kAheadFrames, left + next, right + next);
  // Zeros after the frames, as far as the chunks and the lanes read.
  const std::size_t filled = ahead ? total : next;
  const std::size_t zeros = std::max((total + kChunk - 1) / kChunk * kChunk, total + kLanes + kLanes) - filled;
  for (auto& x : x_) std::fill_n(x.data() + filled, std::min(zeros, x.size() - filled), 0.0f);
  // A mono sound plays the same bits on both channels: their estimates are the same too.
  sameChannels_ = std::memcmp(left, right, total * sizeof(float)) == 0;
  const std::size_t channels = sameChannels_ ? 1 : kChannels;
  float level = 0.0f;
  for (std::size_t k = 0; k * kChunk < total; ++k) {
    float lanes[kLanes] = {};
    for (std::size_t c = 0; c < channels; ++c)
      for (std::size_t i = k * kChunk; i < (k + 1) * kChunk; i += kLanes)
        for (std::size_t l = 0; l < kLanes; ++l) lanes[l] = std::max(lanes[l], std::fabs(x_[c][i + l]));
    chunkPeak_[k] = *std::max_element(std::begin(lanes), std::end(lanes));
    level = std::max(level, chunkPeak_[k]);
  }
  float pastPeak = 0.0f;
  for (int c = 0; c < kChannels; ++c)
    for (std::size_t i = 0; i < kPastFrames; ++i) {
      past_[c][i] = x_[c][frames + i];
      pastPeak = std::max(pastPeak, std::fabs(past_[c][i]));
    }
  pastQuiet_ = pastPeak * tapsL1_ <= kTarget;
  return level;
}

// How many of the intervals that this block starts with read only frames that the last
// block's estimates read too, and as it read them: the past it handed on, and as many of its
// forecast frames as came true bit for bit. Their estimates need not be made again.
std::size_t TruePeakLimiter::forecastHeld() const {
  if (!estimatesKept_) return 0;
  // Bit for bit: a float comparison would take -0 for 0.
  const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  std::size_t held = 0;
  while (held < kAheadFrames && same(x_[0][kPastFrames + held], forecast_[0][held]) &&
         same(x_[1][kPastFrames + held], forecast_[1][held]))
    ++held;
  return held;
}

// Notes this block's forecast as loaded, and whether need_ holds its intervals' estimates.
void TruePeakLimiter::keepForecast(std::size_t frames, bool estimated) {
  for (int c = 0; c < kChannels; ++c) std::copy_n(x_[c].data() + kPastFrames + frames, kAheadFrames, forecast_[c]);
  lastFrames_ = frames;
  estimatesKept_ = estimated;
}

// need_[i]: the gain the interval between frames i + kHalfTaps - 1 and i + kHalfTaps of the
// channels needs so its estimated true peak stays at the target. True if any is below 1.
// The first `kept` are the last block's estimates of the same intervals; chunks of intervals
// whose frames are too quiet or too smooth for any estimate to reach the target are skipped.
bool TruePeakLimiter::findNeededGains(std::size_t intervals, std::size_t kept) {
  static_assert(kTaps <= kChunk, "the frames of a chunk of intervals lie in two chunks");
  bool any = false;
  if (kept > 0) {
    std::copy_n(need_.data() + lastFrames_, kept, need_.data());
    any = *std::min_element(need_.data(), need_.data() + kept) < 1.0f;
  }
  std::fill(need_.data() + kept, need_.data() + intervals, 1.0f);
  const std::size_t chunks = (intervals + kChunk - 1) / kChunk;
  const auto hot = [&](std::size_t k) {
    const float next = k + 1 < chunkPeak_.size() ? chunkPeak_[k + 1] : 0.0f;
    return std::max(chunkPeak_[k], next) * tapsL1_ > kTarget;
  };
  for (std::size_t k = kept / kChunk; k < chunks; ++k) {
    if (!hot(k)) continue;
    const std::size_t from = std::max(kept, k * kChunk), to = std::min(intervals, (k + 1) * kChunk);
    if (!smooth(from, to)) any = estimate(from, to) || any;
  }
  return any;
}

// findNeededGains for the intervals [from, to), kLanes at a time, the three phases in one
// pass over the taps. Each lane sums its products in the order of the taps, so the result
// is the same whatever the vector width.
FC_WIDE_VECTORS bool TruePeakLimiter::estimate(std::size_t from, std::size_t to) {
  const std::size_t channels = sameChannels_ ? 1 : kChannels;
  bool any = false;
  for (std::size_t i = from; i < to; i += kLanes) {
    // need_ is 1 already where no estimate of these intervals can reach the target (a chunk
    // that is hot as a whole is often quiet or smooth in parts).
    if (quiet(i)) continue;
    Lanes peak = {};
    for (std::size_t c = 0; c < channels; ++c) {
      const float* x = x_[c].data() + i;
      peak = larger(peak, larger(magnitude(loadLanes(x + kHalfTaps - 1)), magnitude(loadLanes(x + kHalfTaps))));
      Lanes a0 = {}, a1 = {}, a2 = {};
      for (std::size_t t = 0; t < kTaps; ++t) {
        const Lanes v = loadLanes(x + t);
        a0 += taps_[0][t] * v;
        a1 += taps_[1][t] * v;
        a2 += taps_[2][t] * v;
      }
      peak = larger(peak, larger(magnitude(a0), larger(magnitude(a1), magnitude(a2))));
    }
    for (std::size_t l = 0; l < kLanes && i + l < to; ++l) {
      const bool over = peak[l] > kTarget;
      need_[i + l] = over ? kTarget / peak[l] : 1.0f;
      any = any || over;
    }
  }
  return any;
}

// True when the frames that the estimates of the kLanes intervals from `i` on read (rounded
// up to whole lanes: the buffers hold a lane more) are too quiet for any of them to pass the
// target.
FC_WIDE_VECTORS bool TruePeakLimiter::quiet(std::size_t i) const {
  constexpr std::size_t kRead = (kLanes + kTaps - 1 + kLanes - 1) / kLanes * kLanes;
  const std::size_t channels = sameChannels_ ? 1 : kChannels;
  Lanes lanes = {};
  for (std::size_t c = 0; c < channels; ++c) {
    const float* x = x_[c].data() + i;
    for (std::size_t j = 0; j < kRead; j += kLanes) lanes = larger(lanes, magnitude(loadLanes(x + j)));
  }
  float most = 0.0f;
  for (std::size_t l = 0; l < kLanes; ++l) most = std::max(most, lanes[l]);
  return most * tapsL1_ <= kTarget;
}

// True when the frames of the intervals [from, to) (at most kChunk) are smooth enough for
// no estimate of them to pass the target. A phase's estimate is the interpolator's sum over
// the straight line through the interval's two frames (lineAt_ and lineSlope_ times that
// line's value and slope), plus its sum over how far the frames stray from the line: each
// at most the largest second difference times (t - c)(t - c - 1) / 2 for the tap t at
// distance t - c from the interval's first frame c (strayBound_ sums |tap| times those).
// The bound holds for the exact sums; the estimates are float sums of 24 products whose
// rounding is far under the margin of 2^-16 of the largest magnitude kept here, so an
// interval passed over would have been estimated under the target all the same.
FC_WIDE_VECTORS bool TruePeakLimiter::smooth(std::size_t from, std::size_t to) const {
  const std::size_t channels = sameChannels_ ? 1 : kChannels;
  for (std::size_t c = 0; c < channels; ++c) {
    const float* x = x_[c].data();
    // Second differences at the frames from + 1 .. to + kTaps - 3 (those whose neighbours
    // the intervals read), the last vector overlapping the one before; magnitudes alongside.
    Lanes bend = {}, most = {};
    const std::size_t last = to + kTaps - 3 - (kLanes - 1);
    for (std::size_t m = from + 1;; m = std::min(m + kLanes, last)) {
      const Lanes here = loadLanes(x + m);
      bend = larger(bend, magnitude(loadLanes(x + m + 1) - 2.0f * here + loadLanes(x + m - 1)));
      most = larger(most, larger(magnitude(here), magnitude(loadLanes(x + m - 1))));
      if (m == last) break;
    }
    most = larger(most, magnitude(loadLanes(x + last + 1)));
    float d2 = 0.0f, top = 0.0f;
    for (std::size_t l = 0; l < kLanes; ++l) {
      d2 = std::max(d2, bend[l]);
      top = std::max(top, most[l]);
    }
    const float aim = kTarget - top * (1.0f / 65536.0f);
    Lanes over = {};
    // Lanes past `to` (in the last vector) belong to other intervals: a bound there that
    // is too high only makes this say no.
    for (std::size_t i = from; i < to; i += kLanes) {
      const Lanes first = loadLanes(x + i + kHalfTaps - 1), second = loadLanes(x + i + kHalfTaps);
      const Lanes slope = second - first;
      Lanes bound = larger(magnitude(first), magnitude(second));
      for (std::size_t p = 0; p + 1 < kOversampling; ++p)
        bound = larger(bound, magnitude(lineAt_[p] * first + lineSlope_[p] * slope) + strayBound_[p] * d2);
      over = larger(over, bound);
    }
    for (std::size_t l = 0; l < kLanes; ++l)
      if (!(over[l] <= aim)) return false;
  }
  return true;
}

// out[j] = the smallest of need_[j .. j + window - 1], for j < count (a monotonic queue).
void TruePeakLimiter::slidingMin(std::size_t window, std::size_t count, std::vector<float>& out) {
  std::size_t head = 0, tail = 0;
  for (std::size_t i = 0; i + 1 < count + window; ++i) {
    while (tail > head && need_[queue_[tail - 1]] >= need_[i]) --tail;
    queue_[tail++] = i;
    if (i + 1 < window) continue;
    const std::size_t j = i + 1 - window;
    while (queue_[head] < j) ++head;
    out[j] = need_[queue_[head]];
  }
}

// The least of need_[from .. from + count - 1], within the block's intervals.
FC_WIDE_VECTORS float TruePeakLimiter::leastNeed(std::size_t from, std::size_t count, std::size_t intervals) const {
  const float* need = need_.data();
  const std::size_t to = std::min(from + count, intervals);
  Lanes a = loadLanes(ones), b = a;
  std::size_t i = from;
  for (; i + 2 * kLanes <= to; i += 2 * kLanes) {
    a = smaller(a, loadLanes(need + i));
    b = smaller(b, loadLanes(need + i + kLanes));
  }
  a = smaller(a, b);
  float least = 1.0f;
  for (std::size_t l = 0; l < kLanes; ++l) least = std::min(least, a[l]);
  for (; i < to; ++i) least = std::min(least, need[i]);
  return least;
}

// At the start of each run of kEnvelopeFrames frames the envelope recovers exponentially
// and drops at once to the least gain that any frame of the run needs ahead (what the
// interpolation of the next kAttackFrames + kTaps - 1 intervals reads). The gain is the
// envelope's mean over the last kAttackFrames frames, a linear ramp down before a peak, and
// never above what the frame itself needs (a forecast that proved wrong).
void TruePeakLimiter::applyGains(float* block, std::size_t frames, bool needed) {
  constexpr float kRun = static_cast<float>(kEnvelopeFrames);
  const float release = 1.0f - std::exp(-kRun / (static_cast<float>(kRate) * kRelease));
  const std::size_t intervals = frames + kAheadFrames;
  const float* span = span_.data();
  std::uint64_t limited = limited_;
  float g = 1.0f;
  for (std::size_t j = 0; j < frames;) {
    if (runAt_ == 0) {
      std::copy_backward(std::begin(runs_), std::end(runs_) - 1, std::end(runs_));
      runs_[0] = env_;
      // The small constant step keeps float rounding from stalling the approach just below 1.
      float e = env_ + (1.0f - env_) * release + 1e-6f * kRun;
      if (e > 0.999999f) e = 1.0f;  // back to exactly 1, so quiet mixes pass bit for bit
      if (needed) e = std::min(e, leastNeed(j, kEnvelopeFrames + kAttack + kTaps - 2, intervals));
      env_ = e;
    }
    // Over the last kAttackFrames frames at a run's k-th frame: the k + 1 first of this run,
    // the whole runs since the oldest, and its last kEnvelopeFrames - 1 - k.
    const auto line = [&](float& base, float& slope) {
      const float oldest = runs_[kRuns - 1];
      float whole = 0.0f;
      for (std::size_t r = 0; r + 1 < kRuns; ++r) whole += runs_[r];
      base = oldest * (kRun - 1.0f) + whole * kRun + env_;
      slope = env_ - oldest;
    };
    float base, slope;
    line(base, slope);
    const std::size_t n = std::min(kEnvelopeFrames - runAt_, frames - j);
    constexpr float kMean = 1.0f / static_cast<float>(kAttack);
    if (n == kEnvelopeFrames && runLine(block + j * kChannels, needed ? span + j : nullptr, base, slope, limited)) {
      g = (base + slope * (kRun - 1.0f)) * kMean;
      j += n;
      continue;
    }
    for (std::size_t k = runAt_; k < runAt_ + n; ++k, ++j) {
      g = (base + slope * static_cast<float>(k)) * kMean;
      if (needed) {
        if (span[j] < g * 0.99999f) {
          // The ramp comes too late (the forecast missed a voice): the gain drops at once
          // to what the frames ahead need and holds there, rather than following each
          // frame's need (which would modulate the sound).
          const float level = std::min(env_, leastNeed(j, kAttack + kTaps - 1, intervals));
          for (float& e : runs_) e = std::min(e, level);
          env_ = level;
          line(base, slope);
          g = std::min(level, (base + slope * static_cast<float>(k)) * kMean);
        }
        if (span[j] < 1.0f) ++limited;
      }
      if (g < 1.0f) {
        float* frame = block + j * kChannels;
        for (int c = 0; c < kChannels; ++c) frame[c] = std::clamp(frame[c] * g, -kCeiling, kCeiling);
      }
    }
    runAt_ = (runAt_ + n) % kEnvelopeFrames;
  }
  limited_ = limited;
  gain_ = g;
}

}  // namespace fc::audio
