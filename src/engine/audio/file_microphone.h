#pragma once
// A sound file as the microphone: the file is what the room sounds like from the run's
// first frame on (its sample k is heard at k / Microphone::kRate seconds of the run's sound
// clock), silence after its end. Deterministic: headless runs hear it the same every time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/microphone.h"

namespace fc::audio {

class FileMicrophone final : public Microphone {
 public:
  // Decodes `path` whole (any file AudioClip::load reads), mixed down to mono at kRate. Null
  // with the loader's error where it cannot.
  static std::unique_ptr<FileMicrophone> load(const std::string& path, std::string& error);
  // Samples at kRate, for tests.
  FileMicrophone(std::string name, std::vector<std::int16_t> samples);

  bool open(std::uint64_t mixedFrames, std::string& why) override;
  void close() override { open_ = false; }
  std::size_t read(std::span<std::int16_t> out, std::uint64_t mixedFrames) override;
  std::uint64_t position() const override { return next_; }
  std::string describe() const override { return "the file " + name_; }

 private:
  std::string name_;
  std::vector<std::int16_t> samples_;
  bool open_ = false;
  std::uint64_t next_ = 0;  // the next sample to hear
};

}  // namespace fc::audio
