// Builds a valid zip around fuzzed texts and runs it through the caller archive reader, so
// that what is fuzzed is caller.json and the entries' names rather than the zip's own bytes
// (a changed byte of a zip mostly fails its checksum before caller.json is ever read).
//
// Input: caller.json, then entries, each part after "\n----\n": an entry's name on the
// first line, its bytes after it (a name ending in '/' is a folder; at most 40 entries).
// The same invariants as the byte-level archive target hold: one error naming the zip or
// a whole extraction, regular files and folders only, inside the folder, within the total
// cap the target sets; and every input ends (the fuzzer's -timeout catches a walk that
// does not).
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "caller/archive.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kTotalBytes = 4u << 20;
constexpr std::size_t kMaxEntries = 40;
constexpr std::string_view kSeparator = "\n----\n";

// Never destroyed, so the exit handler can still read it after static destructors ran.
const std::string* gRoot = nullptr;

const fs::path& root() {
  static const fs::path dir = [] {
    const fs::path r = fs::temp_directory_path() / ("fakecall-fuzz-zip-" + std::to_string(::getpid()));
    fs::remove_all(r);
    fs::create_directories(r);
    gRoot = new std::string(r.string());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*gRoot, ec);
    });
    return r;
  }();
  return dir;
}

std::vector<std::string_view> split(std::string_view data) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = data.find(kSeparator, at);
    parts.push_back(data.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos || parts.size() > kMaxEntries) break;
    at = end + kSeparator.size();
  }
  return parts;
}

// The zip at `file`: caller.json and the entries (one that libzip refuses to add, such as a
// name twice, is left out). False when libzip cannot write it at all.
bool writeZip(const fs::path& file, const std::vector<std::string_view>& parts) {
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return false;
  const auto add = [&](std::string_view name, std::string_view bytes) {
    const std::string n(name);
    if (n.empty()) return;
    if (n.back() == '/') {
      zip_dir_add(z, n.c_str(), ZIP_FL_ENC_RAW);
      return;
    }
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (src && zip_file_add(z, n.c_str(), src, ZIP_FL_ENC_RAW) < 0) zip_source_free(src);
  };
  add("caller.json", parts[0]);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t eol = parts[i].find('\n');
    add(parts[i].substr(0, eol), eol == std::string_view::npos ? std::string_view{} : parts[i].substr(eol + 1));
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = split(std::string_view(reinterpret_cast<const char*>(data), size));
  const fs::path zip = root() / "fuzz.zip", into = root() / "into";
  if (!writeZip(zip, parts)) return 0;
  fs::remove_all(into);
  fs::create_directories(into);
  std::string error;
  const bool ok =
      fc::caller::extractArchive(zip.string(), "fuzz.zip", into.string(), error, nullptr, {613, kTotalBytes});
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
