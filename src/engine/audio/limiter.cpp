#include "engine/audio/limiter.h"

#include <algorithm>
#include <cmath>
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
    for (std::size_t t = 0; t < kTaps; ++t) {
      // Distance from the interpolated point to tap t, in frames, and a Hann-windowed sinc of it.
      const double d = phase + static_cast<double>(kHalfTaps) - 1.0 - static_cast<double>(t);
      const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * d / static_cast<double>(kHalfTaps));
      taps_[p][t] = static_cast<float>(std::sin(std::numbers::pi * d) / (std::numbers::pi * d) * window);
      l1 += std::fabs(taps_[p][t]);
    }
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
  hold_.assign(maxFrames_, 1.0f);
  span_.assign(maxFrames_, 1.0f);
  std::fill(std::begin(ring_), std::end(ring_), 1.0f);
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
    return;
  }
  // A level whose every estimate stays under the target needs no estimates at all.
  const float level = load(block, frames, ahead);
  const bool needed = level * tapsL1_ > kTarget && findNeededGains(frames + kAheadFrames);
  if (needed) {
    slidingMin(kAttack + kTaps - 1, frames, hold_);
    slidingMin(kTaps, frames, span_);
  }
  if (!needed && env_ == 1.0f && ringBelowOne_ == 0) {
    gain_ = 1.0f;  // the block passes as it is
    return;
  }
  applyGains(block, frames, needed);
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
  for (auto& x : x_) std::fill(x.begin() + static_cast<std::ptrdiff_t>(ahead ? total : next), x.end(), 0.0f);
  float level = 0.0f;
  for (std::size_t k = 0; k * kChunk < total; ++k) {
    float lanes[kLanes] = {};
    for (const auto& x : x_)
      for (std::size_t i = k * kChunk; i < (k + 1) * kChunk; i += kLanes)
        for (std::size_t l = 0; l < kLanes; ++l) lanes[l] = std::max(lanes[l], std::fabs(x[i + l]));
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

// need_[i]: the gain the interval between frames i + kHalfTaps - 1 and i + kHalfTaps of the
// channels needs so its estimated true peak stays at the target. True if any is below 1.
// Intervals whose frames are too quiet for any estimate to reach the target are skipped.
bool TruePeakLimiter::findNeededGains(std::size_t intervals) {
  static_assert(kTaps <= kChunk, "the frames of a chunk of intervals lie in two chunks");
  std::fill_n(need_.data(), intervals, 1.0f);
  const std::size_t chunks = (intervals + kChunk - 1) / kChunk;
  const auto hot = [&](std::size_t k) {
    const float next = k + 1 < chunkPeak_.size() ? chunkPeak_[k + 1] : 0.0f;
    return std::max(chunkPeak_[k], next) * tapsL1_ > kTarget;
  };
  bool any = false;
  for (std::size_t k = 0; k < chunks;) {
    if (!hot(k)) {
      ++k;
      continue;
    }
    std::size_t end = k + 1;
    while (end < chunks && hot(end)) ++end;
    any = estimate(k * kChunk, std::min(intervals, end * kChunk)) || any;
    k = end;
  }
  return any;
}

// findNeededGains for the intervals [from, to), kLanes at a time: loops of a fixed count,
// which the compiler turns into vector instructions.
FC_WIDE_VECTORS bool TruePeakLimiter::estimate(std::size_t from, std::size_t to) {
  bool any = false;
  for (std::size_t i = from; i < to; i += kLanes) {
    // need_ is 1 already where no estimate of these intervals can reach the target (a chunk
    // that is hot as a whole is often quiet in parts).
    if (quiet(i)) continue;
    float peak[kLanes] = {};
    for (const auto& channel : x_) {
      const float* x = channel.data() + i;
      for (std::size_t l = 0; l < kLanes; ++l)
        peak[l] = std::max({peak[l], std::fabs(x[l + kHalfTaps - 1]), std::fabs(x[l + kHalfTaps])});
      for (const auto& taps : taps_) {
        float acc[kLanes] = {};
        for (std::size_t t = 0; t < kTaps; ++t)
          for (std::size_t l = 0; l < kLanes; ++l) acc[l] += taps[t] * x[t + l];
        for (std::size_t l = 0; l < kLanes; ++l) peak[l] = std::max(peak[l], std::fabs(acc[l]));
      }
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
  float lanes[kLanes] = {};
  for (const auto& channel : x_) {
    const float* x = channel.data() + i;
    for (std::size_t j = 0; j < kRead; j += kLanes)
      for (std::size_t l = 0; l < kLanes; ++l) lanes[l] = std::max(lanes[l], std::fabs(x[j + l]));
  }
  return *std::max_element(std::begin(lanes), std::end(lanes)) * tapsL1_ <= kTarget;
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

// The envelope follows the coming minimum at once and recovers exponentially; the gain is
// its mean over the last kAttackFrames frames (a linear ramp down before a peak), never
// above what the frame itself needs (a forecast that proved wrong).
void TruePeakLimiter::applyGains(float* block, std::size_t frames, bool needed) {
  const float release = 1.0f - std::exp(-1.0f / (static_cast<float>(kRate) * kRelease));
  float g = 1.0f;
  for (std::size_t j = 0; j < frames; ++j) {
    if (env_ == 1.0f && ringBelowOne_ == 0) {
      // At rest (every value of the ring is 1): until a frame needs less, each frame would
      // only move the ring on, with 1 in and 1 out, and leave its samples as they are.
      std::size_t k = j;
      if (!needed)
        k = frames;
      else
        while (k < frames && hold_[k] >= 1.0f) ++k;
      if (k > j) {
        ringAt_ = (ringAt_ + (k - j)) % kAttack;
        ringSum_ = static_cast<double>(kAttack);
        g = 1.0f;
        j = k - 1;
        continue;
      }
    }
    // The small constant step keeps float rounding from stalling the approach just below 1.
    float e = env_ + (1.0f - env_) * release + 1e-6f;
    if (e > 0.999999f) e = 1.0f;  // back to exactly 1, so quiet mixes pass bit for bit
    if (needed) e = std::min(e, hold_[j]);
    env_ = e;
    const float old = ring_[ringAt_];
    ring_[ringAt_] = e;
    ringAt_ = (ringAt_ + 1) % kAttack;
    ringBelowOne_ = ringBelowOne_ + (e < 1.0f ? 1 : 0) - (old < 1.0f ? 1 : 0);
    ringSum_ += static_cast<double>(e) - static_cast<double>(old);
    g = 1.0f;
    if (ringBelowOne_ == 0) {
      ringSum_ = static_cast<double>(kAttack);  // drops what rounding gathered
    } else {
      g = static_cast<float>(ringSum_ / static_cast<double>(kAttack));
      // The ramp comes too late (the forecast missed a voice): the gain drops at once to
      // the envelope and holds there, rather than following each frame's need (which would
      // modulate the sound).
      if (needed && span_[j] < g * 0.99999f) g = dropTo(e);
    }
    if (needed && span_[j] < 1.0f) ++limited_;
    if (g < 1.0f) {
      float* frame = block + j * kChannels;
      for (int c = 0; c < kChannels; ++c) frame[c] = std::clamp(frame[c] * g, -kCeiling, kCeiling);
    }
  }
  gain_ = g;
}

// Lowers every envelope value of the ring to `level` at most. Returns their new mean.
float TruePeakLimiter::dropTo(float level) {
  ringSum_ = 0.0;
  ringBelowOne_ = 0;
  for (float& e : ring_) {
    e = std::min(e, level);
    ringSum_ += static_cast<double>(e);
    ringBelowOne_ += e < 1.0f ? 1 : 0;
  }
  return static_cast<float>(ringSum_ / static_cast<double>(kAttack));
}

}  // namespace fc::audio
