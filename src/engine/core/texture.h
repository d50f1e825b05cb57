#pragma once
#include <cstdint>
#include <span>

namespace fc {

// Planar YUV 4:2:0 in the layout video decoders give (I420): a Y plane of the picture's
// size, then U and V planes of half its width and height (rounded up), with BT.601
// limited-range values. Rows run from the top, each plane's `pitch` bytes apart.
// Lifetime: the planes belong to the texture that gave them: valid until its picture changes.
struct YuvPlanes {
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;
  const std::uint8_t* v = nullptr;
  int yPitch = 0;
  int uvPitch = 0;
};

// A picture that a RawImage can show: RGBA8 pixels, row by row from the top, or YUV planes
// (a video's), which a renderer takes as they are. Main thread only. `version()` changes whenever the pixels change, so a renderer can
// skip re-uploading an unchanged picture.
class Texture {
 public:
  virtual ~Texture() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Width * height * 4 bytes; empty while the texture has no picture yet, and for a
  // picture held as YUV planes.
  // Lifetime: pixels() and yuv() are valid until the picture changes (version() moves on).
  virtual std::span<const std::uint8_t> pixels() const = 0;
  // The picture as YUV planes; nullptr for one held as RGBA pixels.
  virtual const YuvPlanes* yuv() const { return nullptr; }
  virtual std::uint64_t version() const = 0;
};

}  // namespace fc
