#include "engine/runtime/assets.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>

#include "engine/audio/clip.h"
#include "engine/core/shared_library.h"
#include "engine/ui/components.h"

namespace fc {

namespace fs = std::filesystem;

namespace {

std::string mib(std::size_t bytes) {
  return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

// Opens without blocking (a FIFO opens at once), then checks what was opened, so a file
// swapped between a check and the open is still caught. Reads at most `readLimit` bytes of it.
bool readOpened(const std::string& file, std::size_t maxBytes, std::string* bytes, std::string* error,
                std::size_t readLimit = SIZE_MAX) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = file + (errno == ENOENT ? ": file not found" : ": cannot open (" + std::string(std::strerror(errno)) + ")");
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    if (error) *error = file + ": cannot read (" + std::strerror(errno) + ")";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    if (error) *error = file + ": is a folder, not a file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = file + ": is not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    if (error) *error = file + ": is " + std::to_string(st.st_size) + " bytes, more than the cap of " + mib(maxBytes);
    return false;
  }
  if (!bytes) return true;
  try {
    bytes->assign(std::min(static_cast<std::size_t>(st.st_size), readLimit), '\0');
  } catch (const std::bad_alloc&) {
    if (error) *error = file + ": not enough memory to read it";
    return false;
  }
  std::size_t got = 0;
  while (got < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = file + ": cannot read (" + std::strerror(errno) + ")";
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes->resize(got);  // a file that shrank while it was read
  return true;
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The size a picture declares in its header, without decoding it. False for a format whose
// size cannot be read from its header.
bool declaredSize(const std::string& bytes, std::uint64_t& w, std::uint64_t& h) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n >= 24 && std::memcmp(b, png, 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
    w = be32(b + 16);
    h = be32(b + 20);
    return true;
  }
  if (n >= 4 && b[0] == 0xff && b[1] == 0xd8) {  // JPEG: the first start-of-frame marker
    std::size_t i = 2;
    while (i + 4 <= n) {
      if (b[i] != 0xff) return false;
      const unsigned char m = b[i + 1];
      if (m == 0xff) {
        ++i;
        continue;
      }
      const std::size_t len = (std::size_t{b[i + 2]} << 8) | b[i + 3];
      if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
        if (i + 9 > n) return false;
        h = (std::uint64_t{b[i + 5]} << 8) | b[i + 6];
        w = (std::uint64_t{b[i + 7]} << 8) | b[i + 8];
        return true;
      }
      if (len < 2) return false;
      i += 2 + len;
    }
  }
  return false;
}

// Why a content path may not be used as it is written, or "": it must be relative and must
// not climb out with "..".
std::string pathRefusal(std::string_view path, std::string_view owner) {
  const fs::path p{std::string(path)};
  const std::string folder = " " + std::string(owner) + " folder";
  if (path.empty() || p.is_absolute()) return "asset path '" + std::string(path) + "' must be relative to the" + folder;
  for (const auto& part : p)
    if (part == "..") return "asset path '" + std::string(path) + "' must not leave the" + folder;
  return {};
}

// Why a picture of the size its header declares is refused, or "".
std::string sizeRefusal(std::uint64_t dw, std::uint64_t dh) {
  if (dw > 0 && dh > 0 && dw <= kMaxImageSide * 4 && dh <= kMaxImageSide * 4 && dw * dh <= kMaxImagePixels) return {};
  return "a picture of " + std::to_string(dw) + "x" + std::to_string(dh) + " pixels is larger than the cap of " +
         std::to_string(kMaxImageSide) + "x" + std::to_string(kMaxImageSide) + " pixels";
}

// Enough of a picture's first bytes to hold its declared size: a PNG's header is in its first
// 24 bytes, a JPEG's start-of-frame follows its metadata segments (64 KiB each at most).
constexpr std::size_t kImageHeadBytes = 256u << 10;

std::shared_ptr<const ImageAsset> decodeImage(const std::string& bytes, const std::string& file,
                                              const std::string& name, std::string* error);

}  // namespace

