/*
 * Forwards lines to the page's own speech through small JavaScript functions, which do nothing
 * when the page lacks the object they call. The strings are passed as pointers and decoded from
 * UTF-8 on the JavaScript side.
 */
#include <emscripten.h>

#include "engine/audio/clip.h"
#include "platform/speech/page_speech.h"

// clang-format off
EM_JS(void, fc_page_speak, (const char* text, const char* lang, const char* voice), {
  if (globalThis.fcWeb) fcWeb.speak(UTF8ToString(text), UTF8ToString(lang), UTF8ToString(voice));
});
// cancel drops the utterances still waiting as well as the one being spoken.
EM_JS(void, fc_page_silence, (), { if (globalThis.speechSynthesis) speechSynthesis.cancel(); });
// clang-format on

namespace fc::platform {

namespace {

class PageSpeech : public Speech {
 public:
  // The browser plays the voice itself, so there is no clip to give.
  std::shared_ptr<const audio::AudioClip> sound(const SpokenLine&) override { return nullptr; }
  void speak(const SpokenLine& line) override { fc_page_speak(line.text.c_str(), line.lang.c_str(), line.voice.c_str()); }
  void silence() override { fc_page_silence(); }
};

}  // namespace

std::unique_ptr<Speech> makePageSpeech() { return std::make_unique<PageSpeech>(); }

}  // namespace fc::platform
