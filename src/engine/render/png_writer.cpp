// The one home of the PNG encoder in the program (libspng over zlib).
#include "engine/render/png_writer.h"

#include <spng.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>
#include <vector>

namespace fc {

namespace {

// The fastest zlib level and no row filters: a 540x960 capture encodes in about 5 ms
// instead of 60 (libspng's row filters would double that again), for files at most about
// half again as large as the smallest encoding of the flat pictures drawn here.
constexpr int kCompressionLevel = 1;
constexpr int kFilters = SPNG_FILTER_CHOICE_NONE;

struct Sink {
  std::FILE* file = nullptr;
  int error = 0;  // errno of the first failed write
};

int writeChunk(spng_ctx*, void* user, void* data, std::size_t length) {
  auto* sink = static_cast<Sink*>(user);
  if (std::fwrite(data, 1, length, sink->file) != length) {
    sink->error = errno ? errno : EIO;
    return SPNG_IO_ERROR;
  }
  return 0;
}

// A name in the same folder, so that the rename that publishes the file cannot cross file
// systems; unique within the process and across processes.
std::string temporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path p(path);
  const std::string name = "." + p.filename().string() + "." + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1)) + ".part";
  return (p.parent_path() / name).string();
}

constexpr int kNoMemory = std::numeric_limits<int>::min();  // apart from libspng's codes

// Encodes the picture into the sink. 0, kNoMemory, or libspng's error (the sink's own when a
// write failed). An opaque picture (every capture) is written without its alpha channel: a
// quarter less to compress.
int encode(Sink& sink, int w, int h, std::span<const std::uint8_t> rgba) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!ctx) return kNoMemory;
  struct Free {
    spng_ctx* c;
    ~Free() { spng_ctx_free(c); }
  } freeCtx{ctx};
  std::uint8_t alpha = 255;
  for (std::size_t i = 3; i < rgba.size(); i += 4) alpha &= rgba[i];
  const bool opaque = alpha == 255;
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(w);
  ihdr.height = static_cast<std::uint32_t>(h);
  ihdr.bit_depth = 8;
  ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  int rc = spng_set_png_stream(ctx, writeChunk, &sink);
  if (!rc) rc = spng_set_ihdr(ctx, &ihdr);
  if (!rc) rc = spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
  if (!rc) rc = spng_set_option(ctx, SPNG_FILTER_CHOICE, kFilters);
  if (!rc && !opaque) rc = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (!rc && opaque) {
    rc = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h && !rc; ++y) {
      const std::uint8_t* from = &rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4];
      std::uint8_t* to = row.data();
      for (int x = 0; x < w; ++x, to += 3, from += 4) to[0] = from[0], to[1] = from[1], to[2] = from[2];
      rc = spng_encode_row(ctx, row.data(), row.size());
    }
    if (rc == SPNG_EOI) rc = 0;  // the last row ends the image
  }
  return rc;
}

}  // namespace

bool writePng(const std::string& path, int w, int h, std::span<const std::uint8_t> rgba, std::string* error) {
  const std::size_t need = static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0) * 4;
  if (w <= 0 || h <= 0 || rgba.size() < need) {
    if (error) *error = path + ": no picture to write (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    return false;
  }
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": cannot write the PNG file (" + why + ")";
    return false;
  };

  const std::string part = temporaryName(path);
  Sink sink;
  sink.file = std::fopen(part.c_str(), "wb");
  if (!sink.file) return fail(std::strerror(errno));
  // From here on the partial file goes again on every failure, so no cut PNG stays behind.
  auto discard = [&](const std::string& why) {
    if (sink.file) std::fclose(sink.file);
    sink.file = nullptr;
    std::remove(part.c_str());
    return fail(why);
  };

  if (const int rc = encode(sink, w, h, rgba.first(need)); rc)
    return discard(rc == kNoMemory ? "out of memory" : sink.error ? std::strerror(sink.error) : spng_strerror(rc));
  if (std::fflush(sink.file) != 0 || std::ferror(sink.file)) return discard(std::strerror(errno ? errno : EIO));
  std::FILE* f = sink.file;
  sink.file = nullptr;
  if (std::fclose(f) != 0) return discard(std::strerror(errno));

  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) return discard(ec.message());
  return true;
}

}  // namespace fc
