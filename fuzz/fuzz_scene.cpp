// Feeds a settings file and a scene file to the loader. Input: settings text, a line
// "----", then the scene text. Every input must end in a clear error or a whole scene.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/register.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fc::Runtime* rt = [] {
    auto* r = new fc::Runtime(fc::appTypes(), fc::RuntimeSettings{.contentDir = "/nonexistent-content"});
    r->log().setTerminal(nullptr);
    return r;
  }();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto cut = in.find("\n----\n");
  const std::string settings(in.substr(0, cut));
  const std::string scene(cut == std::string_view::npos ? std::string_view{} : in.substr(cut + 6));

  fc::SceneCatalog catalog(*rt);
  std::vector<std::string> errors;
  catalog.loadSettingsText(settings, "settings.json", errors);
  errors.clear();
  catalog.declareText("fuzzed", scene, "fuzzed.json");
  auto built = catalog.build("fuzzed", errors);
  // Either a whole scene and no error, or errors and nothing built.
  if ((built != nullptr) == !errors.empty()) std::abort();
  for (auto& e : errors)
    if (e.rfind("fuzzed.json", 0) != 0) std::abort();  // every error names the file
  return 0;
}
