#include "engine/core/shared_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace fc {

namespace {

std::mutex gMutex;

std::vector<std::string>& refused() {
  static std::vector<std::string> prefixes;
  return prefixes;
}

// The library `soname`, opened now or before; nullptr with the reason in `error`.
void* openOne(const char* soname, std::string& error) {
  const std::string name = soname;
  if (std::any_of(refused().begin(), refused().end(), [&](const std::string& p) { return name.rfind(p, 0) == 0; })) {
    error = std::string(soname) + " cannot be opened (it is not installed)";
    return nullptr;
  }
  // Local: its symbols stay out of the global scope, so nothing else binds to them by chance.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = std::string(soname) + " cannot be opened (" + (why ? why : "unknown error") + ")";
  }
  return handle;
}

}  // namespace

bool openSharedLibraries(const LibrarySymbol* symbols, int count, std::string* error) {
  std::lock_guard lock(gMutex);  // dlerror() belongs to the thread, the refused set to all
  std::string why;
  const char* library = nullptr;
  void* handle = nullptr;
  int i = 0;
  for (; i < count; ++i) {
    const LibrarySymbol& s = symbols[i];
    if (!library || std::strcmp(library, s.library) != 0) {
      library = s.library;
      // Opening a library again only counts it once more: it stays loaded either way.
      if (!(handle = openOne(library, why))) break;
    }
    *s.slot = ::dlsym(handle, s.name);
    if (!*s.slot) {
      why = std::string(library) + " has no " + s.name + " (another version of it is installed)";
      break;
    }
  }
  if (i == count) return true;
  for (int k = 0; k < count; ++k) *symbols[k].slot = nullptr;
  if (error) *error = why;
  return false;
}

namespace testing {
void refuseSharedLibraries(const std::string& prefix) {
  std::lock_guard lock(gMutex);
  refused().push_back(prefix);
}
}  // namespace testing

}  // namespace fc
