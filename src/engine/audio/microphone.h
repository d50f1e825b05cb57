#pragma once
// A microphone beside the mixer: mono 16-bit samples at kRate, read on the main thread in
// step with the run's sound. Its backends: a capture device (platform/audio), a sound file
// (FileMicrophone, for tests, headless runs and the demo) and the page's capture. What it
// hears is handed on and never kept: no backend writes or records it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fc::audio {

class Microphone {
 public:
  static constexpr const char* kServiceName = "microphone";
  static constexpr int kRate = 16000;
  // Output frames (at the mixer's rate) per microphone sample.
  static constexpr int kMixerFramesPerSample = 3;

  virtual ~Microphone() = default;
  // Asks for the device and starts hearing from `mixedFrames` (the mixer's count of frames
  // mixed so far: the run's sound clock). False with the reason where it is refused, missing
  // or unreadable. Opening an open microphone is harmless.
  virtual bool open(std::uint64_t mixedFrames, std::string& why) = 0;
  virtual void close() = 0;
  // Takes up to out.size() samples heard since the last read, oldest first, those due by
  // `mixedFrames`. Returns how many. Main thread; allocates nothing.
  virtual std::size_t read(std::span<std::int16_t> out, std::uint64_t mixedFrames) = 0;
  // The run's sound clock, in microphone samples, at the first sample the next read returns.
  virtual std::uint64_t position() const = 0;
  // What it is, for the log: "the file speech.wav", "the default microphone".
  virtual std::string describe() const = 0;
};

}  // namespace fc::audio
