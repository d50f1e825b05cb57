#pragma once
// Long clips decoded as they play: the file a streamed clip keeps open, and each voice's own
// decoder on it, which turns the file into the clip's 48 kHz stereo 16-bit frames a piece at
// a time into buffers made when the voice starts.
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fc::audio {

namespace detail {

// The 16-bit sample of v in [-1, 1): v * 32768 clipped to full scale and rounded half away
// from zero, the values std::lround gives, without a call per sample. In double, x + 0.5 is
// exact for every float x below 2^15 that could round to a whole number, so truncating it
// rounds. NaN becomes 0, as lround's result does when cut to 16 bits.
inline std::int16_t toSample(float v) {
  float x = v * 32768.0f;
  x = x == x ? std::clamp(x, -32768.0f, 32767.0f) : 0.0f;
  const double d = static_cast<double>(x);
  return static_cast<std::int16_t>(static_cast<int>(d < 0.0 ? d - 0.5 : d + 0.5));
}

// Writes `frames` frames of `channels` (1 or 2) channels to `d` as 16-bit stereo: a mono
// frame fills both sides.
inline void toStereo16(std::int16_t* d, const float* p, std::size_t frames, std::size_t channels) {
  if (channels == 1) {
    for (std::size_t i = 0; i < frames; ++i) d[2 * i] = d[2 * i + 1] = toSample(p[i]);
  } else {
    for (std::size_t i = 0; i < frames * 2; ++i) d[i] = toSample(p[i]);
  }
}

// The band-limited resampler of a clip to 48 kHz (libsoxr), deleted with it. The whole
// decode and the streamed one make it alike, so both give the same samples.
struct Resampler {
  soxr_t s = nullptr;
  Resampler(int rate, unsigned channels);  // throws std::runtime_error when it cannot start
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
};

}  // namespace detail

// The file of a streamed clip, opened and checked at load and kept open until the last voice
// and the clip let it go, so a file deleted or renamed after load still plays (on Linux).
// Every voice reads it at its own place (pread), never moving a shared offset.
struct StreamedFile {
  std::string path;
  int fd = -1;
  SF_INFO info{};               // as the checks at load found it
  std::size_t clipFrames = 0;   // of the clip at 48 kHz
  StreamedFile() = default;
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;
  ~StreamedFile();
};

// One voice's reading of a streamed clip: the frames it will play next, in the order it plays
// them (with a loop, the clip's first frame follows its last). Main thread only.
class ClipStream {
 public:
  // Frames a caller may ask for at once: ahead + n of at().
  static constexpr std::size_t kWindowFrames = 2048;

  // Opens its own decoder on `file`; nullptr and an error naming the file when it cannot.
  // Allocates every buffer it will use. Lifetime: keeps `file` alive while the stream lives.
  static std::unique_ptr<ClipStream> open(std::shared_ptr<const StreamedFile> file, bool loop,
                                          std::string* error);
  ~ClipStream();
  ClipStream(const ClipStream&) = delete;
  ClipStream& operator=(const ClipStream&) = delete;

  // The `n` interleaved stereo frames that come `ahead` frames after the next one to play,
  // decoding what is missing (ahead + n <= kWindowFrames). Frames from a fault on (the file
  // cut short or corrupt) are silence. Lifetime: valid until the next call on the stream.
  const std::int16_t* at(std::size_t ahead, std::size_t n);
  // The voice played `n` more frames (already decoded by at()).
  void consume(std::size_t n);
  // True once the file failed to decode; error() then tells where, naming the file.
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  explicit ClipStream(std::shared_ptr<const StreamedFile> file, bool loop);
  bool start(std::string* error);
  void fill(std::size_t frames);
  std::size_t decode(std::int16_t* to, std::size_t room);
  std::size_t readSource(std::size_t frames);
  std::size_t resampled(std::int16_t* to, std::size_t room);
  void fail();
  void report();
  void rewind();

  struct Reader;  // the virtual file of this stream: its own offset in the shared descriptor
  std::shared_ptr<const StreamedFile> file_;
  std::unique_ptr<Reader> reader_;
  SNDFILE* sf_ = nullptr;
  std::unique_ptr<detail::Resampler> resampler_;
  bool loop_ = false;
  bool direct_ = false;             // 16-bit at 48 kHz in one or two channels: read as it is
  std::size_t kept_ = 2;            // channels that go through (1 or 2)
  std::vector<std::int16_t> buf_;   // decoded frames [begin_, end_) are still to play
  std::size_t begin_ = 0, end_ = 0;
  std::vector<float> raw_, picked_, out_;  // a piece of the file, its kept channels, resampled
  std::size_t pending_ = 0, pendingAt_ = 0;  // frames of picked_ not yet taken by the resampler
  std::size_t sourceRead_ = 0;      // frames of the file read in this pass
  std::size_t produced_ = 0;        // frames of the clip made in this pass
  bool flushed_ = false;            // the resampler gave its last frames of this pass
  bool fault_ = false;              // the file failed; error_ tells where once reported
  std::string error_;
};

}  // namespace fc::audio
