// Feeds any argument list to the checks of `fakecall caller new` (the arguments are the input
// split at NUL bytes): either one message, or arguments whose caller.json is written and reads
// back with the same texts. Nothing is spoken or written to disk.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/caller_new.h"
#include "engine/content/document.h"

namespace {

const fc::DocValue* member(const fc::DocValue& v, std::string_view key) {
  for (const auto& [k, m] : v.members)
    if (k == key) return &m;
  return nullptr;
}

void checkAccepted(const fc::CallerNewArgs& c) {
  const std::string photo = "photo" + fc::copiedExtension(c.photo);
  const std::string video = c.video.empty() ? "" : "video" + fc::copiedExtension(c.video);
  const std::string text = fc::writeDocument(fc::callerDocument(c, photo, video, "ringtone.wav"));  // never throws
  std::string error;
  auto doc = fc::parseDocument(text, "caller.json", &error);
  if (!doc) std::abort();
  const fc::DocValue* name = member(*doc, "name");
  const fc::DocValue* messages = member(*doc, "messages");
  if (!name || name->text != c.name || !messages || messages->items.size() != c.messages.size()) std::abort();
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    const fc::DocValue* ask = member(messages->items[i], "ask");
    const fc::DocValue* answer = member(messages->items[i], "answer");
    if (!ask || ask->text != c.messages[i].first || !answer || answer->text != c.messages[i].second) std::abort();
  }
  if (c.name.empty() || c.photo.empty() || c.messages.empty() || c.messages.size() > 8) std::abort();
  if (!(c.ringFor >= 1.0 && c.ringFor <= 600.0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t from = 0; from <= input.size() && args.size() < 64;) {
    const std::size_t to = std::min(input.find('\0', from), input.size());
    args.emplace_back(input.substr(from, to - from));
    from = to + 1;
  }
  fc::CallerNewArgs c;
  std::string error;
  if (!fc::parseCallerNewArgs(args, c, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (!c.help) checkAccepted(c);
  return 0;
}