bool readRegularFile(const std::string& file, std::size_t maxBytes, std::string& bytes, std::string* error) {
  return readOpened(file, maxBytes, &bytes, error);
}

std::string realContentPath(const std::string& contentDir, std::string_view path, std::string* error,
                            std::string_view owner) {
  if (std::string why = pathRefusal(path, owner); !why.empty()) {
    if (error) *error = std::move(why);
    return {};
  }
  const fs::path p{std::string(path)};
  const std::string shown = (fs::path(contentDir) / p).string();
  std::error_code ec;
  const fs::path root = fs::canonical(contentDir.empty() ? "." : contentDir, ec);
  if (ec) {
    if (error) *error = contentDir + ": cannot open the " + std::string(owner) + " folder (" + ec.message() + ")";
    return {};
  }
  const fs::path real = fs::canonical(root / p, ec);
  if (ec) {
    if (error)
      *error = shown + (ec == std::errc::no_such_file_or_directory ? ": file not found"
                        : ec == std::errc::too_many_symbolic_link_levels
                            ? ": symbolic links that loop"
                            : ": cannot open (" + ec.message() + ")");
    return {};
  }
  const fs::path rel = real.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") {
    if (error) *error = shown + ": a symbolic link that leads outside the " + std::string(owner) + " folder";
    return {};
  }
  return real.string();
}

std::string openContentFile(const std::string& contentDir, std::string_view path, std::size_t maxBytes,
                            std::string* bytes, std::string* error, std::string_view owner) {
  const std::string real = realContentPath(contentDir, path, error, owner);
  if (real.empty()) return {};
  std::string why;
  if (!readOpened(real, maxBytes, bytes, &why)) {
    // Name the file as the content names it, not by its resolved path.
    if (error) *error = (fs::path(contentDir) / fs::path(std::string(path))).string() + why.substr(real.size());
    return {};
  }
  return real;
}

bool contentImageSize(const std::string& contentDir, std::string_view path, std::uint64_t& width,
                      std::uint64_t& height, std::string* error, std::string_view owner) {
  const std::string real = realContentPath(contentDir, path, error, owner);
  if (real.empty()) return false;
  const std::string shown = (fs::path(contentDir) / fs::path(std::string(path))).string();
  std::string head, why;
  if (!readOpened(real, kMaxImageFileBytes, &head, &why, kImageHeadBytes)) {
    if (error) *error = shown + why.substr(real.size());
    return false;
  }
  if (!declaredSize(head, width, height)) {
    if (error) *error = shown + ": not a readable image (a PNG or JPEG picture is expected)";
    return false;
  }
  if (std::string refusal = sizeRefusal(width, height); !refusal.empty()) {
    if (error) *error = shown + ": " + refusal;
    return false;
  }
  return true;
}

std::string Assets::resolve(std::string_view path, std::string* error) const {
  if (std::string why = pathRefusal(path, owner_); !why.empty()) {
    if (error) *error = std::move(why);
    return {};
  }
  return (fs::path(dir_) / fs::path(std::string(path))).string();
}

namespace {
std::string clipCapError(const std::string& file, const std::string& owner) {
  return file + ": the sounds of the " + owner + " would add up to more than the cap of " +
         std::to_string(static_cast<int>(kMaxContentClipSeconds / 60)) + " minutes";
}
std::string imageCapError(const std::string& file, const std::string& owner) {
  return file + ": the pictures of the " + owner + " would add up to more than the cap of " +
         std::to_string(kMaxContentImagePixels) + " pixels (8192x8192)";
}
}  // namespace

bool Assets::checkClip(std::string_view path, std::string* error) {
  const std::string file = openContentFile(dir_, path, kMaxClipFileBytes, nullptr, error, owner_);
  audio::AudioClip::Header header;
  if (file.empty() || !audio::AudioClip::check(file, &header, error)) return false;
  if (checkedSeconds_ + header.seconds() > kMaxContentClipSeconds) {
    if (error) *error = clipCapError(resolve(path, nullptr), owner_);
    return false;
  }
  checkedSeconds_ += header.seconds();
  return true;
}

