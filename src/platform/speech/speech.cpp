/*
 * Speaks text into WAV files with espeak-ng and picks the voice to do it. The library is loaded
 * and started on first need, and its sample rate and current voice are state shared by the whole
 * process. espeakVoiceFor matches a language against the installed voices; spokenFile then names a
 * file by its content and, if it is absent, has speakToWav fill it. The samples arrive through the
 * collect callback, which is also where a stop request cuts the synthesis short.
 */
#include "platform/speech/speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/audio/wav_file.h"
#include "engine/core/shared_library.h"

namespace fc::platform {

namespace {

// The synthesiser's functions, taken from the installed library when the first text is
// spoken rather than linked: only spoken lines need it, and nothing else should load it.
#define FC_ESPEAK_FUNCTIONS(X)                     \
  X(FC_SONAME_ESPEAK_NG, espeak_Initialize)       \
  X(FC_SONAME_ESPEAK_NG, espeak_SetSynthCallback) \
  X(FC_SONAME_ESPEAK_NG, espeak_SetVoiceByName)   \
  X(FC_SONAME_ESPEAK_NG, espeak_SetParameter)     \
  X(FC_SONAME_ESPEAK_NG, espeak_Synth)            \
  X(FC_SONAME_ESPEAK_NG, espeak_Synchronize)      \
  X(FC_SONAME_ESPEAK_NG, espeak_ListVoices)

// The function list is expanded twice, for the members and for the symbols to look up, so the two
// stay in step.
struct Espeak {
  static constexpr const char* kWhat = "the speech synthesiser";
  FC_ESPEAK_FUNCTIONS(FC_LIBRARY_SLOT)
  std::vector<LibrarySymbol> symbols() { return {FC_ESPEAK_FUNCTIONS(FC_LIBRARY_SYMBOL)}; }
};

// Loaded on the first call, once per process; nullptr with `error` naming the library.
const Espeak* espeak(std::string* error) { return loadLibraryTable<Espeak>(error); }

// Zero or less means not started, so a failed start is tried again on the next call.
int gRate = 0;  // the synthesiser's sample rate once it is up

// Declared ahead because started registers it before its definition.
int collect(short* wav, int count, espeak_EVENT* events);

// The synthesiser, loaded and started once; nullptr with the message.
const Espeak* started(std::string* error) {
  const Espeak* es = espeak(error);
  if (!es) return nullptr;
  if (gRate <= 0) {
    // Synchronous mode hands the samples to the callback instead of playing them, and the null
    // path selects the default data folder.
    gRate = es->espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (gRate <= 0) {
      if (error) *error = "the speech synthesiser (espeak-ng) cannot start: is espeak-ng-data installed?";
      return nullptr;
    }
    es->espeak_SetSynthCallback(collect);
  }
  return es;
}

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The edit distance of two short codes: the letters put in, left out or changed.
std::size_t distance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough, since each cell needs only its left, upper and
  // diagonal neighbours. "en" against "eng" starts as 0 1 2 3, becomes 1 0 1 2 after the e and 2 1
  // 0 1 after the n: distance 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The old value of this cell is the diagonal neighbour of the next one, so it is saved
      // before being overwritten.
      diagonal = up;
    }
  }
  return row[b.size()];
}

// "en-gb" gives "en"; without a hyphen, find returns npos and the whole code is kept.
std::string baseOf(const std::string& language) { return language.substr(0, language.find('-')); }

// What one speakToWav call gathers. It lives on that call's stack and reaches collect as the user
// data of the events.
struct Collected {
  std::vector<std::int16_t> samples;
  const std::atomic<int>* stop = nullptr;
  bool stopped = false;
};

int collect(short* wav, int count, espeak_EVENT* events) {
  if (!events || !events->user_data) return 0;
  auto* out = static_cast<Collected*>(events->user_data);
  if (out->stop && *out->stop) {
    out->stopped = true;
    return 1;  // abandon the rest of the text
  }
  // The synthesiser signals the end of the text with a null buffer, which adds nothing.
  if (wav && count > 0) out->samples.insert(out->samples.end(), wav, wav + count);
  return 0;  // go on
}

