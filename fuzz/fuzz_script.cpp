// Feeds any text to the script parser: it parses or reports errors with line numbers.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/app.h"
#include "engine/runtime/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fc::ScriptGrammar grammar = fc::App::grammar();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<fc::ScriptLine> lines;
  std::vector<std::string> errors;
  const bool ok = fc::parseScript(text, "fuzz.script", grammar, lines, errors);
  if (ok != errors.empty()) std::abort();
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i].at < lines[i - 1].at) std::abort();  // sorted by time
  return 0;
}