bool Assets::checkImage(std::string_view path, std::uint64_t& width, std::uint64_t& height, std::string* error) {
  if (!contentImageSize(dir_, path, width, height, error, owner_)) return false;
  if (checkedPixels_ + width * height > kMaxContentImagePixels) {
    if (error) *error = imageCapError(resolve(path, nullptr), owner_);
    return false;
  }
  checkedPixels_ += width * height;
  return true;
}

std::shared_ptr<const audio::AudioClip> Assets::clip(std::string_view path, std::string* error) {
  if (auto it = clips_.find(path); it != clips_.end()) return it->second;
  const std::string file = openContentFile(dir_, path, kMaxClipFileBytes, nullptr, error, owner_);
  if (file.empty()) return nullptr;
  std::shared_ptr<const audio::AudioClip> c;
  try {
    c = audio::AudioClip::load(file, error);
  } catch (const std::bad_alloc&) {
    if (error) *error = resolve(path, nullptr) + ": not enough memory to decode the sound";
    return nullptr;
  } catch (const std::exception& e) {
    if (error) *error = resolve(path, nullptr) + ": cannot decode the sound (" + e.what() + ")";
    return nullptr;
  }
  if (!c) return nullptr;
  if (clipSeconds_ + c->seconds() > kMaxContentClipSeconds) {
    if (error) *error = clipCapError(resolve(path, nullptr), owner_);
    return nullptr;
  }
  clipSeconds_ += c->seconds();
  clips_.emplace(std::string(path), c);
  return c;
}

std::shared_ptr<const ImageAsset> Assets::image(std::string_view path, std::string* error) {
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  std::string bytes;
  if (openContentFile(dir_, path, kMaxImageFileBytes, &bytes, error, owner_).empty()) return nullptr;
  auto img = decodeImage(bytes, resolve(path, nullptr), std::string(path), error);
  if (!img) return nullptr;
  const std::size_t pixels = static_cast<std::size_t>(img->width()) * static_cast<std::size_t>(img->height());
  if (imagePixels_ + pixels > kMaxContentImagePixels) {
    if (error) *error = imageCapError(resolve(path, nullptr), owner_);
    return nullptr;
  }
  imagePixels_ += pixels;
  images_.emplace(std::string(path), img);
  return img;
}

void Assets::clear() {
  clips_.clear();
  images_.clear();
  imagePixels_ = 0;
  clipSeconds_ = 0;
  checkedPixels_ = 0;
  checkedSeconds_ = 0;
}

std::shared_ptr<const ImageAsset> loadImageFile(const std::string& file, const std::string& name,
                                                std::string* error) {
  std::string bytes;
  if (!readOpened(file, kMaxImageFileBytes, &bytes, error)) return nullptr;
  return decodeImage(bytes, file, name, error);
}

namespace {

bool isPng(const std::string& bytes) { return bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }

// A PNG straight into RGBA8 rows, transparency applied, no gamma: the pixels SDL_image gives,
// in one pass instead of its decode, conversion and copy (and right for a grey picture with
// a transparent grey, which SDL_image turns into other colours). False for a file it refuses;
// SDL_image then has its say, as it takes some files that bend the format (a palette longer
// than its bit depth can index). Throws std::bad_alloc when the pixels do not fit.
bool decodePng(const std::string& bytes, int& w, int& h, std::vector<std::uint8_t>& px) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) throw std::bad_alloc();
  struct Free {
    spng_ctx* c;
    ~Free() { spng_ctx_free(c); }
  } freeCtx{ctx};
  spng_ihdr ihdr{};
  std::size_t size = 0;
  if (spng_set_png_buffer(ctx, bytes.data(), bytes.size()) || spng_get_ihdr(ctx, &ihdr) ||
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size))
    return false;
  px.resize(size);
  if (spng_decode_image(ctx, px.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) return false;
  w = static_cast<int>(ihdr.width);
  h = static_cast<int>(ihdr.height);
  return true;
}

