#pragma once
// Video files (WebM/VP9, MP4/H.264 and whatever else FFmpeg reads) decoded frame by frame
// into planar YUV at the size they are drawn, cover-fitted (scaled to fill, centred, cropped),
// which the renderer takes without a conversion of its own; the sound track decoded once, up
// front, into a clip for the mixer. FFmpeg is loaded when the first video is opened or probed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/texture.h"

namespace fc {

namespace audio {
class AudioClip;
}

// A texture whose YUV 4:2:0 planes a video overwrites in place, frame after frame.
class VideoTexture final : public Texture {
 public:
  // Rows are padded to a multiple of 64 bytes (the scaler's SIMD code writes past the end
  // of a row, up to its padding), and each plane keeps one spare row after its last.
  VideoTexture(int w, int h);
  int width() const override { return w_; }
  int height() const override { return h_; }
  std::span<const std::uint8_t> pixels() const override { return {}; }
  const YuvPlanes* yuv() const override { return &planes_; }
  std::uint64_t version() const override { return version_; }
  // Plane 0 is Y, 1 is U, 2 is V. Lifetime: the planes (and yuv()'s) stay put for the
  // texture's life; each decoded frame overwrites them and moves version() on.
  std::uint8_t* plane(int i) { return buffer_.data() + offset_[i]; }
  int pitch(int i) const { return i == 0 ? planes_.yPitch : planes_.uvPitch; }
  int rows(int i) const { return i == 0 ? h_ : (h_ + 1) / 2; }
  // The bytes from the start of plane `i` to the next one (or the end), its spare row in it.
  std::size_t planeCapacity(int i) const { return (i < 2 ? offset_[i + 1] : buffer_.size()) - offset_[i]; }
  void touch() { ++version_; }
  // Converts a picture of this size, 8-bit RGBA rows `stride` bytes apart, into the planes
  // (BT.601, limited range; each 2x2 block's colour gives its U and V), and touches.
  void fillFromRgba(const std::uint8_t* rgba, int stride);
  // A picture in 4:2:0 planes as a browser hands it over: U and V apart (I420), or
  // interleaved in `u` (NV12; `v` unused).
  struct Yuv420 {
    const std::uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
    int yStride = 0, uStride = 0, vStride = 0;
    int w = 0, h = 0;
    bool interleaved = false;
  };
  // Fills the planes with the rectangle (x, y, w, h; in the picture's pixels, inside it) of
  // `src`: copied when it is the texture's size on even pixels, else scaled (bilinear). Touches.
  void fillFromYuv(const Yuv420& src, float x, float y, float w, float h);

 private:
  int w_, h_;
  std::vector<std::uint8_t> buffer_;
  std::size_t offset_[3] = {};
  YuvPlanes planes_;
  std::uint64_t version_ = 1;
};

inline constexpr double kMaxVideoSoundSeconds = 600.0;
// What probe() lets through: a picture of at most 4096x4096 pixels (the largest that open()
// draws), at most 120 frames a second (a phone's slow-motion rate) and 10 minutes long (the
// sound track a file brings plays up to that length), in a file of at most 2 GiB
// (10 minutes of a phone's 4K recording at about 25 Mbit/s).
inline constexpr int kMaxVideoSide = 4096;
inline constexpr double kMaxVideoFps = 120.0;
inline constexpr double kMaxVideoSeconds = 600.0;
inline constexpr std::size_t kMaxVideoFileBytes = std::size_t{2} << 30;

class VideoFile {
 public:
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // Where a video smaller than the size it is drawn at is scaled up: when drawn, by a renderer
  // on a graphics processor that does it for nothing (the texture then has the video's own
  // pixels), or once per picture as it is decoded, where the processor draws every frame
  // itself and scaling at each draw would cost more.
  enum class Upscale { WhenDrawn, WhenDecoded };
  // Opens `path` to be drawn at outW x outH pixels (each at most 4096): its frames are
  // decoded into a texture of that shape, at that size or, for a smaller video scaled up when
  // drawn, at the video's own (never more pixels than it has). nullptr and a message naming
  // the file on failure (missing, not a video, no video stream, no decoder).
  static std::unique_ptr<VideoFile> open(const std::string& path, int outW, int outH, std::string* error,
                                         Upscale upscale = Upscale::WhenDrawn);
  // Whether `path` is a regular file (opened without blocking) holding a video within the
  // caps above, read from its header and container, whose first frame decodes; nothing else
  // of its streams, its sound track included, is read. The message names the problem.
  static bool probe(const std::string& path, std::string* error);

  int sourceWidth() const;
  int sourceHeight() const;
  double frameRate() const;  // frames per second of the video stream
  double duration() const;   // seconds; 0 when the container does not say
  // The sound track at the mixer's rate, or nullptr when the file has none. On the desktop
  // a track over AudioClip::kStreamSeconds is streamed (its voices decode the file as they
  // play); the browser's page decodes the sound and hands it over whole.
  std::shared_ptr<const audio::AudioClip> sound() const { return sound_; }
  // Lifetime: shared; it may outlive the file, keeping its last frame.
  const std::shared_ptr<VideoTexture>& texture() const { return texture_; }
  // Whether the file is ready to play: its first picture in the texture and its sound track
  // decoded. The desktop decodes both in open(), so it is at once; the browser decodes them
  // after open() has returned, and this checks on it (the texture and the sound appear when
  // it turns true). False for good once failure() says why.
  bool poll();
  // Why the file turned out unplayable after open() (naming it), or "".
  const std::string& failure() const { return failure_; }

  // Decodes the next frame and holds it; at the end starts over when `loop` (then
  // wrapped() is true until the next call). Returns its presentation time (seconds from
  // the start of the pass), or a negative number at the end without loop or on an error.
  double decode(bool loop);
  bool wrapped() const { return wrapped_; }
  // Draws the held frame into the texture (cover-fitted to the drawn size): its planes
  // copied when the frame is already 4:2:0 at that size, else scaled into it.
  bool present();
  // decode() and present() in one.
  double next(bool loop);
  // Where the caller's clock stands in the pass, in seconds: the browser's element, which
  // plays on its own, is steered there (the desktop decodes frame by frame: nothing to do).
  void follow(double seconds);
  // Back to the first frame.
  void rewind();
  // Stopped: the browser's element pauses (once its first pictures are in, which it needs to
  // be ready) until the next follow() or rewind(); the desktop decodes only when asked.
  void pause();

 private:
  struct Impl;
  explicit VideoFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<VideoTexture> texture_;
  std::shared_ptr<const audio::AudioClip> sound_;
  bool wrapped_ = false;
  std::string failure_;
};

}  // namespace fc
