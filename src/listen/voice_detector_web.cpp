#include "listen/voice_detector.h"

namespace fc::listen {

// The page has no detector yet: a listening caller's call falls back to taps there, and says so.
std::unique_ptr<VoiceDetector> makeVoiceDetector(std::string& why) {
  why = "this browser build does not listen yet";
  return nullptr;
}

}  // namespace fc::listen
