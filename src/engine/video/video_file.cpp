#include "engine/video/video_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/audio/clip.h"
#include "engine/ui/picture_fit.h"
#include "engine/video/ffmpeg.h"
#include "engine/video/video_sound.h"

namespace fc {

namespace {

// The loaded functions, once open() or probe() has checked that they are.
const video::FFmpeg& av() { return *video::ffmpeg(nullptr); }

std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av().av_strerror(code, buf, sizeof buf);
  return buf;
}

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { av().avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

// `maxPixels` 0 leaves the library's own limit.
CodecPtr openDecoder(AVStream* s, std::string& error, std::int64_t maxPixels = 0) {
  const AVCodec* codec = av().avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) {
    error = std::string("no decoder for ") + av().avcodec_get_name(s->codecpar->codec_id);
    return nullptr;
  }
  CodecPtr c(av().avcodec_alloc_context3(codec));
  if (!c || av().avcodec_parameters_to_context(c.get(), s->codecpar) < 0) {
    error = "cannot set up the decoder";
    return nullptr;
  }
  c->thread_count = 1;  // frames come out in one deterministic order, on the caller's thread
  if (maxPixels > 0) c->max_pixels = maxPixels;
  if (const int r = av().avcodec_open2(c.get(), codec, nullptr); r < 0) {
    error = "cannot open the decoder (" + avError(r) + ")";
    return nullptr;
  }
  return c;
}

}  // namespace

struct VideoFile::Impl {
  AVFormatContext* format = nullptr;
  CodecPtr video;
  int stream = -1;
  AVPacket* packet = av().av_packet_alloc();
  AVFrame* frame = av().av_frame_alloc();
  SwsContext* sws = nullptr;  // the source picture to planar YUV at the output size
  int outW = 0, outH = 0;
  int swsW = 0, swsH = 0, swsFormat = -1;
  bool draining = false;

  ~Impl() {
    av().sws_freeContext(sws);
    av().av_frame_free(&frame);
    av().av_packet_free(&packet);
    video.reset();
    av().avformat_close_input(&format);
  }

  // The next decoded frame in `frame`; false at the end or on an error.
  bool decode() {
    for (;;) {
      const int r = av().avcodec_receive_frame(video.get(), frame);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN)) return false;  // the end, or an error
      if (draining) return false;
      const int rd = av().av_read_frame(format, packet);
      if (rd < 0) {
        draining = true;
        av().avcodec_send_packet(video.get(), nullptr);
        continue;
      }
      if (packet->stream_index == stream) av().avcodec_send_packet(video.get(), packet);
      av().av_packet_unref(packet);
    }
  }

  // Cover-fits the decoded frame into `out` (outW x outH).
  bool convert(VideoTexture& out) {
    const RectF crop = coverCrop(frame->width, frame->height, static_cast<float>(outW) / static_cast<float>(outH));
    frame->crop_left = static_cast<std::size_t>(crop.x);
    frame->crop_top = static_cast<std::size_t>(crop.y);
    frame->crop_right = static_cast<std::size_t>(frame->width) - frame->crop_left - static_cast<std::size_t>(crop.w);
    frame->crop_bottom = static_cast<std::size_t>(frame->height) - frame->crop_top - static_cast<std::size_t>(crop.h);
    if (av().av_frame_apply_cropping(frame, AV_FRAME_CROP_UNALIGNED) < 0) return false;
    // Limited-range 4:2:0 at the drawn size is what the texture holds: copied row by row.
    if (frame->format == AV_PIX_FMT_YUV420P && frame->width == outW && frame->height == outH) {
      for (int i = 0; i < 3; ++i)
        for (int y = 0; y < out.rows(i); ++y)
          std::memcpy(out.plane(i) + static_cast<std::ptrdiff_t>(y) * out.pitch(i),
                      frame->data[i] + static_cast<std::ptrdiff_t>(y) * frame->linesize[i],
                      static_cast<std::size_t>(i == 0 ? outW : (outW + 1) / 2));
      return true;
    }
    if (!sws || swsW != frame->width || swsH != frame->height || swsFormat != frame->format) {
      av().sws_freeContext(sws);
      sws = av().sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), outW, outH,
                                AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      swsW = frame->width, swsH = frame->height, swsFormat = frame->format;
      if (!sws) return false;
    }
    std::uint8_t* dst[4] = {out.plane(0), out.plane(1), out.plane(2), nullptr};
    const int stride[4] = {out.pitch(0), out.pitch(1), out.pitch(2), 0};
    av().sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
    return true;
  }

  double seconds(std::int64_t pts) const {
    if (pts == AV_NOPTS_VALUE) return 0.0;
    const AVStream* s = format->streams[stream];
    const std::int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    return static_cast<double>(pts - start) * av_q2d(s->time_base);
  }
};

