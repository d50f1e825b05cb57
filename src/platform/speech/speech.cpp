#include "platform/speech/speech.h"

#include <espeak-ng/speak_lib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/core/shared_library.h"

namespace fc::platform {

namespace {

// The synthesiser's functions, taken from the installed library when the first text is
// spoken rather than linked: only `caller new` speaks, and nothing else should load it.
struct Espeak {
  decltype(&::espeak_Initialize) initialize = nullptr;
  decltype(&::espeak_SetSynthCallback) setSynthCallback = nullptr;
  decltype(&::espeak_SetVoiceByName) setVoiceByName = nullptr;
  decltype(&::espeak_SetParameter) setParameter = nullptr;
  decltype(&::espeak_Synth) synth = nullptr;
  decltype(&::espeak_Synchronize) synchronize = nullptr;
};

// Loaded on the first call, once per process; nullptr with `error` naming the library.
const Espeak* espeak(std::string* error) {
  static const struct Loaded {
    Espeak f;
    bool ok = false;
    std::string error;
    Loaded() {
      const char* lib = FC_SONAME_ESPEAK_NG;
      const LibrarySymbol symbols[] = {
          {lib, "espeak_Initialize", reinterpret_cast<void**>(&f.initialize)},
          {lib, "espeak_SetSynthCallback", reinterpret_cast<void**>(&f.setSynthCallback)},
          {lib, "espeak_SetVoiceByName", reinterpret_cast<void**>(&f.setVoiceByName)},
          {lib, "espeak_SetParameter", reinterpret_cast<void**>(&f.setParameter)},
          {lib, "espeak_Synth", reinterpret_cast<void**>(&f.synth)},
          {lib, "espeak_Synchronize", reinterpret_cast<void**>(&f.synchronize)},
      };
      ok = openSharedLibraries(symbols, static_cast<int>(std::size(symbols)), &error);
    }
  } loaded;
  if (!loaded.ok && error) *error = "the speech synthesiser cannot be loaded: " + loaded.error;
  return loaded.ok ? &loaded.f : nullptr;
}

int gRate = 0;  // the synthesiser's sample rate once it is up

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
  if (wav && count > 0) out->samples.insert(out->samples.end(), wav, wav + count);
  return 0;  // go on
}

void put32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xff);
  b += static_cast<char>(v >> 8);
}

std::string wavBytes(const std::vector<std::int16_t>& samples, int rate) {
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string b = "RIFF";
  b.reserve(44 + bytes);
  put32(b, 36 + bytes);
  b += "WAVEfmt ";
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 1);  // mono
  put32(b, static_cast<std::uint32_t>(rate));
  put32(b, static_cast<std::uint32_t>(rate) * 2);
  put16(b, 2);
  put16(b, 16);
  b += "data";
  put32(b, bytes);
  for (std::int16_t s : samples) put16(b, static_cast<std::uint16_t>(s));
  return b;
}

// Written beside as FILE.part and renamed, so a failure leaves no short WAV under the name.
bool writeWav(const std::string& path, const std::string& bytes, std::string* error) {
  const std::string partial = path + ".part";
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  int why = f ? 0 : errno;
  if (f) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0) why = errno;
    if (std::fclose(f) != 0 && why == 0) why = errno;
    if (why == 0 && std::rename(partial.c_str(), path.c_str()) != 0) why = errno;
  }
  if (why == 0) return true;
  std::remove(partial.c_str());
  if (error) *error = path + ": cannot be written (" + std::strerror(why) + ")";
  return false;
}

// The text as an error quotes it: its start only, so a long text does not fill the screen.
std::string quoted(const std::string& text) {
  if (text.size() <= 60) return "\"" + text + "\"";
  std::size_t cut = 60;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;  // whole characters
  return "\"" + text.substr(0, cut) + "...\"";
}

}  // namespace

bool speakToWav(const std::string& text, const std::string& wavPath, const SpeechVoice& voice, std::string* error,
                const std::atomic<int>* stop) {
  const Espeak* es = espeak(error);
  if (!es) return false;
  if (gRate <= 0) {
    gRate = es->initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (gRate <= 0) {
      if (error) *error = "the speech synthesiser (espeak-ng) cannot start: is espeak-ng-data installed?";
      return false;
    }
    es->setSynthCallback(collect);
  }
  if (es->setVoiceByName(voice.name.c_str()) != EE_OK) {
    if (error) *error = "espeak-ng has no voice '" + voice.name + "'";
    return false;
  }
  es->setParameter(espeakRATE, voice.wordsPerMinute, 0);
  es->setParameter(espeakPITCH, voice.pitch, 0);
  Collected out;
  out.stop = stop;
  const espeak_ERROR e =
      es->synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &out);
  es->synchronize();
  if (out.stopped || (stop && *stop)) {
    if (error) *error = "speaking " + quoted(text) + " was stopped";
    return false;
  }
  if (e != EE_OK || out.samples.empty()) {
    if (error) *error = "espeak-ng could not speak " + quoted(text);
    return false;
  }
  return writeWav(wavPath, wavBytes(out.samples, gRate), error);
}

}  // namespace fc::platform
