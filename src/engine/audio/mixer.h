#pragma once
// The runtime's one mixer: plays clips as voices, produces the output mix at a fixed rate,
// keeps the most recent output for spectrum analysis and can record the mix to a WAV file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/clip_stream.h"
#include "engine/audio/limiter.h"
#include "engine/audio/spectrum.h"

namespace fc::audio {

// A handle to a voice. A default-constructed id is invalid; an id stays distinct from every
// later voice that reuses its slot, so a stale id reads as "not playing".
struct VoiceId {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  bool valid() const { return generation != 0; }
  friend bool operator==(const VoiceId&, const VoiceId&) = default;
};

// What a voice carries, for the gain rules of the mix: music is ducked while speech plays.
enum class Bus : std::uint8_t { Other, Music, Speech };

// Receives every block of the output mix, interleaved stereo, right after it is mixed
// (window mode feeds the audio device from it). Called on the mixer's thread.
class MixSink {
 public:
  virtual ~MixSink() = default;
  virtual void consume(std::span<const float> interleaved) = 0;
};

// Main thread only. Everything the frame path needs is allocated at construction (voice
// slots, mix block, history) or on the first spectrum of a given band count.
class Mixer {
 public:
  static constexpr int kRate = AudioClip::kRate;
  static constexpr int kChannels = AudioClip::kChannels;
  // History of the output per channel: the 2n samples that the largest spectrum needs.
  static constexpr std::size_t kHistoryFrames = 2 * kMaxBands;
  // Frames mixed per block; longer requests are mixed in several blocks.
  static constexpr std::size_t kBlockFrames = 512;

  // `voiceSlots` voices can play at once without allocating; more still play, at the cost
  // of growing the slot table once.
  // The limiter is on unless asked otherwise (tests that read the raw sum turn it off).
  enum class Limiter { On, Off };
  explicit Mixer(std::size_t voiceSlots = 64, Limiter limiter = Limiter::On);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Starts `clip` from its first frame as a new voice on top of whatever plays. The voice
  // ends by itself at the clip's end unless `loop`. A null or empty clip plays nothing and
  // returns an invalid id. A streamed clip gets its own decoder and buffers here (the only
  // allocation of its voice); one that cannot be opened again plays nothing and its error
  // goes to the error handler. Lifetime: the voice shares `clip` until it ends.
  VoiceId play(std::shared_ptr<const AudioClip> clip, float volume, bool loop, Bus bus = Bus::Other);
  // Ends a voice at once. Stale and invalid ids are ignored.
  void stop(VoiceId id);
  void stopAll();
  bool isPlaying(VoiceId id) const;
  // Takes effect from the next mixed frame. Stale and invalid ids are ignored.
  void setVolume(VoiceId id, float volume);
  std::size_t playingCount() const { return playing_; }

  // Mixes the frames due for `seconds` more of output. The fraction of a frame left over is
  // carried in fixed point (2^-32 frame). Float frame times convert exactly, so a sequence of
  // them mixes the same frames as one call for their sum, and the same sequence always gives
  // the same output bits. Mixing does not depend on how frames are split into calls.
  // Negative or non-finite durations mix nothing.
  void advance(double seconds);
  // Mixes exactly `frames` frames (window mode, to keep the device queue filled).
  void mixFrames(std::size_t frames);
  std::uint64_t framesMixed() const { return framesMixed_; }

  // Spectrum of the most recent 2 * out.size() output samples of `channel` (0 left, 1 right);
  // see SpectrumAnalyzer for bands and scale. Before 2n frames have been mixed the missing
  // past counts as silence. Returns false and writes zeros when out.size() is not a power of
  // two from 64 to 8192 or the channel is not 0 or 1. Allocates only on the first call with
  // a given band count.
  bool getSpectrum(std::span<float> out, int channel, Window window) const;

  // Copies the most recent out.size() samples (at most kHistoryFrames) of `channel`, oldest
  // first. Returns false for a bad channel or size.
  bool copyHistory(std::span<float> out, int channel) const;