VideoFile::VideoFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::open(const std::string& path, int outW, int outH, std::string* error,
                                           Upscale upscale) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<VideoFile> {
    if (error) *error = path + ": " + what;
    return nullptr;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("file not found");
  if (outW < 1 || outH < 1 || outW > 4096 || outH > 4096) return fail("cannot be drawn at that size");
  std::string why;
  if (!video::ffmpeg(&why)) return fail(why);
  auto impl = std::make_unique<Impl>();
  if (!impl->packet || !impl->frame) return fail("out of memory");
  if (const int r = av().avformat_open_input(&impl->format, path.c_str(), nullptr, nullptr); r < 0)
    return fail("not a readable video (" + avError(r) + ")");
  if (av().avformat_find_stream_info(impl->format, nullptr) < 0) return fail("not a readable video");
  impl->stream = av().av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (impl->stream < 0) return fail("holds no video stream");
  impl->video = openDecoder(impl->format->streams[impl->stream], why);
  if (!impl->video) return fail(why);
  // Scaled up when drawn: never more pixels than the source has; a smaller video is decoded
  // at its own size (cover-cropped).
  if (upscale == Upscale::WhenDrawn) {
    const RectF crop = coverCrop(impl->video->width, impl->video->height, static_cast<float>(outW) / static_cast<float>(outH));
    if (crop.w > 0.0f && crop.w < static_cast<float>(outW)) {
      const float k = crop.w / static_cast<float>(outW);
      outW = std::max(1, static_cast<int>(std::lround(static_cast<float>(outW) * k)));
      outH = std::max(1, static_cast<int>(std::lround(static_cast<float>(outH) * k)));
    }
  }
  impl->outW = outW;
  impl->outH = outH;
  std::unique_ptr<VideoFile> v(new VideoFile(std::move(impl)));
  v->texture_ = std::make_shared<VideoTexture>(outW, outH);
  v->sound_ = video::loadVideoSound(path, kMaxVideoSoundSeconds, why);
  // The first picture, so that something shows before playback starts.
  if (v->next(false) < 0.0) return fail("its first frame cannot be decoded");
  v->rewind();
  return v;
}

