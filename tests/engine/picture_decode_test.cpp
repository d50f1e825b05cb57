// Pictures decode to the RGBA pixels their file means, whatever its colour type; a file that
// bends the format still opens as before; a JPEG without its library is named where it is used.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>


#include "engine/core/shared_library.h"
#include "engine/runtime/assets.h"
#include "engine/ui/components.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t crc32(const Bytes& b, std::size_t from) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = from; i < b.size(); ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

void be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
  be32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  be32(png, crc32(png, start));
}

// The filtered rows (each starting with its filter byte) as one stored deflate block.
Bytes zlibStored(const Bytes& raw) {
  Bytes z{0x78, 0x01, 0x01, static_cast<std::uint8_t>(raw.size()), static_cast<std::uint8_t>(raw.size() >> 8),
          static_cast<std::uint8_t>(~raw.size()), static_cast<std::uint8_t>(~raw.size() >> 8)};
  z.insert(z.end(), raw.begin(), raw.end());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  be32(z, (b << 16) | a);
  return z;
}

// A PNG of one row, `w` pixels wide, unfiltered, with the chunks given between IHDR and IDAT.
Bytes png(int w, int depth, int colourType, const Bytes& row, const std::vector<std::pair<const char*, Bytes>>& extra) {
  Bytes p{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  be32(ihdr, static_cast<std::uint32_t>(w));
  be32(ihdr, 1);
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
  chunk(p, "IHDR", ihdr);
  for (const auto& [type, data] : extra) chunk(p, type, data);
  Bytes raw{0};
  raw.insert(raw.end(), row.begin(), row.end());
  chunk(p, "IDAT", zlibStored(raw));
  chunk(p, "IEND", {});
  return p;
}

class PictureDecode : public ::testing::Test {
 protected:
  std::string write(const Bytes& bytes, const char* name = "p.png") {
    return dir_.write(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}).string();
  }
  const testing::TempFolder dir_{"fc-picture"};
};

struct Case {
  const char* name;
  Bytes file;
  Bytes rgba;  // the two pixels, as the file means them
};

TEST_F(PictureDecode, EachColourTypeGivesThePixelsItsFileMeans) {
  Bytes palette(3 * 256);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 7);
  const Case cases[] = {
      {"grey", png(2, 8, 0, {200, 50}, {}), {200, 200, 200, 255, 50, 50, 50, 255}},
      // The grey 200 is the transparent one.
      {"grey with a transparent grey", png(2, 8, 0, {200, 50}, {{"tRNS", {0, 200}}}), {200, 200, 200, 0, 50, 50, 50, 255}},
      {"grey of 16 bits keeps the high byte", png(2, 16, 0, {0x12, 0xff, 0xab, 0x01}, {}), {0x12, 0x12, 0x12, 255, 0xab, 0xab, 0xab, 255}},
      {"colour with a transparent colour", png(2, 8, 2, {10, 20, 30, 1, 2, 3}, {{"tRNS", {0, 10, 0, 20, 0, 30}}}),
       {10, 20, 30, 0, 1, 2, 3, 255}},
      {"colour and alpha", png(2, 8, 6, {1, 2, 3, 4, 5, 6, 7, 8}, {}), {1, 2, 3, 4, 5, 6, 7, 8}},
      {"grey and alpha", png(2, 8, 4, {90, 10, 40, 250}, {}), {90, 90, 90, 10, 40, 40, 40, 250}},
      {"palette of 2 bits with alpha", png(2, 2, 3, {0x90}, {{"PLTE", {9, 8, 7, 6, 5, 4, 3, 2, 1}}, {"tRNS", {255, 255, 77}}}),
       {3, 2, 1, 77, 6, 5, 4, 255}},
      // 256 colours for a 1-bit picture: more than it can index, which some writers produce.
      {"palette longer than its bit depth indexes", png(2, 1, 3, {0x40}, {{"PLTE", palette}}), {0, 7, 14, 255, 21, 28, 35, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto img = loadImageFile(write(c.file), "p", &error);
    ASSERT_TRUE(img) << error;
    EXPECT_EQ(img->width(), 2);
    EXPECT_EQ(img->height(), 1);
    EXPECT_EQ(Bytes(img->pixels().begin(), img->pixels().end()), c.rgba);
  }
}

TEST_F(PictureDecode, ACorruptPngIsRefusedWithTheFileNamed) {
  Bytes bad = png(2, 8, 0, {200, 50}, {});
  bad[bad.size() - 20] ^= 0xff;  // inside IDAT: its checksum no longer matches
  const std::string file = write(bad);
  std::string error;
  EXPECT_FALSE(loadImageFile(file, "p", &error));
  EXPECT_EQ(error, file + ": not a readable image (Error reading the PNG file.)");
}

TEST_F(PictureDecode, AJpegDecodes) {
  std::string error;
  const auto img = loadImageFile(std::string(FAKECALL_TEST_DATA) + "/webcam_red_64x32.jpg", "j", &error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->width(), 64);
  EXPECT_EQ(img->height(), 32);
  const auto px = img->pixels();
  EXPECT_GT(px[0], 200);
  EXPECT_LT(px[1], 60);
  EXPECT_EQ(px[3], 255);
}

// In the child (the library is opened once a process): SDL_image refused, a JPEG and a PNG.
void decodeWithoutThePictureLibrary(const std::string& png) {
  testing::refuseSharedLibraries("libSDL2_image");
  std::string jpegError, pngError;
  const bool jpeg = loadImageFile(std::string(FAKECALL_TEST_DATA) + "/webcam_red_64x32.jpg", "j", &jpegError) != nullptr;
  const bool pngOk = loadImageFile(png, "p", &pngError) != nullptr;
  std::fprintf(stderr, "[%d %s][%d %s]\n", jpeg, jpegError.c_str(), pngOk, pngError.c_str());
  std::exit(0);
}

TEST_F(PictureDecode, WithoutThePictureLibraryAJpegIsRefusedNamingItAndAPngStillDecodes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = write(png(2, 8, 0, {200, 50}, {}));
  EXPECT_EXIT(decodeWithoutThePictureLibrary(file), ::testing::ExitedWithCode(0),
              "^\\[0 .*/webcam_red_64x32\\.jpg: not a readable image \\(the picture decoder cannot be loaded: "
              "libSDL2_image-2\\.0\\.so\\.0 cannot be opened \\(it is not installed\\)\\)\\]\\[1 \\]\n$");
}

}  // namespace
}  // namespace fc
