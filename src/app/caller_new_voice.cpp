// `caller new`: the espeak-ng voice that speaks the caller's texts, from the language and
// gender asked for (or the user's locale).
#include <map>
#include <string>
#include <vector>

#include "app/caller_new.h"

namespace fc {

namespace {

// Spoken when the user's locale names a language espeak-ng lacks, or none ("C").
constexpr const char* kFallbackLanguage = "en-us";
// The longest language tag espeak-ng or a locale writes is under 20 characters.
constexpr std::size_t kMaxLanguageChars = 35;

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::string voiceOptionsRefusal(const CallerNewArgs& c) {
  if (c.voiceGiven && (!c.language.empty() || !c.gender.empty()))
    return "--voice names the espeak-ng voice itself; give either it or --language and --voice-gender";
  if (!c.gender.empty() && c.gender != "male" && c.gender != "female")
    return "--voice-gender takes male or female, not '" + c.gender + "'";
  if (!c.language.empty() &&
      (c.language.size() > kMaxLanguageChars ||
       c.language.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
           std::string::npos))
    return "--language takes a language code such as de or pt-BR, not '" + c.language + "'";
  return {};
}

VoiceChoice chooseVoice(CallerNewArgs& c, std::string& error, std::string& notice) {
  if (c.voiceGiven) return VoiceChoice::Chosen;
  const std::map<std::string, std::string> voices = platform::speechVoices(&error);
  if (voices.empty()) return VoiceChoice::NoSynthesiser;
  std::vector<std::string> languages;
  for (const auto& entry : voices) languages.push_back(entry.first);
  const std::string wanted = c.language.empty() ? platform::userLanguage() : platform::languageTag(c.language);
  std::string language = platform::matchLanguage(wanted, languages);
  if (language.empty() && !c.language.empty()) {
    const std::vector<std::string> near = platform::nearLanguages(wanted, languages);
    error = "--language: espeak-ng has no voice for '" + c.language + "'" +
            (near.empty() ? "; `espeak-ng --voices` lists the languages it has" : " (near ones: " + listed(near) + ")");
    return VoiceChoice::NoSuchLanguage;
  }
  if (language.empty()) {
    if (!wanted.empty())
      notice = "espeak-ng has no voice for the locale's language '" + wanted + "'; speaking English (" +
               kFallbackLanguage + ")";
    language = kFallbackLanguage;
  }
  const auto voice = voices.find(language);
  if (voice == voices.end()) {  // no voice of espeak-ng lists the fallback itself
    error = "espeak-ng has no voice for '" + language + "'";
    return VoiceChoice::NoSynthesiser;
  }
  c.voice.name = platform::voiceFor(voice->second, c.gender == "male" ? platform::VoiceGender::Male
                                                                   : platform::VoiceGender::Female);
  return VoiceChoice::Chosen;
}

}  // namespace fc