// SDL_image, for what is not a PNG (a JPEG photo), opened on the first such picture: it
// brings the TIFF, WebP and JPEG libraries, which content of PNG pictures never needs. The
// browser build links it. Null with the reason when it cannot be opened.
using LoadPicture = SDL_Surface* (*)(SDL_RWops*, int);
#ifndef __EMSCRIPTEN__
struct SdlImage {
  static constexpr const char* kWhat = "the picture decoder";
  FC_LIBRARY_SLOT(FC_SONAME_SDL2_IMAGE, IMG_Load_RW)
  std::vector<LibrarySymbol> symbols() { return {FC_LIBRARY_SYMBOL(FC_SONAME_SDL2_IMAGE, IMG_Load_RW)}; }
};
#endif
LoadPicture pictureLoader(std::string* error) {
#ifdef __EMSCRIPTEN__
  (void)error;
  return IMG_Load_RW;
#else
  const SdlImage* library = loadLibraryTable<SdlImage>(error);
  return library ? library->IMG_Load_RW : nullptr;
#endif
}

// A picture that is not a PNG libspng can read (a JPEG), through SDL_image, opened on first
// use. May throw std::bad_alloc.
std::shared_ptr<const ImageAsset> decodeOther(const std::string& bytes, const std::string& file,
                                              const std::string& name, std::string* error) {
  std::string why;
  const LoadPicture load = pictureLoader(&why);
  if (!load) {
    if (error) *error = file + ": not a readable image (" + why + ")";
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* raw = rw ? load(rw, 1) : nullptr;
  if (!raw) {
    if (error) *error = file + ": not a readable image (" + IMG_GetError() + ")";
    return nullptr;
  }
  // The decoded size is what counts, whatever the header said.
  if (raw->w <= 0 || raw->h <= 0 ||
      static_cast<std::uint64_t>(raw->w) * static_cast<std::uint64_t>(raw->h) > kMaxImagePixels) {
    SDL_FreeSurface(raw);
    if (error) *error = file + ": a picture larger than the cap of " + std::to_string(kMaxImagePixels) + " pixels";
    return nullptr;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  if (!rgba) {
    if (error) *error = file + ": cannot convert image (" + SDL_GetError() + ")";
    return nullptr;
  }
  const int w = rgba->w, h = rgba->h;
  std::vector<std::uint8_t> px;
  try {
    px.resize(static_cast<std::size_t>(w) * h * 4);
  } catch (...) {
    SDL_FreeSurface(rgba);
    throw;
  }
  SDL_LockSurface(rgba);
  for (int y = 0; y < h; ++y)
    std::memcpy(px.data() + static_cast<std::size_t>(y) * w * 4,
                static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                static_cast<std::size_t>(w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return std::make_shared<ImageAsset>(name, w, h, std::move(px));
}

// Decodes bytes already read; `file` names it in errors.
std::shared_ptr<const ImageAsset> decodeImage(const std::string& bytes, const std::string& file,
                                              const std::string& name, std::string* error) {
  std::uint64_t dw = 0, dh = 0;
  if (!declaredSize(bytes, dw, dh)) {
    if (error) *error = file + ": not a readable image (a PNG or JPEG picture is expected)";
    return nullptr;
  }
  if (std::string refusal = sizeRefusal(dw, dh); !refusal.empty()) {
    if (error) *error = file + ": " + refusal;
    return nullptr;
  }
  try {
    if (int w = 0, h = 0; isPng(bytes)) {
      if (std::vector<std::uint8_t> px; decodePng(bytes, w, h, px))
        return std::make_shared<ImageAsset>(name, w, h, std::move(px));
    }
    return decodeOther(bytes, file, name, error);
  } catch (const std::bad_alloc&) {
    if (error) *error = file + ": not enough memory to decode the picture";
  } catch (const std::exception& e) {
    if (error) *error = file + ": cannot decode the picture (" + e.what() + ")";
  }
  return nullptr;
}

}  // namespace

}  // namespace fc
