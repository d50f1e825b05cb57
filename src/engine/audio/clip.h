#pragma once
// Decoded audio clips: immutable sample data at the mixer's rate, shared by every voice
// that plays them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fc::audio {

// A clip holds 48 kHz stereo 16-bit samples, interleaved (left, right, left, ...). Clips are
// created once (from a file or from samples) and never change, so they are shared through
// std::shared_ptr<const AudioClip> and may outlive the scene that loaded them.
class AudioClip {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;
  // Clips outside these are refused: sample rates from 8 to 192 kHz, at most 10 minutes.
  static constexpr int kMinRate = 8000;
  static constexpr int kMaxRate = 192000;
  static constexpr double kMaxSeconds = 600.0;

  // Decodes a WAV, FLAC or Ogg Vorbis file. Other sample rates are resampled (band-limited,
  // libsoxr), mono is duplicated to both channels and files with more than two channels keep
  // the first two. On failure returns nullptr and, if `error` is given, a message naming the
  // file and the problem (missing, not a readable audio file, no frames, truncated, a rate
  // or length beyond the caps, out of memory). Never throws.
  static std::shared_ptr<const AudioClip> load(const std::string& path, std::string* error);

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

  // The file name without folder and extension, or the name given to fromSamples.
  const std::string& name() const { return name_; }
  std::size_t frames() const { return pcm_.size() / kChannels; }
  double seconds() const { return static_cast<double>(frames()) / kRate; }
  // Sample i of the frames() * 2 interleaved stereo samples at kRate, as a float in
  // [-1, 1). Clips are kept as 16-bit samples: half the memory of floats.
  float sample(std::size_t i) const { return static_cast<float>(pcm_[i]) * kScale; }
  // Adds `frames` frames from frame `from` on, times `volume`, to interleaved stereo `out`.
  void addTo(float* out, std::size_t from, std::size_t frames, float volume) const {
    const std::int16_t* s = pcm_.data() + from * kChannels;
    const float k = volume * kScale;
    const std::size_t n = frames * kChannels;
    std::size_t i = 0;
    // Eight samples a step, a loop of fixed count that the compiler turns into vector
    // instructions; each sample is still one product and one sum, so the bits do not change.
    for (; i + 8 <= n; i += 8)
      for (std::size_t l = 0; l < 8; ++l) out[i + l] += static_cast<float>(s[i + l]) * k;
    for (; i < n; ++i) out[i] += static_cast<float>(s[i]) * k;
  }

 private:
  static constexpr float kScale = 1.0f / 32768.0f;
  AudioClip(std::string name, std::vector<std::int16_t> pcm) : name_(std::move(name)), pcm_(std::move(pcm)) {}

  std::string name_;
  std::vector<std::int16_t> pcm_;
};

}  // namespace fc::audio
