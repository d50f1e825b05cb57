#include "engine/video/ffmpeg.h"

namespace fc::video {

std::vector<LibrarySymbol> FFmpeg::symbols() { return {FC_FFMPEG_FUNCTIONS(FC_LIBRARY_SYMBOL)}; }

// Problems are reported through the callers' messages; the library's own chatter stays off the
// terminal.
void FFmpeg::opened() { av_log_set_level(AV_LOG_QUIET); }

const FFmpeg* ffmpeg(std::string* error) { return loadLibraryTable<FFmpeg>(error); }

}  // namespace fc::video
