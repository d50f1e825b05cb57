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

// One voice's decoder of a streamed source: 48 kHz stereo 16-bit frames in the order of the
// source, from its start.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // Decodes up to `room` frames (at least kMinRoom) to `to`. Returns how many; 0 at the end
  // of the source or after a fault. Must not allocate once the first frames are out.
  virtual std::size_t decode(std::int16_t* to, std::size_t room) = 0;
  // True once the source failed to decode (cut short, corrupt, unreadable).
  virtual bool faulted() const = 0;
  // Back to the source's first frame; false (and faulted()) when it cannot.
  virtual bool rewind() = 0;
  static constexpr std::size_t kMinRoom = 1024;
};

// What a streamed clip keeps of its source, shared by the clip and every voice playing it.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // The source as errors name it ("audio file 'x.wav'").
  virtual std::string what() const = 0;
  // The clip's length in frames at 48 kHz, known at load.
  virtual std::size_t frames() const = 0;
  // A decoder of its own for one voice, or nullptr and an error naming the file.
  // Lifetime: the decoder may refer to this source, which must outlive it.
  virtual std::unique_ptr<StreamDecoder> open(std::string* error) const = 0;
};

// The file of a streamed audio clip, opened and checked at load and kept open until the last
// voice and the clip let it go, so a file deleted or renamed after load still plays (on
// Linux). Every voice reads it at its own place (pread), never moving a shared offset.
struct StreamedFile final : StreamSource {
  std::string file;
  int fd = -1;
  SF_INFO info{};               // as the checks at load found it
  std::size_t clipFrames = 0;   // of the clip at 48 kHz
  StreamedFile() = default;
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;
  ~StreamedFile() override;
  std::string what() const override { return "audio file '" + file + "'"; }
  std::size_t frames() const override { return clipFrames; }
  std::unique_ptr<StreamDecoder> open(std::string* error) const override;
};

// One voice's reading of a streamed clip: the frames it will play next, in the order it plays
// them (with a loop, the clip's first frame follows its last). A source that ends before the
// clip's length is padded with silence; one that ends after it is cut. Main thread only.
class ClipStream {
 public:
  // Frames a caller may ask for at once: ahead + n of at().
  static constexpr std::size_t kWindowFrames = 2048;

  // Opens a decoder of its own on `source`; nullptr and an error naming the file when it
  // cannot. Allocates every buffer it will use. Lifetime: keeps `source` alive while it lives.
  static std::unique_ptr<ClipStream> open(std::shared_ptr<const StreamSource> source, bool loop,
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
  ClipStream(std::shared_ptr<const StreamSource> source, std::unique_ptr<StreamDecoder> decoder, bool loop);
  void fill(std::size_t frames);
  std::size_t decode(std::int16_t* to, std::size_t room);
  void report();

  std::shared_ptr<const StreamSource> source_;
  std::unique_ptr<StreamDecoder> decoder_;
  bool loop_ = false;
  std::vector<std::int16_t> buf_;   // decoded frames [begin_, end_) are still to play
  std::size_t begin_ = 0, end_ = 0;
  std::size_t produced_ = 0;        // frames of the clip made in this pass
  bool ended_ = false;              // the decoder has no more frames in this pass
  std::string error_;
};

}  // namespace fc::audio
