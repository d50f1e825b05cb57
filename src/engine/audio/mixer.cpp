#include "engine/audio/mixer.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cmath>

namespace fc::audio {

namespace {
constexpr std::size_t kHistoryMask = Mixer::kHistoryFrames - 1;
static_assert((Mixer::kHistoryFrames & kHistoryMask) == 0, "history must be a power of two");
static_assert(TruePeakLimiter::kAheadFrames <= Mixer::kBlockFrames, "the forecast's duck ramp fits the block's");
constexpr std::size_t kAhead = TruePeakLimiter::kAheadFrames;
constexpr double kTicksPerFrame = 4294967296.0;  // 2^32
}  // namespace

struct Mixer::Recorder {
  SNDFILE* file = nullptr;
  std::string path;
  std::string error;  // the first write that failed
  // Finishes the header. False with the first error of the recording.
  bool close() {
    if (file) {
      const int rc = sf_close(file);
      file = nullptr;
      if (rc != 0 && error.empty()) error = "cannot finish audio file '" + path + "': " + sf_error_number(rc);
    }
    return error.empty();
  }
  ~Recorder() { close(); }
};

Mixer::Mixer(std::size_t voiceSlots, Limiter limiter)
    : block_(kBlockFrames * kChannels, 0.0f),
      ahead_(TruePeakLimiter::kAheadFrames * kChannels, 0.0f),
      duckRamp_(kBlockFrames, 1.0f),
      limiter_(kBlockFrames),
      limiterOn_(limiter == Limiter::On) {
  voices_.reserve(std::max<std::size_t>(voiceSlots, 1));
  for (auto& h : history_) h.assign(kHistoryFrames, 0.0f);
}

Mixer::~Mixer() = default;

VoiceId Mixer::play(std::shared_ptr<const AudioClip> clip, float volume, bool loop, Bus bus) {
  if (!clip || clip->frames() == 0) return {};
  std::unique_ptr<ClipStream> stream;
  if (clip->streamed()) {
    std::string error;
    stream = ClipStream::open(clip->streamSource(), loop, &error);
    if (!stream) {
      if (onError_) onError_(error);
      return {};
    }
  }
  auto freeSlot = std::find_if(voices_.begin(), voices_.end(),
                               [](const Voice& v) { return v.clip == nullptr; });
  if (freeSlot == voices_.end()) {
    voices_.emplace_back();
    freeSlot = voices_.end() - 1;
  }
  Voice& v = *freeSlot;
  v.clip = std::move(clip);
  v.stream = std::move(stream);
  v.position = 0;
  v.volume = volume;
  v.loop = loop;
  v.bus = bus;
  if (++v.generation == 0) v.generation = 1;  // 0 marks an invalid id
  ++playing_;
  forecastValid_ = false;
  return {static_cast<std::uint32_t>(freeSlot - voices_.begin()), v.generation};
}

Mixer::Voice* Mixer::find(VoiceId id) {
  if (!id.valid() || id.slot >= voices_.size()) return nullptr;
  Voice& v = voices_[id.slot];
  return v.clip && v.generation == id.generation ? &v : nullptr;
}

const Mixer::Voice* Mixer::find(VoiceId id) const {
  return const_cast<Mixer*>(this)->find(id);
}

void Mixer::end(Voice& voice) {
  voice.clip.reset();
  voice.stream.reset();
  forecastValid_ = false;
  --playing_;
}

void Mixer::stop(VoiceId id) {
  if (Voice* v = find(id)) end(*v);
}

void Mixer::stopAll() {
  for (Voice& v : voices_)
    if (v.clip) end(v);
}

bool Mixer::isPlaying(VoiceId id) const { return find(id) != nullptr; }

void Mixer::setVolume(VoiceId id, float volume) {
  if (Voice* v = find(id)) {
    forecastValid_ = forecastValid_ && v->volume == volume;
    v->volume = volume;
  }
}

void Mixer::advance(double seconds) {
  if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
  // Exact for any float frame time of a millisecond or more: seconds * kRate has at most
  // about 40 significant bits, all above 2^-32.
  carry_ += static_cast<std::uint64_t>(std::llround(seconds * kRate * kTicksPerFrame));
  const std::uint64_t frames = carry_ >> 32;
  carry_ &= 0xFFFFFFFFu;
  mixFrames(static_cast<std::size_t>(frames));
}

void Mixer::mixFrames(std::size_t frames) {
  while (frames > 0) {
    const std::size_t n = std::min(frames, kBlockFrames);
    mixBlock(n);
    frames -= n;
  }
}

// Gains of the music bus for `frames` frames from `duck` on, moving toward the duck level
// while speech plays (as it stands at the start of the block) and back to 1 after. Settled
// (the usual case) the gain is one number and nothing is written; true when it moves.
bool Mixer::duckRamp(float& duck, std::size_t frames) {
  bool speech = false;
  for (const Voice& v : voices_) speech = speech || (v.clip && v.bus == Bus::Speech);
  const float target = speech ? kDuckLevel : 1.0f;
  if (duck == target) return false;
  const float step = (1.0f - kDuckLevel) / (static_cast<float>(kRate) * (speech ? kDuckAttack : kDuckRelease));
  for (std::size_t i = 0; i < frames; ++i) {
    duck = duck > target ? std::max(target, duck - step) : std::min(target, duck + step);
    duckRamp_[i] = duck;
  }
  return true;
}

// Adds `frames` frames of `v` from `position` on to `out`, moving `position` on (and back to
// the start of a loop). True when the voice came to its end. A streamed voice's frames are
// read from its stream's next frame on: the caller consumes what the mix took.
bool Mixer::addVoice(const Voice& v, std::size_t& position, float* out, std::size_t frames, bool ramping,
                     float duck, std::size_t rampAt) const {
  const bool ducked = v.bus == Bus::Music;
  const std::size_t clipFrames = v.clip->frames();
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t n = std::min(frames - done, clipFrames - position);
    float* d = out + done * kChannels;
    // A whole mono clip holds one sample a frame, which plays on both sides.
    const bool mono = !v.stream && v.clip->channels() == 1;
    const std::int16_t* s = v.stream ? v.stream->at(done, n) : v.clip->pcm() + position * (mono ? 1 : kChannels);
    if (ducked && ramping) {
      const float* g = duckRamp_.data() + rampAt + done;
      const std::size_t right = mono ? 0 : 1, step = mono ? 1 : 2;
      for (std::size_t i = 0; i < n; ++i) {
        d[2 * i] += AudioClip::toFloat(s[step * i]) * v.volume * g[i];
        d[2 * i + 1] += AudioClip::toFloat(s[step * i + right]) * v.volume * g[i];
      }
    } else {
      const float volume = ducked ? v.volume * duck : v.volume;
      if (mono)
        AudioClip::addMonoSamples(d, s, n, volume);
      else
        AudioClip::addSamples(d, s, n, volume);
    }
    done += n;
    position += n;
    if (position == clipFrames) {
      if (!v.loop) return true;
      position = 0;
    }
  }
  return false;
}