  // ---- gain rules of the output
  // Music voices are turned down to kDuckLevel (about -9 dB) while any speech voice plays,
  // over kDuckAttack seconds, and back over kDuckRelease seconds after the last one ends.
  static constexpr float kDuckLevel = 0.35f;
  static constexpr float kDuckAttack = 0.05f;
  static constexpr float kDuckRelease = 0.4f;
  // The limiter (see TruePeakLimiter): the mix is turned down, both channels alike, wherever
  // its true peak would pass kLimiterCeiling (-1 dBTP), along a ramp of about a millisecond
  // that starts before the peak, and recovers over kLimiterRelease seconds. It adds no delay;
  // a mix whose true peak stays clear of the ceiling passes bit for bit.
  static constexpr float kLimiterCeiling = TruePeakLimiter::kCeiling;
  static constexpr float kLimiterRelease = TruePeakLimiter::kRelease;
  float duckGain() const { return duck_; }
  float limiterGain() const { return limiter_.gain(); }
  // Output frames the limiter turned down to keep the ceiling, so far.
  std::uint64_t limitedSamples() const { return limiter_.limitedFrames(); }

  // Receives, on the mixer's thread, the one error line of each voice whose streamed clip
  // failed to open or to decode (it plays silence from there and ends). Without a handler
  // the errors are dropped. Lifetime: kept until replaced; what it refers to must outlive
  // that or the mixer.
  void setErrorHandler(std::function<void(const std::string&)> handler) { onError_ = std::move(handler); }

  // Sink of every mixed block, or nullptr. The sink must outlive its registration.
  void setSink(MixSink* sink) { sink_ = sink; }

  // Records the output mix as a 16-bit stereo WAV at kRate from now on, replacing any
  // recording in progress. Returns false with a message naming the file if it cannot be
  // created. The file is complete after stopRecording() or the mixer's destruction; its
  // header is kept up to date after every block.
  bool startRecording(const std::string& path, std::string* error);
  // Finishes the file. False with a message naming it if any write of the recording failed
  // (a full disk); the cut file is then removed, so it is never taken for a whole one.
  bool stopRecording(std::string* error = nullptr);
  // True (with the message) once a write of the recording in progress has failed.
  bool recordingFailed(std::string* error = nullptr) const;
  bool isRecording() const { return recorder_ != nullptr; }

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    std::unique_ptr<ClipStream> stream;  // the decoder of a streamed clip
    std::size_t position = 0;  // next frame of the clip
    float volume = 1.0f;
    bool loop = false;
    Bus bus = Bus::Other;
    std::uint32_t generation = 0;
  };
  struct Recorder;

  Voice* find(VoiceId id);
  const Voice* find(VoiceId id) const;
  void end(Voice& voice);
  void mixBlock(std::size_t frames);
  bool duckRamp(float& duck, std::size_t frames);
  bool addVoice(const Voice& v, std::size_t& position, float* out, std::size_t frames, bool ramping,
                float duck, std::size_t rampAt) const;
  bool skip(Voice& v, std::size_t frames) const;
  bool streamFailed(Voice& v);
  void forecast();
  void keepHistory(const float* in, std::size_t frames);

  std::vector<Voice> voices_;
  std::size_t playing_ = 0;
  std::uint64_t carry_ = 0;  // fraction of a frame not yet mixed, in 2^-32 frames
  std::uint64_t framesMixed_ = 0;
  std::vector<float> block_;                // kBlockFrames interleaved stereo frames
  std::vector<float> ahead_;                // the limiter's forecast of the frames after them
  bool forecastValid_ = false;              // ahead_ still is what the next block will mix first
  std::vector<float> duckRamp_;             // kBlockFrames gains of the music bus
  float duck_ = 1.0f;
  TruePeakLimiter limiter_;
  bool limiterOn_ = true;
  std::vector<float> history_[kChannels];   // ring of kHistoryFrames per channel
  std::size_t historyHead_ = 0;             // index of the next frame to write
  std::size_t silentFrames_ = 0;            // silent frames written since the last sound, capped
  mutable SpectrumAnalyzer analyzer_;
  MixSink* sink_ = nullptr;
  std::unique_ptr<Recorder> recorder_;
  std::function<void(const std::string&)> onError_;
};

}  // namespace fc::audio