// The text as an error quotes it: its start only, so a long text does not fill the screen.
std::string quoted(const std::string& text) {
  if (text.size() <= 60) return "\"" + text + "\"";
  // Byte 60 is the first one left out. If it continues a UTF-8 character, the cut moves back to
  // that character's start: a two-byte letter at bytes 59 and 60 is dropped whole.
  std::size_t cut = 60;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;  // whole characters
  return "\"" + text.substr(0, cut) + "...\"";
}

}  // namespace

std::map<std::string, std::string> speechVoices(std::string* error) {
  const Espeak* es = started(error);
  if (!es) return {};
  std::map<std::string, std::pair<int, std::string>> best;  // language: priority, voice
  const espeak_VOICE** voices = es->espeak_ListVoices(nullptr);
  for (std::size_t i = 0; voices && voices[i]; ++i) {
    const espeak_VOICE& v = *voices[i];
    // Identifiers under !v are variants that modify a voice, not voices for a language.
    if (!v.languages || !v.identifier || std::strncmp(v.identifier, "!v", 2) == 0) continue;
    const char* slash = std::strrchr(v.identifier, '/');
    // "gmw/en-US" becomes "en-us", the form in which espeakVoiceFor compares names.
    const std::string file = lowerCase(slash ? slash + 1 : v.identifier);
    // Pairs of a priority byte and a language, ended by a zero priority.
    for (const char* p = v.languages; *p; p += std::strlen(p) + 1) {
      // Steps past the priority byte, so p is at the language text and the loop's own step then
      // skips that text and its terminator. For the bytes 5, "en", 0 it moves one and then three.
      const int priority = static_cast<unsigned char>(*p++);
      if (!*p || std::strcmp(p, "variant") == 0) continue;
      auto [at, fresh] = best.try_emplace(lowerCase(p), priority, file);
      // The lower number is the stronger preference; on a tie the voice listed first stays.
      if (!fresh && priority < at->second.first) at->second = {priority, file};
    }
  }
  std::map<std::string, std::string> out;
  for (auto& [language, pick] : best) out.emplace(language, pick.second);
  if (out.empty() && error) *error = "the speech synthesiser (espeak-ng) lists no voices: is espeak-ng-data installed?";
  return out;
}

std::string localeLanguage(std::string_view value) {
  // Cuts the encoding and modifier: "de_DE.UTF-8" leaves "de_DE", which languageTag turns into
  // "de-de".
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return {};
  return languageTag(value);
}

std::string languageTag(std::string_view given) {
  std::string out = lowerCase(given);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::string userLanguage() {
  // The first variable that is not empty decides, even when its value is C and so yields no
  // language.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return localeLanguage(v);
  return {};
}

std::string matchLanguage(const std::string& wanted, const std::vector<std::string>& languages) {
  for (std::string w = wanted; !w.empty();) {
    // The list must be sorted ascending for this search. "pt-br-x" is tried first, then "pt-br",
    // then "pt"; with no hyphen left the string empties and the loop ends.
    if (std::binary_search(languages.begin(), languages.end(), w)) return w;
    const std::size_t cut = w.rfind('-');
    w = cut == std::string::npos ? std::string() : w.substr(0, cut);
  }
  return {};
}

std::vector<std::string> nearLanguages(const std::string& wanted, const std::vector<std::string>& languages) {
  const std::string base = baseOf(wanted);
  std::vector<std::string> out;
  for (const std::string& l : languages)
    if (baseOf(l) == base) out.push_back(l);
  // Codes one letter off are offered only when no entry shares the base, so a mistyped base still
  // gets suggestions.
  if (out.empty())
    for (const std::string& l : languages)
      if (distance(baseOf(l), base) == 1) out.push_back(l);
  if (out.size() > 10) out.resize(10);
  return out;
}

std::string voiceFor(const std::string& voice, VoiceGender gender) {
  return voice + (gender == VoiceGender::Male ? "+m3" : "+f3");
}

bool speakToWav(const std::string& text, const std::string& wavPath, const SpeechVoice& voice, std::string* error,
                const std::atomic<int>* stop) {
  const Espeak* es = started(error);
  if (!es) return false;
  if (es->espeak_SetVoiceByName(voice.name.c_str()) != EE_OK) {
    if (error) *error = "espeak-ng has no voice '" + voice.name + "'";
    return false;
  }
  // These settings stay in the synthesiser between calls, so each call sets both; the final 0
  // makes the value absolute rather than relative.
  es->espeak_SetParameter(espeakRATE, voice.wordsPerMinute, 0);
  es->espeak_SetParameter(espeakPITCH, voice.pitch, 0);
  Collected out;
  out.stop = stop;
  // The size counts the terminating zero, and the last argument is what collect later finds as
  // user data.
  const espeak_ERROR e =
      es->espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &out);
  // Synthesis must be over before the samples are read, and before out leaves the stack that the
  // callback writes to.
  es->espeak_Synchronize();
  // The second test catches a stop raised after the last callback. Returning before the write
  // keeps cut-off speech out of the cache.
  if (out.stopped || (stop && *stop)) {
    if (error) *error = "speaking " + quoted(text) + " was stopped";
    return false;
  }
  // Text that yields no sound counts as a failure, so no empty WAV file is written.
  if (e != EE_OK || out.samples.empty()) {
    if (error) *error = "espeak-ng could not speak " + quoted(text);
    return false;
  }
  return audio::writeWavFile(wavPath, out.samples, 1, gRate, error);
}

