/*
 * Turns a line into a sound in two layers: a WAV file in the cache folder, made when absent, and a
 * map of clips already loaded in this run. speak plays what sound returns and keeps the mixer's
 * handle, which silence uses to stop it.
 */
#include "platform/speech/clip_speech.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/audio/clip.h"
#include "engine/core/log.h"
#include "platform/speech/speech.h"

namespace fc::platform {

std::string speechCacheDir(const std::string& setting) {
  if (!setting.empty()) return setting;
  // A variable that is set but empty counts as unset.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return std::string(cache) + "/fakecall/speech";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.cache/fakecall/speech";
}

std::string spokenLineFile(const SpokenLine& line, const std::string& cacheDir, std::string* error,
                           const std::atomic<int>* stop) {
  SpeechVoice voice;
  voice.name = espeakVoiceFor(line.lang, line.voice, error);
  if (voice.name.empty()) return {};
  // Looking up the voice can take a while, so a stop raised meanwhile is caught before any
  // synthesis.
  if (stop && *stop) return {};
  return spokenFile(line.text, voice, cacheDir, error, stop);
}

ClipSpeech::ClipSpeech(audio::Mixer& mixer, Log& log, std::string cacheDir)
    : mixer_(mixer), log_(log), cacheDir_(std::move(cacheDir)) {}

std::shared_ptr<const audio::AudioClip> ClipSpeech::sound(const SpokenLine& line) {
  // The line breaks keep the parts apart: without them, "a" with "bc" and "ab" with "c" would
  // share a key.
  const std::string key = line.lang + '\n' + line.voice + '\n' + line.text;
  if (auto found = sounds_.find(key); found != sounds_.end()) return found->second;
  std::string error;
  std::shared_ptr<const audio::AudioClip> clip;
  // A kept file that no longer reads (cut short by a crash of another run) is made again.
  for (int attempt = 0; attempt < 2 && !clip; ++attempt) {
    const std::string file = spokenLineFile(line, cacheDir_, &error);
    // No file means that speaking itself failed, which ends the attempts at once.
    if (file.empty()) break;
    clip = audio::AudioClip::load(file, &error, audio::AudioClip::Decode::Whole);
    // Without the removal, the second attempt would find the same unreadable file and return it.
    if (!clip) std::remove(file.c_str());
  }
  if (!clip) log_.error("the words \"" + line.text + "\" cannot be spoken: " + error);
  // A null clip is stored as well, so a failed line is neither tried nor logged again.
  sounds_.emplace(key, clip);
  return clip;
}

void ClipSpeech::speak(const SpokenLine& line) {
  if (auto clip = sound(line)) playing_ = mixer_.play(std::move(clip), 1.0f, false, audio::Bus::Speech);
}

void ClipSpeech::silence() { mixer_.stop(playing_); }

}  // namespace fc::platform
