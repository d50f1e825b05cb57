// The one home of the PNG encoder's implementation in the program.
#include "engine/render/png_writer.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_DEPRECATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace fc {

bool writePng(const std::string& path, int w, int h, std::span<const std::uint8_t> rgba, std::string* error) {
  const std::size_t need = static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0) * 4;
  if (w <= 0 || h <= 0 || rgba.size() < need) {
    if (error) *error = path + ": no picture to write (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    return false;
  }
  if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) {
    if (error) *error = path + ": cannot write the PNG file";
    return false;
  }
  return true;
}

}  // namespace fc
