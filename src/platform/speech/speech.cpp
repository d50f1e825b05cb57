#include "platform/speech/speech.h"

#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace fc::platform {

namespace {

int gRate = 0;  // the synthesiser's sample rate once it is up

int collect(short* wav, int count, espeak_EVENT* events) {
  if (wav && count > 0 && events && events->user_data) {
    auto* out = static_cast<std::vector<std::int16_t>*>(events->user_data);
    out->insert(out->end(), wav, wav + count);
  }
  return 0;  // go on
}

void put32(std::FILE* f, std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void put16(std::FILE* f, std::uint16_t v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate, std::string* error) {
  const std::string partial = path + ".part";
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) {
    if (error) *error = path + ": cannot be written";
    return false;
  }
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  put32(f, 36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16);
  put16(f, 1);  // PCM
  put16(f, 1);  // mono
  put32(f, static_cast<std::uint32_t>(rate));
  put32(f, static_cast<std::uint32_t>(rate) * 2);
  put16(f, 2);
  put16(f, 16);
  std::fwrite("data", 1, 4, f);
  put32(f, bytes);
  for (std::int16_t s : samples) put16(f, static_cast<std::uint16_t>(s));
  const bool ok = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !ok || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    if (error) *error = path + ": writing failed";
    return false;
  }
  return true;
}

}  // namespace

bool speakToWav(const std::string& text, const std::string& wavPath, const SpeechVoice& voice, std::string* error) {
  if (gRate <= 0) {
    gRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (gRate <= 0) {
      if (error) *error = "the speech synthesiser (espeak-ng) cannot start: is espeak-ng-data installed?";
      return false;
    }
    espeak_SetSynthCallback(collect);
  }
  if (espeak_SetVoiceByName(voice.name.c_str()) != EE_OK) {
    if (error) *error = "espeak-ng has no voice '" + voice.name + "'";
    return false;
  }
  espeak_SetParameter(espeakRATE, voice.wordsPerMinute, 0);
  espeak_SetParameter(espeakPITCH, voice.pitch, 0);
  std::vector<std::int16_t> samples;
  const espeak_ERROR e = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                                      &samples);
  espeak_Synchronize();
  if (e != EE_OK || samples.empty()) {
    if (error) *error = "espeak-ng could not speak \"" + text + "\"";
    return false;
  }
  return writeWav(wavPath, samples, gRate, error);
}

}  // namespace fc::platform