std::string espeakVoiceFor(const std::string& lang, const std::string& voice, std::string* error) {
  const std::map<std::string, std::string> voices = speechVoices(error);
  if (voices.empty()) return {};
  if (!voice.empty()) {
    // "en-us+f3" is looked up as "en-us", yet returned with its variant as given. A voice that is
    // not installed is no error: the language then decides.
    const std::string base = lowerCase(voice.substr(0, voice.find('+')));
    for (const auto& entry : voices)
      if (entry.second == base) return voice;
  }
  std::vector<std::string> languages;
  // The map's order gives the sorted list that matchLanguage needs.
  for (const auto& entry : voices) languages.push_back(entry.first);
  const std::string language = matchLanguage(languageTag(lang), languages);
  if (language.empty()) {
    if (error) *error = "espeak-ng has no voice for '" + lang + "'";
    return {};
  }
  // The match is one of the map's own keys, so at cannot throw.
  return voiceFor(voices.at(language), VoiceGender::Female);
}

std::string spokenFile(const std::string& text, const SpeechVoice& voice, const std::string& cacheDir,
                       std::string* error, const std::atomic<int>* stop) {
  // Named by what is spoken and how (FNV-1a of the voice, its rate and pitch, and the words),
  // so a line spoken once is found again by any caller that speaks it.
  std::uint64_t hash = 14695981039346656037ull;
  const std::string key = "1\n" + voice.name + "\n" + std::to_string(voice.wordsPerMinute) + "\n" +
                          std::to_string(voice.pitch) + "\n" + text;
  // The product wraps modulo 2 to the 64th, as FNV-1a requires.
  for (unsigned char ch : key) hash = (hash ^ ch) * 1099511628211ull;
  char name[32];
  // Sixteen digits, the suffix and the terminator take 21 of the 32 bytes.
  std::snprintf(name, sizeof name, "%016llx.wav", static_cast<unsigned long long>(hash));
  const std::string path = (std::filesystem::path(cacheDir) / name).string();
  std::error_code ec;
  // A file already there is returned by name alone, without reading its content or starting the
  // synthesiser.
  if (std::filesystem::is_regular_file(path, ec)) return path;
  std::filesystem::create_directories(cacheDir, ec);
  // The check above may have set ec for an absent file; create_directories overwrites it, so this
  // tests the folder only.
  if (ec) {
    if (error) *error = cacheDir + ": cannot be made (" + ec.message() + ")";
    return {};
  }
  return speakToWav(text, path, voice, error, stop) ? path : std::string();
}

}  // namespace fc::platform
