#pragma once
// Text to speech with espeak-ng, into WAV files: the voices `caller new` writes, and the lines a
// caller gives as words, spoken once into a cache (spokenFile). The library is opened when the
// first text is spoken.
#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// The languages espeak-ng's voices speak, as it names them in lower case ("de", "en-gb",
// "pt-br"), each with the voice that speaks it best (the lowest priority number among those
// that list it; the voice's file name, which is how it is asked for: "fr-fr" is spoken by
// "fr", "en-gb" by "en"), without its variants. Empty, with the message, when espeak-ng cannot
// be loaded or lists no voice.
std::map<std::string, std::string> speechVoices(std::string* error);

// The language of a locale's value, in espeak-ng's form: "de_DE.UTF-8" is "de-de", "pt_BR" is
// "pt-br"; "" for "C", "POSIX" and an empty value.
std::string localeLanguage(std::string_view value);
// A language tag in espeak-ng's form, whatever its case and separator: "pt_BR" and "PT-br" are
// "pt-br".
std::string languageTag(std::string_view given);
// The user's language: that of the first of LC_ALL, LC_MESSAGES and LANG that is set; "" when
// none is (or it is "C").
std::string userLanguage();

// The language of `languages` (sorted) that speaks `wanted` (lower case, '-' between its parts): itself,
// else the nearest shorter form ("de-at" is spoken as "de"). "" when there is none.
std::string matchLanguage(const std::string& wanted, const std::vector<std::string>& languages);
// Languages of `languages` near `wanted`, for an error: those of the same base language, else
// those whose base is one letter off. At most 10, sorted.
std::vector<std::string> nearLanguages(const std::string& wanted, const std::vector<std::string>& languages);

// A voice of speechVoices in a male or female variant ("de+m3", "de+f3").
enum class VoiceGender { Female, Male };
std::string voiceFor(const std::string& voice, VoiceGender gender);

// The espeak-ng voice for a line in the language `lang` ("en-GB", any case, '-' or '_') and
// the voice named `voice`: that one when it is an espeak-ng voice ("de", "de+m3"), else the
// female variant of the voice of the language or of its nearest shorter form ("de-at" is
// spoken by "de+f3"). "" with the message when espeak-ng cannot be loaded or has no voice for
// the language.
std::string espeakVoiceFor(const std::string& lang, const std::string& voice, std::string* error);

// The WAV file of `text` spoken by `voice` in the folder `cacheDir` (made when missing): made
// once, and found there by every later call for the same words and voice. "" with the message
// (speakToWav's, or the folder that cannot be made).
std::string spokenFile(const std::string& text, const SpeechVoice& voice, const std::string& cacheDir,
                       std::string* error, const std::atomic<int>* stop = nullptr);

}  // namespace fc::platform