namespace {

// The probed file as FFmpeg reads it: one descriptor, opened without blocking and checked to
// be a regular file, so the file cannot be swapped for a FIFO between the check and the read.
struct ProbeInput {
  int fd = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  ~ProbeInput() {
    av().avformat_close_input(&format);
    if (io) av().av_freep(&io->buffer);
    av().avio_context_free(&io);
    if (fd >= 0) ::close(fd);
  }
  static int read(void* opaque, std::uint8_t* buf, int size) {
    for (;;) {
      const ssize_t n = ::read(static_cast<ProbeInput*>(opaque)->fd, buf, static_cast<std::size_t>(size));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return AVERROR(errno);
      return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    const int fd = static_cast<ProbeInput*>(opaque)->fd;
    struct stat st{};
    if (whence == AVSEEK_SIZE) return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
  }
  // A container that names other files (a playlist, a reference movie) opens none of them.
  static int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }
};

// Opens the descriptor and the container. "" on success, else what is wrong.
std::string openProbe(const std::string& path, ProbeInput& in) {
  in.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in.fd < 0) return errno == ENOENT ? "file not found" : "cannot open (" + std::string(std::strerror(errno)) + ")";
  struct stat st{};
  if (::fstat(in.fd, &st) != 0) return "cannot read (" + std::string(std::strerror(errno)) + ")";
  if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
  constexpr int kBuffer = 64 << 10;
  auto* buffer = static_cast<unsigned char*>(av().av_malloc(kBuffer));
  in.io = buffer ? av().avio_alloc_context(buffer, kBuffer, 0, &in, &ProbeInput::read, nullptr, &ProbeInput::seek) : nullptr;
  in.format = in.io ? av().avformat_alloc_context() : nullptr;
  if (!in.format) {
    if (!in.io) av().av_free(buffer);
    return "out of memory";
  }
  in.format->pb = in.io;
  in.format->io_open = &ProbeInput::refuseOpen;
  // The name only helps to guess the container; nothing is opened by it.
  if (const int r = av().avformat_open_input(&in.format, path.c_str(), nullptr, nullptr); r < 0)
    return "not a readable video (" + avError(r) + ")";
  return {};
}

// Why a video stream of these measures is refused, or "". Unknown ones (0) pass: a rate or a
// length the container does not state costs no more than the cap, as frames are decoded as
// they are shown and the sound track is cut at its cap.
std::string capRefusal(int w, int h, double fps, double seconds) {
  if (w > kMaxVideoSide || h > kMaxVideoSide)
    return "a video of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is larger than the cap of " +
           std::to_string(kMaxVideoSide) + "x" + std::to_string(kMaxVideoSide) + " pixels";
  char buf[160];
  // A container's rounding (milliseconds in WebM, a sound track's padding) is not a frame
  // more or a second longer.
  if (fps > kMaxVideoFps + 1e-3) {
    std::snprintf(buf, sizeof buf, "a video of %.6g frames a second is more than the cap of %.0f", fps, kMaxVideoFps);
    return buf;
  }
  if (seconds > kMaxVideoSeconds + 0.05) {
    std::snprintf(buf, sizeof buf, "a video of %.1f seconds is longer than the cap of %.0f seconds (10 minutes)",
                  seconds, kMaxVideoSeconds);
    return buf;
  }
  return {};
}

// The lower of the stream's average rate and its base rate, each when stated: a single frame
// of a WebM file averages 1000 frames a second by its millisecond clock, and a browser's
// recording states a base rate of 1000 for its millisecond timestamps.
double streamRate(const AVStream* s) {
  double rate = 0.0;
  for (const AVRational r : {s->avg_frame_rate, s->r_frame_rate})
    if (r.num > 0 && r.den > 0) rate = rate > 0.0 ? std::min(rate, av_q2d(r)) : av_q2d(r);
  return rate;
}

double containerSeconds(const AVFormatContext* f, const AVStream* s) {
  if (f->duration > 0) return static_cast<double>(f->duration) / AV_TIME_BASE;
  return s->duration > 0 ? static_cast<double>(s->duration) * av_q2d(s->time_base) : 0.0;
}

// The stream's measures as its header states them, before anything is decoded.
std::string headerRefusal(const AVFormatContext* f) {
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    const AVStream* s = f->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (std::string why = capRefusal(s->codecpar->width, s->codecpar->height, 0.0, 0.0); !why.empty()) return why;
  }
  return {};
}

