#pragma once
#include <cstdint>
#include <span>

namespace fc {

// A picture that a RawImage can show: RGBA8 pixels, row by row from the top.
// Main thread only. `version()` changes whenever the pixels change, so a renderer can
// skip re-uploading an unchanged picture.
class Texture {
 public:
  virtual ~Texture() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Width * height * 4 bytes; empty while the texture has no picture yet.
  virtual std::span<const std::uint8_t> pixels() const = 0;
  virtual std::uint64_t version() const = 0;
};

}  // namespace fc
