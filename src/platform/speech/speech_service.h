#pragma once
// The platform's voices, as the call flow uses them: a greeting or an answer given as words to
// speak rather than as a sound file. The page speaks them with the browser's voices when they
// show; the desktop makes each one's sound once with espeak-ng and the call plays it as it plays
// a recorded voice.
#include <memory>
#include <string>

namespace fc::audio {
class AudioClip;
}

namespace fc::platform {

// Words to speak: in the language `lang` ("en-GB"), by the voice named `voice` where the
// platform has one of that name (else by its own voice for the language).
struct SpokenLine {
  std::string text;
  std::string lang;
  std::string voice;
  bool operator==(const SpokenLine&) const = default;
};

// Main thread only. The run owns it (Platform::speech).
class Speech {
 public:
  virtual ~Speech() = default;
  // The line as a sound that the call plays as it plays a recorded one, where this platform
  // makes them (made once and kept; the first call for a line may take a moment). Null where
  // the platform speaks lines itself (then speak() when the line shows), or when it cannot be
  // made (the reason is logged).
  virtual std::shared_ptr<const audio::AudioClip> sound(const SpokenLine& line) = 0;
  // Speaks the line now, over what plays; returns at once.
  virtual void speak(const SpokenLine& line) = 0;
  // Ends what speak() is speaking (the call ended).
  virtual void silence() = 0;
};

}  // namespace fc::platform
