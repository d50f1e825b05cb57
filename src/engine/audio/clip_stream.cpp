#include "engine/audio/clip_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

namespace fc::audio {

namespace detail {

Resampler::Resampler(int rate, unsigned channels) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no thread pool for a few ms of work
  soxr_error_t err = nullptr;
  s = soxr_create(rate, 48000, channels, &err, &io, &quality, &runtime);
  if (err) throw std::runtime_error(std::string("the resampler cannot start: ") + err);
}

Resampler::~Resampler() {
  if (s) soxr_delete(s);
}

}  // namespace detail

namespace {
constexpr int kClipRate = 48000;
// Frames of the file read at a time, and the decoded frames a stream holds: a window the
// mixer reads from and room for a piece decoded after it. 16 KB a voice.
constexpr std::size_t kPiece = 1024;
constexpr std::size_t kBufferFrames = 2 * ClipStream::kWindowFrames;
}  // namespace

StreamedFile::~StreamedFile() {
  if (fd >= 0) ::close(fd);
}

namespace {

// The decoder reads the shared descriptor through these, at this decoder's own offset.
struct Reader {
  int fd = -1;
  sf_count_t size = 0;
  sf_count_t pos = 0;

  static Reader& of(void* user) { return *static_cast<Reader*>(user); }
  static sf_count_t length(void* user) { return of(user).size; }
  static sf_count_t seek(sf_count_t offset, int whence, void* user) {
    Reader& r = of(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r.pos : r.size;
    if (base + offset < 0) return -1;
    return r.pos = base + offset;
  }
  static sf_count_t read(void* ptr, sf_count_t count, void* user) {
    Reader& r = of(user);
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(r.fd, static_cast<char*>(ptr) + done, static_cast<std::size_t>(count - done),
                                  static_cast<off_t>(r.pos + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += got;
    }
    r.pos += done;
    return done;
  }
  static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t tell(void* user) { return of(user).pos; }
};

// A WAV, FLAC or Ogg Vorbis file turned into the clip's frames as the whole decode does:
// 16-bit 48 kHz mono or stereo read as it is, anything else read as floats, its first two
// channels kept and other rates through the same resampler.
class FileDecoder final : public StreamDecoder {
 public:
  explicit FileDecoder(const StreamedFile& file) : file_(file) {}
  ~FileDecoder() override {
    if (sf_) sf_close(sf_);
  }
  bool start(std::string* error);
  std::size_t decode(std::int16_t* to, std::size_t room) override;
  bool faulted() const override { return fault_; }
  bool rewind() override;

 private:
  std::size_t readSource(std::size_t frames);
  std::size_t resampled(std::int16_t* to, std::size_t room);

  const StreamedFile& file_;  // kept alive by the stream that owns this decoder
  Reader reader_;
  SNDFILE* sf_ = nullptr;
  std::unique_ptr<detail::Resampler> resampler_;
  bool direct_ = false;             // 16-bit at 48 kHz in one or two channels: read as it is
  std::size_t kept_ = 2;            // channels that go through (1 or 2)
  std::vector<float> raw_, picked_, out_;  // a piece of the file, its kept channels, resampled
  std::size_t pending_ = 0, pendingAt_ = 0;  // frames of the piece not yet taken by the resampler
  std::size_t sourceRead_ = 0;      // frames of the file read in this pass
  bool fault_ = false;
};

bool FileDecoder::start(std::string* error) {
  static SF_VIRTUAL_IO io{&Reader::length, &Reader::seek, &Reader::read, &Reader::write, &Reader::tell};
  const SF_INFO& fi = file_.info;
  reader_.fd = file_.fd;
  struct stat st {};
  if (::fstat(file_.fd, &st) == 0) reader_.size = st.st_size;
  SF_INFO info{};
  sf_ = sf_open_virtual(&io, SFM_READ, &info, &reader_);
  // A file changed since load into another format: refused. One only cut shorter plays up to
  // its cut, where its voice meets the fault as it would in the middle of playing.
  if (!sf_ || info.channels != fi.channels || info.samplerate != fi.samplerate || info.format != fi.format) {
    if (error) *error = "audio file '" + file_.file + "' cannot be played: it is no longer the file that was loaded";
    return false;
  }
  const auto channels = static_cast<std::size_t>(fi.channels);
  kept_ = std::min<std::size_t>(channels, 2);
  direct_ = (fi.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 && fi.samplerate == kClipRate && channels <= 2;
  if (!direct_) raw_.resize(kPiece * channels);
  if (channels > 2) picked_.resize(kPiece * 2);
  if (fi.samplerate != kClipRate) {
    resampler_ = std::make_unique<detail::Resampler>(fi.samplerate, static_cast<unsigned>(kept_));
    out_.resize(kBufferFrames * kept_);
  }
  return true;
}

bool FileDecoder::rewind() {
  if (fault_ || sf_seek(sf_, 0, SEEK_SET) != 0) return !(fault_ = true);
  if (resampler_) soxr_clear(resampler_->s);
  sourceRead_ = pending_ = pendingAt_ = 0;
  return true;
}

// Reads up to `frames` frames of the file into raw_ (their kept channels into picked_ when
// there are more than two). A short read or a decoder error is a fault.
std::size_t FileDecoder::readSource(std::size_t frames) {
  const auto total = static_cast<std::size_t>(file_.info.frames);
  const std::size_t want = std::min(frames, total - sourceRead_);
  if (want == 0) return 0;
  sf_count_t got = sf_readf_float(sf_, raw_.data(), static_cast<sf_count_t>(want));
  if (got < 0) got = 0;
  const auto n = static_cast<std::size_t>(got);
  sourceRead_ += n;
  const auto ch = static_cast<std::size_t>(file_.info.channels);
  if (ch > 2)
    for (std::size_t i = 0; i < n; ++i) {
      picked_[2 * i] = raw_[i * ch];
      picked_[2 * i + 1] = raw_[i * ch + 1];
    }
  if (n < want || sf_error(sf_) != SF_ERR_NO_ERROR) fault_ = true;
  return n;
}

// Up to `room` frames through the resampler; 0 once it has given all it will, or a fault.
std::size_t FileDecoder::resampled(std::int16_t* to, std::size_t room) {
  const float* source = picked_.empty() ? raw_.data() : picked_.data();
  const auto total = static_cast<std::size_t>(file_.info.frames);
  for (;;) {
    if (pending_ == 0 && sourceRead_ < total) {
      pending_ = readSource(kPiece);
      pendingAt_ = 0;
      if (fault_) return 0;
    }
    const bool end = pending_ == 0;
    std::size_t used = 0, made = 0;
    if (soxr_process(resampler_->s, end ? nullptr : source + pendingAt_ * kept_, pending_, &used, out_.data(),
                     std::min(room, out_.size() / kept_), &made)) {
      fault_ = true;
      return 0;
    }
    pendingAt_ += used;
    pending_ -= used;
    if (made > 0) {
      detail::toStereo16(to, out_.data(), made, kept_);
      return made;
    }
    if (end) return 0;
  }
}

std::size_t FileDecoder::decode(std::int16_t* to, std::size_t room) {
  if (fault_) return 0;
  if (resampler_) return resampled(to, room);
  room = std::min(room, kPiece);
  if (!direct_) {
    const std::size_t made = readSource(room);
    detail::toStereo16(to, picked_.empty() ? raw_.data() : picked_.data(), made, kept_);
    return made;
  }
  const auto total = static_cast<std::size_t>(file_.info.frames);
  const std::size_t want = std::min(room, total - sourceRead_);
  if (want == 0) return 0;
  const sf_count_t got = sf_readf_short(sf_, to, static_cast<sf_count_t>(want));
  const std::size_t made = got > 0 ? static_cast<std::size_t>(got) : 0;
  if (kept_ == 1)  // spread from the end, so no sample is overwritten before it is read
    for (std::size_t i = made; i-- > 0;) to[2 * i] = to[2 * i + 1] = to[i];
  sourceRead_ += made;
  if (made < want || sf_error(sf_) != SF_ERR_NO_ERROR) fault_ = true;
  return made;
}

}  // namespace

std::unique_ptr<StreamDecoder> StreamedFile::open(std::string* error) const {
  auto d = std::make_unique<FileDecoder>(*this);
  if (!d->start(error)) return nullptr;
  return d;
}

ClipStream::ClipStream(std::shared_ptr<const StreamSource> source, std::unique_ptr<StreamDecoder> decoder, bool loop)
    : source_(std::move(source)), decoder_(std::move(decoder)), loop_(loop), buf_(kBufferFrames * 2, 0) {}

ClipStream::~ClipStream() = default;

std::unique_ptr<ClipStream> ClipStream::open(std::shared_ptr<const StreamSource> source, bool loop,
                                             std::string* error) {
  if (!source) return nullptr;
  const std::string what = source->what();
  try {
    std::unique_ptr<StreamDecoder> decoder = source->open(error);
    if (!decoder) return nullptr;
    return std::unique_ptr<ClipStream>(new ClipStream(std::move(source), std::move(decoder), loop));
  } catch (const std::bad_alloc&) {
    if (error) *error = what + " cannot be played: not enough memory";
  } catch (const std::exception& e) {
    if (error) *error = what + " cannot be played: " + e.what();
  }
  return nullptr;
}

// The error of a fault, naming the file and the place in the clip where its sound stops.
void ClipStream::report() {
  if (!decoder_->faulted() || failed()) return;
  char at[32];
  std::snprintf(at, sizeof at, "%.2f", static_cast<double>(produced_) / kClipRate);
  error_ = source_->what() + " cannot be read past " + at +
           " s (cut short or corrupt); its sound stops there";
}

// Up to `room` frames of this pass to `to`, cut at the clip's length and padded to it with
// silence; 0 at the end of the pass or after a fault.
std::size_t ClipStream::decode(std::int16_t* to, std::size_t room) {
  room = std::min(room, source_->frames() - produced_);
  if (room == 0 || failed()) return 0;
  std::size_t made = ended_ ? 0 : decoder_->decode(to, room);
  if (made == 0 && !decoder_->faulted()) {
    ended_ = true;
    std::fill(to, to + room * 2, std::int16_t{0});
    made = room;
  }
  produced_ += made;
  report();
  return made;
}

void ClipStream::fill(std::size_t frames) {
  while (end_ - begin_ < frames) {
    if (kBufferFrames - end_ < kWindowFrames) {  // move what is left to the front
      std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(begin_ * 2),
                buf_.begin() + static_cast<std::ptrdiff_t>(end_ * 2), buf_.begin());
      end_ -= begin_;
      begin_ = 0;
    }
    const std::size_t made = decode(buf_.data() + end_ * 2, kBufferFrames - end_);
    if (made > 0) {
      end_ += made;
      continue;
    }
    if (!failed() && loop_ && produced_ == source_->frames()) {
      produced_ = 0;
      ended_ = false;
      if (!decoder_->rewind()) report();
      continue;
    }
    // Silence after a fault, or past the end of a clip that does not loop.
    std::fill(buf_.begin() + static_cast<std::ptrdiff_t>(end_ * 2),
              buf_.begin() + static_cast<std::ptrdiff_t>((begin_ + frames) * 2), std::int16_t{0});
    end_ = begin_ + frames;
  }
}

const std::int16_t* ClipStream::at(std::size_t ahead, std::size_t n) {
  fill(ahead + n);
  return buf_.data() + (begin_ + ahead) * 2;
}

void ClipStream::consume(std::size_t n) {
  fill(n);
  begin_ += n;
}

}  // namespace fc::audio
