#pragma once
// The voice detector of a listening call: 10 ms frames of the microphone at 16 kHz mono in,
// whether each holds a voice out. What the loudspeaker plays goes in too, so that the echo
// canceller takes the caller's own sound out of the microphone before the detector hears it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace fc::listen {

inline constexpr int kListenRate = 16000;
inline constexpr std::size_t kFrameSamples = 160;  // 10 ms at kListenRate
inline constexpr double kFrameSeconds = 0.01;

class VoiceDetector {
 public:
  virtual ~VoiceDetector() = default;
  // One frame of the microphone: whether it holds a voice. Allocates nothing.
  virtual bool hear(std::span<const std::int16_t, kFrameSamples> mic) = 0;
  // One frame of the loudspeaker's sound, as it was played, for the echo canceller.
  virtual void play(std::span<const std::int16_t, kFrameSamples> out) = 0;
};

// The detector of this build, or nullptr with the reason where it has none.
std::unique_ptr<VoiceDetector> makeVoiceDetector(std::string& why);

}  // namespace fc::listen
