#include "engine/video/video_sound.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/clip_stream.h"
#include "engine/video/ffmpeg.h"

namespace fc::video {

namespace {

const FFmpeg& av() { return *ffmpeg(nullptr); }

// A descriptor kept open by the streamed sound, so that a video deleted after it opened still
// plays; each reader has its own offset in it.
struct SharedFd {
  int fd = -1;
  ~SharedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// The sound track read from its start: demuxer, decoder and converter to 48 kHz stereo float,
// one decoded frame at a time, as the whole decode of the track converts them.
class Track {
 public:
  // `name` only helps to guess the container; nothing is opened by it.
  Track(std::string name, std::shared_ptr<const SharedFd> fd, std::size_t capFrames)
      : name_(std::move(name)), fd_(std::move(fd)), cap_(capFrames) {}
  ~Track() { close(); }
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  // "" when the track is open; "none" for a file without a sound track; else what failed.
  std::string open();
  // The next decoded frame converted (its frames in `frames`), or null at the end of the track
  // or on a fault.
  const float* next(std::size_t& frames);
  bool faulted() const { return fault_; }

 private:
  void close();
  static int read(void* opaque, std::uint8_t* buf, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
  static int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

  std::string name_;
  std::shared_ptr<const SharedFd> fd_;
  std::size_t cap_;
  std::int64_t pos_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  bool draining_ = false, fault_ = false, full_ = false;
  std::size_t total_ = 0;  // frames given in this pass
  std::vector<float> pcm_;
};

int Track::read(void* opaque, std::uint8_t* buf, int size) {
  auto& t = *static_cast<Track*>(opaque);
  for (;;) {
    const ssize_t n = ::pread(t.fd_->fd, buf, static_cast<std::size_t>(size), static_cast<off_t>(t.pos_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    t.pos_ += n;
    return static_cast<int>(n);
  }
}

std::int64_t Track::seek(void* opaque, std::int64_t offset, int whence) {
  auto& t = *static_cast<Track*>(opaque);
  struct stat st {};
  if (::fstat(t.fd_->fd, &st) != 0) return AVERROR(errno);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return st.st_size;
  const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? t.pos_ : st.st_size;
  if (base + offset < 0) return AVERROR(EINVAL);
  return t.pos_ = base + offset;
}

void Track::close() {
  av().swr_free(&swr_);
  av().avcodec_free_context(&dec_);
  av().avformat_close_input(&fmt_);
  if (io_) av().av_freep(&io_->buffer);
  av().avio_context_free(&io_);
  av().av_frame_free(&frame_);
  av().av_packet_free(&pkt_);
}

std::string Track::open() {
  constexpr int kBuffer = 64 << 10;
  auto* buffer = static_cast<unsigned char*>(av().av_malloc(kBuffer));
  io_ = buffer ? av().avio_alloc_context(buffer, kBuffer, 0, this, &Track::read, nullptr, &Track::seek) : nullptr;
  if (!io_) av().av_free(buffer);
  fmt_ = io_ ? av().avformat_alloc_context() : nullptr;
  pkt_ = av().av_packet_alloc();
  frame_ = av().av_frame_alloc();
  if (!fmt_ || !pkt_ || !frame_) return "out of memory";
  fmt_->pb = io_;
  fmt_->io_open = &Track::refuseOpen;
  if (av().avformat_open_input(&fmt_, name_.c_str(), nullptr, nullptr) < 0 || av().avformat_find_stream_info(fmt_, nullptr) < 0)
    return "cannot read its sound";
  stream_ = av().av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream_ < 0) return "none";
  const AVCodecParameters* par = fmt_->streams[stream_]->codecpar;
  const AVCodec* codec = av().avcodec_find_decoder(par->codec_id);
  if (!codec) return std::string("no decoder for ") + av().avcodec_get_name(par->codec_id);
  dec_ = av().avcodec_alloc_context3(codec);
  if (!dec_ || av().avcodec_parameters_to_context(dec_, par) < 0) return "cannot set up the decoder";
  dec_->thread_count = 1;
  if (av().avcodec_open2(dec_, codec, nullptr) < 0) return "cannot open the decoder";
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (av().swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, audio::AudioClip::kRate, &dec_->ch_layout,
                               dec_->sample_fmt, dec_->sample_rate, 0, nullptr) < 0 ||
      av().swr_init(swr_) < 0)
    return "cannot convert its sound";
  pcm_.resize(16384 * 2);  // more than any usual decoded frame, so it does not grow as it plays
  return {};
}

// Frames are received and converted as the whole decode did: every frame a packet gives
// before the next packet is read, each converted whole, none past the cap.
const float* Track::next(std::size_t& frames) {
  for (;;) {
    const int r = dec_ ? av().avcodec_receive_frame(dec_, frame_) : AVERROR_EOF;
    if (r == 0) {
      const int room = av().swr_get_out_samples(swr_, frame_->nb_samples);
      if (room <= 0 || full_ || total_ + static_cast<std::size_t>(room) > cap_) {
        full_ = full_ || room > 0;
        continue;
      }
      if (pcm_.size() < static_cast<std::size_t>(room) * 2) pcm_.resize(static_cast<std::size_t>(room) * 2);
      auto* out = reinterpret_cast<std::uint8_t*>(pcm_.data());
      const int got = av().swr_convert(swr_, &out, room, const_cast<const std::uint8_t**>(frame_->extended_data),
                                       frame_->nb_samples);
      if (got <= 0) continue;
      frames = static_cast<std::size_t>(got);
      total_ += frames;
      return pcm_.data();
    }
    if (r != AVERROR(EAGAIN)) return nullptr;  // the end (or a decoder that failed for good)
    if (draining_) return nullptr;
    const int rd = av().av_read_frame(fmt_, pkt_);
    if (rd < 0) {
      fault_ = rd != AVERROR_EOF;
      draining_ = true;
      av().avcodec_send_packet(dec_, nullptr);
      continue;
    }
    if (pkt_->stream_index == stream_) av().avcodec_send_packet(dec_, pkt_);
    av().av_packet_unref(pkt_);
  }
}

// The streamed sound track of a video.
class TrackSource final : public audio::StreamSource {
 public:
  TrackSource(std::string path, std::shared_ptr<const SharedFd> fd, std::size_t frames, std::size_t cap)
      : path_(std::move(path)), fd_(std::move(fd)), frames_(frames), cap_(cap) {}
  const std::string& path() const { return path_; }
  std::string what() const override { return "the sound track of video '" + path_ + "'"; }
  std::size_t frames() const override { return frames_; }
  std::unique_ptr<audio::StreamDecoder> open(std::string* error) const override;

