#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace fc {

// Writes RGBA8 pixels (rows from the top, w * h * 4 bytes) as a PNG file. False with a
// message naming the file when it cannot. The same pixels always give the same bytes.
bool writePng(const std::string& path, int w, int h, std::span<const std::uint8_t> rgba, std::string* error);

}  // namespace fc
