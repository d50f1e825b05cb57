// Feeds a content folder to the app: settings text, scene text, a picture and a sound, each
// part after a line "----". The folder is a copy of the bundled content (real pictures and
// sounds) plus the fuzzed files: scenes/fuzzed.json, images/fuzzed.png, sounds/fuzzed.wav,
// which the scene may name. The scene is loaded, started and run for a few frames.
// Every input must end in clear errors naming the file, or in a whole scene that runs.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/register.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"

namespace {

namespace fs = std::filesystem;

// Never destroyed, so the exit handler can still read it after static destructors ran.
const std::string* gCopyPath = nullptr;

const fs::path& contentCopy() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("fakecall-fuzz-content-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::copy(FAKECALL_SOURCE_CONTENT, d, fs::copy_options::recursive);
    std::ofstream(d / "settings.json")
        << R"({"firstScene": "fuzzed", "scenes": {"fuzzed": "scenes/fuzzed.json"}, "settings": {"adsProfile": "offline"}})";
    gCopyPath = new std::string(d.string());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*gCopyPath, ec);
    });
    return d;
  }();
  return dir;
}

void put(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The next part of `in` up to a line "----" (or the end).
std::string_view part(std::string_view& in) {
  const auto cut = in.find("\n----\n");
  const std::string_view p = in.substr(0, cut);
  in = cut == std::string_view::npos ? std::string_view{} : in.substr(cut + 6);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = contentCopy();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string settings(part(in));
  const std::string_view scene = part(in), png = part(in), wav = part(in);

  // The settings text on its own: settings are read before anything else.
  {
    static fc::Runtime* rt = [] {
      auto* r = new fc::Runtime(fc::appTypes(), fc::RuntimeSettings{.contentDir = contentCopy().string()});
      r->log().setTerminal(nullptr);
      return r;
    }();
    fc::SceneCatalog catalog(*rt);
    std::vector<std::string> errors;
    const bool ok = catalog.loadSettingsText(settings, "settings.json", errors);
    if (ok != errors.empty()) std::abort();
  }

  put(dir / "scenes" / "fuzzed.json", scene);
  put(dir / "images" / "fuzzed.png", png);
  put(dir / "sounds" / "fuzzed.wav", wav);

  fc::RunOptions opt;
  opt.contentDir = dir.string();
  opt.scene = "fuzzed";
  opt.headless = true;
  opt.quiet = true;
  opt.frames = 3;
  opt.dt = 0.25f;
  opt.seed = 1;
  fc::App app(opt);
  if (!app.init()) {
    // Refused whole, with errors that name the scene file or an asset of the folder.
    if (app.errors().empty() || app.runtime().activeScene() != nullptr) std::abort();
    return 0;
  }
  if (app.runtime().activeScene() == nullptr) std::abort();
  app.run();
  return 0;
}
