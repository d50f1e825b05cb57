#pragma once
// Window mode's sound output: an SDL2 audio device fed from the mixer through a lock-free
// ring. The main thread mixes ahead each frame; the device's callback only takes samples.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/audio/sample_ring.h"

namespace fc::platform {

struct AudioDeviceSettings {
  double queueSeconds = 0.05;      // output kept mixed ahead of the device
  int deviceBufferFrames = 1024;   // frames per device callback
};

class AudioDevice final : private audio::MixSink {
 public:
  explicit AudioDevice(AudioDeviceSettings settings = {});
  ~AudioDevice() override;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Opens the default output device as 48 kHz stereo float and starts it. Returns false with
  // a message where there is no usable device (no sound card, no audio driver); the mixer
  // can then still be advanced by the clock. Opening twice is harmless.
  bool open(std::string* error);
  void close();
  bool isOpen() const { return device_ != 0; }

  // Main thread, once per frame: mixes just enough frames to keep queueSeconds queued.
  void pump(audio::Mixer& mixer);

  // Frames the callback had to fill with silence because the queue ran dry.
  std::uint64_t underrunFrames() const { return underrunFrames_.load(std::memory_order_relaxed); }
  std::size_t queuedFrames() const { return ring_.size() / audio::Mixer::kChannels; }

  // The callback's work, public for tests: fills `out` (interleaved stereo) from the queue
  // and silence after it, counting the silent frames.
  void fill(float* out, std::size_t samples);

 private:
  void consume(std::span<const float> interleaved) override;

  AudioDeviceSettings settings_;
  audio::SampleRing ring_;
  std::uint32_t device_ = 0;
  bool sdlAudioInit_ = false;
  std::atomic<std::uint64_t> underrunFrames_{0};
};

}  // namespace fc::platform
