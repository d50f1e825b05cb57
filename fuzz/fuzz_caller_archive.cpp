// Feeds bytes to the caller archive reader as a zip. Every input must end extracted or in
// one error naming the zip; what it extracted (whole or refused part way) must be regular
// files and folders only, inside the folder, each within the caps and all together within
// the total cap the target sets (4 MiB, so that a zip bomb costs little to stop).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "caller/archive.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kTotalBytes = 4u << 20;

// Never destroyed, so the exit handler can still read it after static destructors ran.
const std::string* gRoot = nullptr;

const fs::path& root() {
  static const fs::path dir = [] {
    const fs::path r = fs::temp_directory_path() / ("fakecall-fuzz-archive-" + std::to_string(::getpid()));
    fs::remove_all(r);
    gRoot = new std::string(r.string());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*gRoot, ec);
    });
    return r;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path into = root() / "into";
  fs::remove_all(into);
  fs::create_directories(into);
  std::string error;
  const bool ok = fc::caller::extractArchiveBytes(std::string_view(reinterpret_cast<const char*>(data), size),
                                                  "fuzz.zip", into.string(), error, nullptr, {613, kTotalBytes});
  if (ok != error.empty() || (!ok && error.rfind("fuzz.zip: ", 0) != 0)) std::abort();
  std::uint64_t total = 0;
  const std::string inside = into.string() + "/";
  for (auto it = fs::recursive_directory_iterator(into); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status st = it->symlink_status();
    if (!fs::is_regular_file(st) && !fs::is_directory(st)) std::abort();
    if (fs::weakly_canonical(it->path()).string().rfind(inside, 0) != 0) std::abort();
    if (fs::is_regular_file(st)) total += fs::file_size(it->path());
  }
  if (total > kTotalBytes) std::abort();
  return 0;
}
