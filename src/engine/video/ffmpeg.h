#pragma once
// The FFmpeg functions the video code calls, taken from the installed libraries when the
// first video is opened or probed rather than linked: a run that shows no video never loads
// FFmpeg and the hundred-odd libraries its decoders bring. Each member has the type of the
// function of that name in FFmpeg's headers, so a call through it is checked as one to it.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <vector>

#include "engine/core/shared_library.h"

// The library each function comes from, and the function.
#define FC_FFMPEG_FUNCTIONS(X)                                                                                    \
  X(FC_SONAME_AVUTIL, av_strerror)                                                                                \
  X(FC_SONAME_AVUTIL, av_log_set_level)                                                                           \
  X(FC_SONAME_AVUTIL, av_malloc)                                                                                  \
  X(FC_SONAME_AVUTIL, av_free)                                                                                    \
  X(FC_SONAME_AVUTIL, av_freep)                                                                                   \
  X(FC_SONAME_AVUTIL, av_dict_set)                                                                                \
  X(FC_SONAME_AVUTIL, av_dict_free)                                                                               \
  X(FC_SONAME_AVUTIL, av_frame_alloc)                                                                             \
  X(FC_SONAME_AVUTIL, av_frame_free)                                                                              \
  X(FC_SONAME_AVUTIL, av_frame_unref)                                                                             \
  X(FC_SONAME_AVUTIL, av_frame_apply_cropping)                                                                    \
  X(FC_SONAME_AVCODEC, avcodec_find_decoder)                                                                      \
  X(FC_SONAME_AVCODEC, avcodec_get_name)                                                                          \
  X(FC_SONAME_AVCODEC, avcodec_alloc_context3)                                                                    \
  X(FC_SONAME_AVCODEC, avcodec_free_context)                                                                      \
  X(FC_SONAME_AVCODEC, avcodec_parameters_to_context)                                                             \
  X(FC_SONAME_AVCODEC, avcodec_open2)                                                                             \
  X(FC_SONAME_AVCODEC, avcodec_send_packet)                                                                       \
  X(FC_SONAME_AVCODEC, avcodec_receive_frame)                                                                     \
  X(FC_SONAME_AVCODEC, avcodec_flush_buffers)                                                                     \
  X(FC_SONAME_AVCODEC, av_packet_alloc)                                                                           \
  X(FC_SONAME_AVCODEC, av_packet_free)                                                                            \
  X(FC_SONAME_AVCODEC, av_packet_unref)                                                                           \
  X(FC_SONAME_AVFORMAT, avformat_alloc_context)                                                                   \
  X(FC_SONAME_AVFORMAT, avformat_open_input)                                                                      \
  X(FC_SONAME_AVFORMAT, avformat_find_stream_info)                                                                \
  X(FC_SONAME_AVFORMAT, avformat_close_input)                                                                     \
  X(FC_SONAME_AVFORMAT, av_find_best_stream)                                                                      \
  X(FC_SONAME_AVFORMAT, av_read_frame)                                                                            \
  X(FC_SONAME_AVFORMAT, av_seek_frame)                                                                            \
  X(FC_SONAME_AVFORMAT, avio_alloc_context)                                                                       \
  X(FC_SONAME_AVFORMAT, avio_context_free)                                                                        \
  X(FC_SONAME_SWSCALE, sws_getContext)                                                                            \
  X(FC_SONAME_SWSCALE, sws_scale)                                                                                 \
  X(FC_SONAME_SWSCALE, sws_freeContext)                                                                           \
  X(FC_SONAME_SWRESAMPLE, swr_alloc_set_opts2)                                                                    \
  X(FC_SONAME_SWRESAMPLE, swr_init)                                                                               \
  X(FC_SONAME_SWRESAMPLE, swr_free)                                                                               \
  X(FC_SONAME_SWRESAMPLE, swr_get_out_samples)                                                                    \
  X(FC_SONAME_SWRESAMPLE, swr_convert)

namespace fc::video {

struct FFmpeg {
  static constexpr const char* kWhat = "the video decoder";
  FC_FFMPEG_FUNCTIONS(FC_LIBRARY_SLOT)
  std::vector<LibrarySymbol> symbols();
  void opened();
};

// The functions, loaded on the first call (once per process, whether it succeeds or not);
// nullptr when a library cannot be opened, with `error` naming it. Thread-safe.
// Lifetime: the table lives for the whole process.
const FFmpeg* ffmpeg(std::string* error);

}  // namespace fc::video