// The limiter's forecast: the next frames as the next block will mix them if nothing is
// started, stopped or turned meanwhile. Changes no voice and no gain.
void Mixer::forecast() {
  float* out = ahead_.data();
  std::fill(ahead_.begin(), ahead_.end(), 0.0f);
  float duck = duck_;
  const bool ramping = duckRamp(duck, TruePeakLimiter::kAheadFrames);
  for (const Voice& v : voices_) {
    if (!v.clip) continue;
    std::size_t position = v.position;
    addVoice(v, position, out, TruePeakLimiter::kAheadFrames, ramping, duck, 0);
  }
  forecastValid_ = true;
}

// Moves `v` on by `frames` frames as addVoice would. True when the voice came to its end.
bool Mixer::skip(Voice& v, std::size_t frames) const {
  if (v.stream) v.stream->consume(frames);
  const std::size_t clipFrames = v.clip->frames();
  if (v.position + frames < clipFrames) {
    v.position += frames;
    return false;
  }
  if (!v.loop) return true;
  v.position = (v.position + frames) % clipFrames;
  return false;
}

void Mixer::mixBlock(std::size_t frames) {
  const bool silent = playing_ == 0;  // nothing plays: the block stays all zeros
  // Silence with every gain at rest, no one listening, and a history that holds nothing but
  // silence already: mixing would write the zeros that are there. Only time moves on.
  if (silent && duck_ == 1.0f && limiter_.atRest() && !sink_ && !recorder_ && silentFrames_ >= kHistoryFrames) {
    historyHead_ = (historyHead_ + frames) & kHistoryMask;
    framesMixed_ += frames;
    return;
  }
  silentFrames_ = silent ? std::min(silentFrames_ + frames, kHistoryFrames) : 0;
  float* out = block_.data();
  const bool ramping = duckRamp(duck_, frames);
  // The forecast made after the last block holds this block's first frames as they are about
  // to be mixed, bit for bit (the same voices, gains and order of sums), unless a voice was
  // started, stopped or turned since: those frames are taken from it rather than mixed again.
  const std::size_t reused = forecastValid_ && frames >= kAhead ? kAhead : 0;
  if (reused) std::copy(ahead_.begin(), ahead_.end(), out);
  std::fill(out + reused * kChannels, out + frames * kChannels, 0.0f);
  forecastValid_ = false;
  for (Voice& v : voices_) {
    if (!v.clip) continue;
    const bool ended = skip(v, reused) || addVoice(v, v.position, out + reused * kChannels, frames - reused,
                                                    ramping, duck_, reused);
    if (v.stream && !ended) v.stream->consume(frames - reused);
    const bool failed = streamFailed(v);
    if (ended || failed) end(v);
  }

  if (limiterOn_) {
    if (playing_ > 0) forecast();
    limiter_.process(out, frames, playing_ > 0 ? ahead_.data() : nullptr);
  }

  keepHistory(out, frames);
  framesMixed_ += frames;

  const std::span<const float> mixed(out, frames * kChannels);
  if (sink_) sink_->consume(mixed);
  if (recorder_ && recorder_->error.empty() &&
      sf_writef_float(recorder_->file, mixed.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames))
    recorder_->error = "cannot write audio file '" + recorder_->path + "': " + sf_strerror(recorder_->file);
}