// Reads packets until the first picture of `stream` decodes.
bool firstFrameDecodes(AVFormatContext* f, int stream, AVCodecContext* dec) {
  AVPacket* pkt = av().av_packet_alloc();
  AVFrame* frame = av().av_frame_alloc();
  bool got = false, draining = false;
  while (pkt && frame) {
    const int r = av().avcodec_receive_frame(dec, frame);
    if (r == 0) got = true;
    if (r == 0 || r != AVERROR(EAGAIN) || draining) break;
    if (av().av_read_frame(f, pkt) < 0) {
      draining = true;
      av().avcodec_send_packet(dec, nullptr);
      continue;
    }
    if (pkt->stream_index == stream) av().avcodec_send_packet(dec, pkt);
    av().av_packet_unref(pkt);
  }
  av().av_frame_free(&frame);
  av().av_packet_free(&pkt);
  return got;
}

}  // namespace

bool VideoFile::probe(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = path + ": " + what;
    return false;
  };
  if (std::string why; !video::ffmpeg(&why)) return fail(why);
  ProbeInput in;
  if (std::string why = openProbe(path, in); !why.empty()) return fail(why);
  if (std::string why = headerRefusal(in.format); !why.empty()) return fail(why);
  // Reading the stream info may decode a picture: never one beyond the cap.
  const std::string maxPixels = std::to_string(kMaxVideoSide * kMaxVideoSide);
  std::vector<AVDictionary*> options(in.format->nb_streams, nullptr);
  for (auto& o : options) av().av_dict_set(&o, "max_pixels", maxPixels.c_str(), 0);
  const int info = av().avformat_find_stream_info(in.format, options.empty() ? nullptr : options.data());
  for (auto& o : options) av().av_dict_free(&o);
  if (info < 0) return fail("not a readable video");
  const int stream = av().av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return fail("holds no video stream");
  const AVStream* s = in.format->streams[stream];
  // A picture the decoder refused to open at its size leaves the size unknown.
  if (s->codecpar->width <= 0 || s->codecpar->height <= 0)
    return fail("not a readable video: its picture size cannot be read, or it is larger than the cap of " +
                std::to_string(kMaxVideoSide) + "x" + std::to_string(kMaxVideoSide) + " pixels");
  if (std::string why = capRefusal(s->codecpar->width, s->codecpar->height, streamRate(s), containerSeconds(in.format, s));
      !why.empty())
    return fail(why);
  std::string why;
  CodecPtr dec = openDecoder(in.format->streams[stream], why, kMaxVideoSide * kMaxVideoSide);
  if (!dec) return fail(why);
  if (!firstFrameDecodes(in.format, stream, dec.get())) return fail("its first frame cannot be decoded");
  return true;
}

int VideoFile::sourceWidth() const { return impl_->video->width; }
int VideoFile::sourceHeight() const { return impl_->video->height; }

double VideoFile::frameRate() const {
  const AVRational r = impl_->format->streams[impl_->stream]->avg_frame_rate;
  return r.num > 0 && r.den > 0 ? av_q2d(r) : 25.0;
}

double VideoFile::duration() const {
  return impl_->format->duration > 0 ? static_cast<double>(impl_->format->duration) / AV_TIME_BASE : 0.0;
}

double VideoFile::decode(bool loop) {
  Impl& m = *impl_;
  av().av_frame_unref(m.frame);
  wrapped_ = false;
  if (!m.decode()) {
    if (!loop) return -1.0;
    rewind();
    wrapped_ = true;
    if (!m.decode()) return -1.0;
  }
  return m.seconds(m.frame->best_effort_timestamp);
}

bool VideoFile::present() {
  Impl& m = *impl_;
  if (!m.frame->data[0] || !m.convert(*texture_)) return false;
  texture_->touch();
  return true;
}

bool VideoFile::poll() { return true; }

void VideoFile::follow(double) {}

double VideoFile::next(bool loop) {
  const double t = decode(loop);
  if (t < 0.0 || !present()) return -1.0;
  return t;
}

void VideoFile::rewind() {
  Impl& m = *impl_;
  av().av_frame_unref(m.frame);
  av().av_seek_frame(m.format, m.stream, 0, AVSEEK_FLAG_BACKWARD);
  av().avcodec_flush_buffers(m.video.get());
  m.draining = false;
}

void VideoFile::pause() {}

}  // namespace fc
