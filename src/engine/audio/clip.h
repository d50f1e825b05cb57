#pragma once
// Audio clips at the mixer's rate, shared by every voice that plays them: decoded whole at
// load, or (long files) checked at load and decoded by each voice as it plays.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fc::audio {

class StreamSource;

// A clip holds 48 kHz 16-bit samples: stereo interleaved (left, right, left, ...), or one
// channel for a mono source, which plays on both sides (half the memory). Clips are created
// once (from a file or from samples) and never change, so they are shared through
// std::shared_ptr<const AudioClip> and may outlive the scene that loaded them.
class AudioClip {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;
  // Clips outside these are refused: sample rates from 8 to 192 kHz, at most 10 minutes.
  static constexpr int kMinRate = 8000;
  static constexpr int kMaxRate = 192000;
  static constexpr double kMaxSeconds = 600.0;
  // Files longer than this are streamed: a minute of clip decoded whole is 11 MB, streamed
  // it is 16 KB a voice. Every bundled sound is shorter (8 s at most) and stays whole.
  static constexpr double kStreamSeconds = 10.0;
  enum class Decode { StreamLong, Whole };

  // Decodes a WAV, FLAC or Ogg Vorbis file. Other sample rates are resampled (band-limited,
  // libsoxr), mono stays mono (played on both channels) and files with more than two channels
  // keep the first two. On failure returns nullptr and, if `error` is given, a message naming the
  // file and the problem (missing, not a readable audio file, no frames, truncated, a rate
  // or length beyond the caps, out of memory). Never throws.
  // A file of more than kStreamSeconds is only checked (as `check` does) unless `decode` is
  // Whole: it stays open and each voice decodes it as it plays, so a fault in its data shows
  // only then (the voice goes silent and ends, see Mixer::setErrorHandler).
  static std::shared_ptr<const AudioClip> load(const std::string& path, std::string* error,
                                               Decode decode = Decode::StreamLong);

  // What `check` learns of a file from its header, without decoding it.
  struct Header {
    int channels = 0;
    int rate = 0;              // of the file
    std::size_t frames = 0;    // of the clip `load` makes, at kRate
    double seconds() const { return static_cast<double>(frames) / kRate; }
  };
  // Runs every check `load` makes before it decodes (a regular, non-empty file the decoder
  // opens, its format, its rate and length within the caps, a WAV's data chunk as long as its
  // header announces), with the same errors, and decodes nothing. A file that passes may still
  // fail to decode (its data cut short or corrupt).
  static bool check(const std::string& path, Header* header, std::string* error);

  // Builds a clip from interleaved samples in memory with `channels` channels (1 or more) at
  // `rate` Hz, converted as `load` does. Returns nullptr (and an error) for channels < 1, a
  // rate or length beyond the caps or a sample count that is not a multiple of `channels`.
  // Zero frames is allowed: such a clip plays nothing. Never throws.
  static std::shared_ptr<const AudioClip> fromSamples(std::string name,
                                                      std::span<const float> interleaved,
                                                      int channels, int rate,
                                                      std::string* error = nullptr);

  // A clip of source->frames() frames that its voices decode from `source` as they play
  // (a video's long sound track). nullptr for a null source. Lifetime: the clip, and every
  // voice playing it, keep `source` alive.
  static std::shared_ptr<const AudioClip> fromStream(std::string name, std::shared_ptr<const StreamSource> source);

  // The file name without folder and extension, or the name given to fromSamples.
  const std::string& name() const { return name_; }
  std::size_t frames() const { return frames_; }
  double seconds() const { return static_cast<double>(frames()) / kRate; }
  // True for a clip that its voices decode as they play; it holds no samples itself.
  bool streamed() const { return file_ != nullptr; }
  // What a voice opens to play a streamed clip (null for a whole one). Lifetime: the
  // reference is valid while the clip lives.
  const std::shared_ptr<const StreamSource>& streamSource() const { return file_; }
  // Sample i of the frames() * 2 interleaved stereo samples at kRate (a mono clip gives its
  // one sample on both sides), as a float in [-1, 1). Clips are kept as 16-bit samples: half
  // the memory of floats. Whole clips only.
  float sample(std::size_t i) const { return toFloat(pcm_[channels_ == 1 ? i / 2 : i]); }
  // The frames() * channels() samples of a whole clip (null for a streamed one). Lifetime:
  // valid while the clip lives.
  const std::int16_t* pcm() const { return pcm_.empty() ? nullptr : pcm_.data(); }
  // Channels of pcm(): 1 for a whole clip of a mono source, else 2 (a streamed clip's
  // decoder always gives stereo).
  int channels() const { return channels_; }
  // Bytes of samples the clip holds.
  std::size_t heldBytes() const { return pcm_.size() * sizeof(std::int16_t); }
  static float toFloat(std::int16_t s) { return static_cast<float>(s) * kScale; }
  // Adds `frames` frames from frame `from` on, times `volume`, to interleaved stereo `out`.
  // Whole clips only.
  void addTo(float* out, std::size_t from, std::size_t frames, float volume) const {
    if (channels_ == 1)
      addMonoSamples(out, pcm_.data() + from, frames, volume);
    else
      addSamples(out, pcm_.data() + from * kChannels, frames, volume);
  }
  // Adds `frames` interleaved stereo 16-bit frames of `s`, times `volume`, to `out`.
  static void addSamples(float* out, const std::int16_t* s, std::size_t frames, float volume) {
    const float k = volume * kScale;
    const std::size_t n = frames * kChannels;
    std::size_t i = 0;
    // Eight samples a step, a loop of fixed count that the compiler turns into vector
    // instructions; each sample is still one product and one sum, so the bits do not change.
    for (; i + 8 <= n; i += 8)
      for (std::size_t l = 0; l < 8; ++l) out[i + l] += static_cast<float>(s[i + l]) * k;
    for (; i < n; ++i) out[i] += static_cast<float>(s[i]) * k;
  }
  // Adds `frames` mono 16-bit samples of `s`, times `volume`, to both channels of `out`: the
  // same product and sum as a stereo frame with the sample on both sides.
  static void addMonoSamples(float* out, const std::int16_t* s, std::size_t frames, float volume) {
    const float k = volume * kScale;
    std::size_t i = 0;
    for (; i + 8 <= frames; i += 8)
      for (std::size_t l = 0; l < 8; ++l) {
        const float v = static_cast<float>(s[i + l]) * k;
        out[2 * (i + l)] += v;
        out[2 * (i + l) + 1] += v;
      }
    for (; i < frames; ++i) {
      const float v = static_cast<float>(s[i]) * k;
      out[2 * i] += v;
      out[2 * i + 1] += v;
    }
  }

 private:
  static constexpr float kScale = 1.0f / 32768.0f;
  AudioClip(std::string name, std::vector<std::int16_t> pcm, int channels)
      : name_(std::move(name)),
        pcm_(std::move(pcm)),
        frames_(pcm_.size() / static_cast<std::size_t>(channels)),
        channels_(channels) {}
  AudioClip(std::string name, std::shared_ptr<const StreamSource> file, std::size_t frames)
      : name_(std::move(name)), frames_(frames), file_(std::move(file)) {}

  std::string name_;
  std::vector<std::int16_t> pcm_;
  std::size_t frames_ = 0;
  int channels_ = kChannels;
  std::shared_ptr<const StreamSource> file_;
};

}  // namespace fc::audio
