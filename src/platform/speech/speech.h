#pragma once
// Text to speech at content-creation time (espeak-ng), so that runs never need it. The
// library is opened when the first text is spoken.
#include <atomic>
#include <string>

namespace fc::platform {

struct SpeechVoice {
  std::string name = "en-us+f3";  // an espeak-ng voice, optionally +variant
  int wordsPerMinute = 150;
  int pitch = 60;  // 0 to 100
};

// Speaks `text` into a 16-bit mono WAV file at the synthesiser's rate. False with a
// message naming the file or the problem (a full disk: "FILE: cannot be written (No space
// left on device)"; no espeak-ng: "the speech synthesiser cannot be loaded:
// libespeak-ng.so.1 cannot be opened (...)"). When `stop` is given and becomes non-zero (a signal handler sets it,
// on whichever thread the signal lands: the synthesiser runs threads of its own), speaking ends
// within one buffer of sound and nothing is written. Not thread-safe (one synthesiser per process).
bool speakToWav(const std::string& text, const std::string& wavPath, const SpeechVoice& voice, std::string* error,
                const std::atomic<int>* stop = nullptr);

}  // namespace fc::platform
