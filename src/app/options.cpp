#include "app/options.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fc {

std::string defaultContentDir() {
  if (const char* env = std::getenv("FAKECALL_CONTENT"); env && *env) return env;
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = 0;
    const auto beside = std::filesystem::path(buf).parent_path() / "content";
    if (std::filesystem::exists(beside / "settings.json")) return beside.string();
  }
  return FAKECALL_SOURCE_CONTENT;
}

}  // namespace fc
