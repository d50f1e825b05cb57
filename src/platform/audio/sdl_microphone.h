#pragma once
// The desktop's microphone: an SDL2 capture device (the default one, or one by name) at
// 16 kHz mono. Its callback only hands the samples to the main thread through a lock-free
// ring; nothing is kept beyond the ring's second of sound, which each read empties.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/microphone.h"
#include "engine/audio/sample_ring.h"

namespace fc::platform {

class SdlMicrophone final : public audio::Microphone {
 public:
  // `device`: the name SDL lists it by; empty: the default capture device.
  explicit SdlMicrophone(std::string device);
  ~SdlMicrophone() override;
  SdlMicrophone(const SdlMicrophone&) = delete;
  SdlMicrophone& operator=(const SdlMicrophone&) = delete;

  bool open(std::uint64_t mixedFrames, std::string& why) override;
  void close() override;
  std::size_t read(std::span<std::int16_t> out, std::uint64_t mixedFrames) override;
  std::uint64_t position() const override { return next_; }
  std::string describe() const override;

  // The callback's work, public for tests: queues `samples` heard (floats in [-1, 1]).
  void heard(const float* samples, std::size_t count);
  // Samples the callback dropped because the main thread had not read them in time.
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::string device_;
  audio::SampleRing ring_;
  std::vector<float> scratch_;  // one read's worth, made once
  std::uint32_t id_ = 0;
  bool sdlAudioInit_ = false;
  std::uint64_t next_ = 0;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace fc::platform