 private:
  std::string path_;
  std::shared_ptr<const SharedFd> fd_;
  std::size_t frames_, cap_;
};

// One voice's decoder of a streamed sound track. A loop opens the track again from the
// start, which gives its first pass's samples exactly (a seek in the container may not).
class TrackDecoder final : public audio::StreamDecoder {
 public:
  TrackDecoder(const TrackSource& source, std::shared_ptr<const SharedFd> fd, std::size_t cap)
      : source_(source), fd_(std::move(fd)), cap_(cap) {}
  bool start() {
    track_ = std::make_unique<Track>(source_.path(), fd_, cap_);
    fault_ = !track_->open().empty();
    at_ = have_ = 0;
    return !fault_;
  }
  std::size_t decode(std::int16_t* to, std::size_t room) override {
    while (at_ == have_) {
      if (fault_) return 0;
      pcm_ = track_->next(have_);
      at_ = 0;
      if (!pcm_) {
        have_ = 0;
        // Cut short: the track gave fewer frames than when it was opened.
        fault_ = track_->faulted() || given_ < source_.frames();
        return 0;
      }
    }
    const std::size_t n = std::min(room, have_ - at_);
    audio::detail::toStereo16(to, pcm_ + at_ * 2, n, 2);
    at_ += n;
    given_ += n;
    return n;
  }
  bool faulted() const override { return fault_; }
  bool rewind() override {
    given_ = 0;
    return !fault_ && start();
  }

 private:
  const TrackSource& source_;  // kept alive by the stream that owns this decoder
  std::shared_ptr<const SharedFd> fd_;
  std::size_t cap_;
  std::unique_ptr<Track> track_;
  const float* pcm_ = nullptr;
  std::size_t at_ = 0, have_ = 0, given_ = 0;
  bool fault_ = false;
};

std::unique_ptr<audio::StreamDecoder> TrackSource::open(std::string* error) const {
  auto d = std::make_unique<TrackDecoder>(*this, fd_, cap_);
  if (!d->start()) {
    if (error) *error = what() + " cannot be played: it no longer opens";
    return nullptr;
  }
  return d;
}

}  // namespace

std::shared_ptr<const audio::AudioClip> loadVideoSound(const std::string& path, double maxSeconds, std::string& error) {
  auto fd = std::make_shared<SharedFd>();
  fd->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd->fd < 0) return nullptr;
  const auto cap = static_cast<std::size_t>(maxSeconds * audio::AudioClip::kRate);
  const auto keep = static_cast<std::size_t>(audio::AudioClip::kStreamSeconds * audio::AudioClip::kRate);
  Track track(path, fd, cap);
  if (std::string why = track.open(); !why.empty()) {
    if (why != "none") error = why;
    return nullptr;
  }
  std::vector<float> samples;
  std::size_t total = 0, n = 0;
  while (const float* p = track.next(n)) {
    total += n;
    if (total <= keep) samples.insert(samples.end(), p, p + n * 2);
    else std::vector<float>().swap(samples);
  }
  if (total == 0) return nullptr;
  const std::string name = std::filesystem::path(path).stem().string();
  if (total <= keep) return audio::AudioClip::fromSamples(name, samples, 2, audio::AudioClip::kRate);
  return audio::AudioClip::fromStream(name, std::make_shared<TrackSource>(path, std::move(fd), total, cap));
}

}  // namespace fc::video
