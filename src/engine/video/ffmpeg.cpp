#include "engine/video/ffmpeg.h"

#include <iterator>

#include "engine/core/shared_library.h"

namespace fc::video {

namespace {

struct Loaded {
  FFmpeg functions;
  bool ok = false;
  std::string error;

  Loaded() {
    const LibrarySymbol symbols[] = {
#define FC_FFMPEG_ENTRY(library, name) {library, #name, reinterpret_cast<void**>(&functions.name)},
        FC_FFMPEG_FUNCTIONS(FC_FFMPEG_ENTRY)
#undef FC_FFMPEG_ENTRY
    };
    ok = openSharedLibraries(symbols, static_cast<int>(std::size(symbols)), &error);
    // Problems are reported through the callers' messages; the library's own chatter stays
    // off the terminal.
    if (ok) functions.av_log_set_level(AV_LOG_QUIET);
  }
};

}  // namespace

const FFmpeg* ffmpeg(std::string* error) {
  static const Loaded loaded;
  if (!loaded.ok && error) *error = "the video decoder cannot be loaded: " + loaded.error;
  return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace fc::video
