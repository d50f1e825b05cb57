#include "app/spoken_lines.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "caller/session.h"
#include "engine/core/log.h"
#include "platform/speech/clip_speech.h"
#include "platform/speech/speech.h"
#include "platform/speech/speech_service.h"

namespace fc {

namespace {

struct Spoken {
  std::string what;   // "greeting", "answer 2"
  std::string field;  // as errors name it: "greetingSpeak", "messages[1].speak"
  platform::SpokenLine line;
  std::size_t answer = 0;  // 1-based; 0 for the greeting
};

std::vector<Spoken> spokenOf(const caller::Profile& p) {
  std::vector<Spoken> out;
  if (p.greeting.empty() && !p.greetingLang.empty())
    out.push_back({"greeting", "greetingSpeak", caller::greetingLine(p), 0});
  for (std::size_t i = 0; i < p.messages.size(); ++i)
    if (p.messages[i].voice.empty() && !p.messages[i].speakLang.empty())
      out.push_back({"answer " + std::to_string(i + 1), "messages[" + std::to_string(i) + "].speak",
                     caller::answerLine(p.messages[i]), i + 1});
  return out;
}

std::string safe(const std::string& text) {
  std::string out;
  appendTerminalSafe(out, text);
  return out;
}

}  // namespace

std::string spokenListing(const caller::Profile& p) {
  const std::vector<Spoken> lines = spokenOf(p);
  if (lines.empty()) return {};
  std::string out = ", spoken:";
  std::string answers;
  std::size_t count = 0;
  for (const Spoken& s : lines) {
    if (s.answer == 0) {
      out += " greeting";
      continue;
    }
    answers += (count++ ? ", " : "") + std::to_string(s.answer);
  }
  if (count) out += std::string(out.ends_with("greeting") ? "," : "") + (count == 1 ? " answer " : " answers ") + answers;
  return out;
}

int reportSpokenLines(const caller::Profile& p, std::FILE* out, std::FILE* err) {
  const std::vector<Spoken> lines = spokenOf(p);
  if (lines.empty()) return 0;
  int warnings = 0;
  std::string said;
  for (const Spoken& s : lines) {
    std::string why;
    const std::string voice = platform::espeakVoiceFor(s.line.lang, s.line.voice, &why);
    if (voice.empty()) {
      std::fprintf(err, "warning: %s\n",
                   safe(p.file + ": " + s.field + ": " + why + "; this computer leaves " +
                               (s.answer ? s.what : "the greeting") + " unspoken").c_str());
      ++warnings;
      continue;
    }
    said += (said.empty() ? "" : ", ") + s.what + " (" + s.line.lang + ", voice " + voice + ")";
  }
  if (!said.empty()) std::fprintf(out, "%s\n", safe(p.file + ": spoken by espeak-ng: " + said).c_str());
  return warnings;
}

int speakAhead(const std::string& profileDir, const std::atomic<int>* stop, std::FILE* err) {
  std::vector<std::string> errors;
  const auto p = caller::readProfile(profileDir, errors);
  if (!p) return 0;  // the import checked it; nothing to speak
  const char* setting = std::getenv("FAKECALL_SPEECH_CACHE");
  const std::string cache = platform::speechCacheDir(setting ? setting : "");
  int warnings = 0;
  for (const Spoken& s : spokenOf(*p)) {
    std::string why;
    if (!platform::spokenLineFile(s.line, cache, &why, stop).empty()) continue;
    if (stop && *stop) break;
    std::fprintf(err, "warning: %s\n", safe(p->file + ": " + s.field + ": " + why).c_str());
    ++warnings;
  }
  return warnings;
}

}  // namespace fc