// A streamed voice whose file failed in this block: its error is reported once, and the
// caller ends it (the rest of the block was silence).
bool Mixer::streamFailed(Voice& v) {
  if (!v.stream || !v.stream->failed()) return false;
  if (onError_) onError_(v.stream->error());
  return true;
}

// Appends `frames` interleaved frames to the history rings, in at most two runs that do not
// wrap (a block is shorter than the ring).
void Mixer::keepHistory(const float* in, std::size_t frames) {
  static_assert(kBlockFrames <= kHistoryFrames);
  float* left = history_[0].data();
  float* right = history_[1].data();
  for (std::size_t done = 0; done < frames;) {
    const std::size_t at = historyHead_;
    const std::size_t n = std::min(frames - done, kHistoryFrames - at);
    splitChannels(in + done * kChannels, n, left + at, right + at);
    historyHead_ = (at + n) & kHistoryMask;
    done += n;
  }
}

bool Mixer::copyHistory(std::span<float> out, int channel) const {
  if (channel < 0 || channel >= kChannels || out.size() > kHistoryFrames) return false;
  const std::vector<float>& h = history_[channel];
  const std::size_t start = (historyHead_ + kHistoryFrames - out.size()) & kHistoryMask;
  const std::size_t first = std::min(out.size(), kHistoryFrames - start);
  std::copy_n(h.data() + start, first, out.data());
  std::copy_n(h.data(), out.size() - first, out.data() + first);
  return true;
}

bool Mixer::getSpectrum(std::span<float> out, int channel, Window window) const {
  const std::span<float> input = analyzer_.input(out.size());
  if (input.empty() || !copyHistory(input, channel)) {
    std::fill(out.begin(), out.end(), 0.0f);
    return false;
  }
  return analyzer_.transform(out, window);
}

bool Mixer::startRecording(const std::string& path, std::string* error) {
  stopRecording();
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = kChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    if (error) *error = "cannot write audio file '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  // Mixes above full scale are clipped rather than wrapped around.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // The header follows every write, so even a run that is killed leaves a file whose header
  // tells its true length.
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  recorder_ = std::make_unique<Recorder>();
  recorder_->file = file;
  recorder_->path = path;
  return true;
}

bool Mixer::stopRecording(std::string* error) {
  if (!recorder_) return true;
  const bool ok = recorder_->close();
  if (!ok) {
    // A recording cut short by a failed write is removed rather than left looking whole.
    std::remove(recorder_->path.c_str());
    if (error) *error = recorder_->error + " (the file is removed)";
  }
  recorder_.reset();
  return ok;
}

bool Mixer::recordingFailed(std::string* error) const {
  if (!recorder_ || recorder_->error.empty()) return false;
  if (error) *error = recorder_->error;
  return true;
}

}  // namespace fc::audio
