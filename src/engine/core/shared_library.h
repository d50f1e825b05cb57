#pragma once
// Shared libraries opened when first needed rather than when the program starts: the video
// decoder and the speech synthesiser pull in well over a hundred libraries between them,
// which a run that neither plays a video nor speaks should not pay for.
#include <string>

namespace fc {

// One function a program takes from a shared library: the library's versioned name (its
// SONAME, e.g. "libavcodec.so.59"), the function's name, and where its address goes.
struct LibrarySymbol {
  const char* library;
  const char* name;
  void** slot;
};

// Opens each library named in `symbols`, in their order, and resolves every symbol into its
// slot. False with a message naming the library and what is wrong ("libavcodec.so.59 cannot
// be opened (...)", "libavcodec.so.59 has no avcodec_open2: ..."); then every slot is null.
// Libraries stay open for the life of the process. Thread-safe.
bool openSharedLibraries(const LibrarySymbol* symbols, int count, std::string* error);

namespace testing {
// From now on, in this process, openSharedLibraries() fails for every library whose name
// starts with `prefix` ("libavformat.so.") as for one that is not installed: how the tests
// see what a machine without it shows.
void refuseSharedLibraries(const std::string& prefix);
}  // namespace testing

}  // namespace fc
