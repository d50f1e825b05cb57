#include "engine/video/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/audio/clip.h"
#include "engine/ui/picture_fit.h"

namespace fc {

namespace {

std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

CodecPtr openDecoder(AVStream* s, std::string& error) {
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) {
    error = std::string("no decoder for ") + avcodec_get_name(s->codecpar->codec_id);
    return nullptr;
  }
  CodecPtr c(avcodec_alloc_context3(codec));
  if (!c || avcodec_parameters_to_context(c.get(), s->codecpar) < 0) {
    error = "cannot set up the decoder";
    return nullptr;
  }
  c->thread_count = 1;  // frames come out in one deterministic order, on the caller's thread
  if (const int r = avcodec_open2(c.get(), codec, nullptr); r < 0) {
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
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;     // the source picture to planar YUV at the output size
  SwsContext* toRgba = nullptr;  // that to RGBA, unscaled
  std::uint8_t* yuv[4] = {};     // the intermediate picture, allocated with the scaler
  int yuvStride[4] = {};
  int outW = 0, outH = 0;
  int swsW = 0, swsH = 0, swsFormat = -1;
  bool draining = false;

  ~Impl() {
    sws_freeContext(sws);
    sws_freeContext(toRgba);
    av_freep(&yuv[0]);
    av_frame_free(&frame);
    av_packet_free(&packet);
    video.reset();
    avformat_close_input(&format);
  }

  // The next decoded frame in `frame`; false at the end or on an error.
  bool decode() {
    for (;;) {
      const int r = avcodec_receive_frame(video.get(), frame);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN)) return false;  // the end, or an error
      if (draining) return false;
      const int rd = av_read_frame(format, packet);
      if (rd < 0) {
        draining = true;
        avcodec_send_packet(video.get(), nullptr);
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(video.get(), packet);
      av_packet_unref(packet);
    }
  }

  // Cover-fits the decoded frame into `out` (outW x outH RGBA).
  bool convert(std::uint8_t* out) {
    const RectF crop = coverCrop(frame->width, frame->height, static_cast<float>(outW) / static_cast<float>(outH));
    frame->crop_left = static_cast<std::size_t>(crop.x);
    frame->crop_top = static_cast<std::size_t>(crop.y);
    frame->crop_right = static_cast<std::size_t>(frame->width) - frame->crop_left - static_cast<std::size_t>(crop.w);
    frame->crop_bottom = static_cast<std::size_t>(frame->height) - frame->crop_top - static_cast<std::size_t>(crop.h);
    if (av_frame_apply_cropping(frame, AV_FRAME_CROP_UNALIGNED) < 0) return false;
    // Two steps, each on the library's fast paths: scaling in planar YUV, then an unscaled
    // conversion to RGBA (one scaled step to RGBA costs several times more).
    if (!sws || swsW != frame->width || swsH != frame->height || swsFormat != frame->format) {
      sws_freeContext(sws);
      sws_freeContext(toRgba);
      av_freep(&yuv[0]);
      sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), outW, outH,
                           AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      toRgba = sws_getContext(outW, outH, AV_PIX_FMT_YUV420P, outW, outH, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr,
                              nullptr);
      swsW = frame->width, swsH = frame->height, swsFormat = frame->format;
      if (!sws || !toRgba || av_image_alloc(yuv, yuvStride, outW, outH, AV_PIX_FMT_YUV420P, 64) < 0) {
        sws_freeContext(sws);
        sws_freeContext(toRgba);
        sws = toRgba = nullptr;
        return false;
      }
    }
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, yuv, yuvStride);
    std::uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    const int stride[4] = {outW * 4, 0, 0, 0};
    sws_scale(toRgba, yuv, yuvStride, 0, outH, dst, stride);
    return true;
  }

  double seconds(std::int64_t pts) const {
    if (pts == AV_NOPTS_VALUE) return 0.0;
    const AVStream* s = format->streams[stream];
    const std::int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    return static_cast<double>(pts - start) * av_q2d(s->time_base);
  }
};

namespace {

// The whole sound track as 48 kHz stereo float, or nullptr without one (or an empty one).
std::shared_ptr<const audio::AudioClip> decodeSound(const std::string& path, std::string& error) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> guard(fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
  if (avformat_find_stream_info(fmt, nullptr) < 0) return nullptr;
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return nullptr;  // a silent video
  CodecPtr dec = openDecoder(fmt->streams[stream], error);
  if (!dec) return nullptr;
  SwrContext* swr = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, audio::AudioClip::kRate, &dec->ch_layout, dec->sample_fmt,
                          dec->sample_rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    error = "cannot convert its sound";
    return nullptr;
  }
  std::vector<float> samples;
  const std::size_t cap = static_cast<std::size_t>(kMaxVideoSoundSeconds * audio::AudioClip::kRate) * 2;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(dec.get(), frame) == 0) {
      const int room = swr_get_out_samples(swr, frame->nb_samples);
      const std::size_t at = samples.size();
      if (at + static_cast<std::size_t>(room) * 2 > cap) break;
      samples.resize(at + static_cast<std::size_t>(room) * 2);
      auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + at);
      const int got = swr_convert(swr, &out, room, const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
      samples.resize(at + static_cast<std::size_t>(std::max(got, 0)) * 2);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == stream && avcodec_send_packet(dec.get(), pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  avcodec_send_packet(dec.get(), nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  swr_free(&swr);
  if (samples.empty()) return nullptr;
  return audio::AudioClip::fromSamples(std::filesystem::path(path).stem().string(), samples, 2, audio::AudioClip::kRate);
}

}  // namespace

VideoFile::VideoFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::open(const std::string& path, int outW, int outH, std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<VideoFile> {
    if (error) *error = path + ": " + what;
    return nullptr;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("file not found");
  if (outW < 1 || outH < 1 || outW > 4096 || outH > 4096) return fail("cannot be drawn at that size");
  // Problems are reported through `error`; the library's own chatter stays off the terminal.
  av_log_set_level(AV_LOG_QUIET);
  auto impl = std::make_unique<Impl>();
  if (!impl->packet || !impl->frame) return fail("out of memory");
  if (const int r = avformat_open_input(&impl->format, path.c_str(), nullptr, nullptr); r < 0)
    return fail("not a readable video (" + avError(r) + ")");
  if (avformat_find_stream_info(impl->format, nullptr) < 0) return fail("not a readable video");
  impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (impl->stream < 0) return fail("holds no video stream");
  std::string why;
  impl->video = openDecoder(impl->format->streams[impl->stream], why);
  if (!impl->video) return fail(why);
  // Never more pixels than the source has: a smaller video is decoded at its own size
  // (cover-cropped) and scaled up when it is drawn, which costs less than converting it
  // into a larger picture.
  {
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
  v->sound_ = decodeSound(path, why);
  // The first picture, so that something shows before playback starts.
  if (v->next(false) < 0.0) return fail("its first frame cannot be decoded");
  v->rewind();
  return v;
}

bool VideoFile::probe(const std::string& path, std::string* error) {
  return open(path, 16, 16, error) != nullptr;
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
  av_frame_unref(m.frame);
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
  if (!m.frame->data[0] || !m.convert(texture_->data())) return false;
  texture_->touch();
  return true;
}

double VideoFile::next(bool loop) {
  const double t = decode(loop);
  if (t < 0.0 || !present()) return -1.0;
  return t;
}

void VideoFile::rewind() {
  Impl& m = *impl_;
  av_frame_unref(m.frame);
  av_seek_frame(m.format, m.stream, 0, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(m.video.get());
  m.draining = false;
}

}  // namespace fc
