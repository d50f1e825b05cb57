#pragma once
// The desktop's voices: each line spoken once by espeak-ng into a WAV file of a cache folder,
// kept there for later runs, and played as a recorded voice is.
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "engine/audio/mixer.h"
#include "platform/speech/speech_service.h"

namespace fc {
class Log;
}

namespace fc::platform {

// The folder the desktop keeps spoken lines in: `setting` when it is not empty, else
// $XDG_CACHE_HOME/fakecall/speech (~/.cache/fakecall/speech when that is unset).
std::string speechCacheDir(const std::string& setting);

// The WAV file of `line` in `cacheDir`, spoken by espeak-ng's voice for it (espeakVoiceFor)
// when it is not there yet; "" with the message. `stop` as speakToWav's.
std::string spokenLineFile(const SpokenLine& line, const std::string& cacheDir, std::string* error,
                           const std::atomic<int>* stop = nullptr);

class ClipSpeech : public Speech {
 public:
  // Lifetime: `mixer` and `log` must outlive it.
  ClipSpeech(audio::Mixer& mixer, Log& log, std::string cacheDir);

  std::shared_ptr<const audio::AudioClip> sound(const SpokenLine& line) override;
  // Plays the line's sound on the speech bus.
  void speak(const SpokenLine& line) override;
  void silence() override;

 private:
  audio::Mixer& mixer_;
  Log& log_;
  std::string cacheDir_;
  // The sounds of this run by line (text, lang, voice), null for a line that failed (said once).
  std::map<std::string, std::shared_ptr<const audio::AudioClip>> sounds_;
  audio::VoiceId playing_{};
};

}  // namespace fc::platform
