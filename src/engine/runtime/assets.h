#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace fc {

namespace audio {
class AudioClip;
}
class ImageAsset;

// Limits on what one content file may cost. A file beyond a cap is refused with an error that
// names the cap, before anything big is allocated.
inline constexpr std::size_t kMaxSceneFileBytes = 4u << 20;        // bundled scenes: 34 KB
inline constexpr std::size_t kMaxImageFileBytes = 16u << 20;
inline constexpr std::size_t kMaxClipFileBytes = 128u << 20;        // 10 min of 48 kHz stereo 16-bit: 110 MB
inline constexpr std::size_t kMaxScriptFileBytes = 4u << 20;
inline constexpr std::size_t kMaxImageSide = 4096;
inline constexpr std::size_t kMaxImagePixels = kMaxImageSide * kMaxImageSide;
// All pictures and all sounds loaded from one content folder together (the bundled content
// uses 4.7 million pixels and 25 s): 256 MB of RGBA, and 20 minutes of sound.
inline constexpr std::size_t kMaxContentImagePixels = 64u << 20;
inline constexpr double kMaxContentClipSeconds = 20 * 60;

// The one way content files are opened. `path` is relative to `contentDir`; absolute paths
// and ".." are refused, symbolic links are followed and must end inside the content folder,
// and only regular files of at most `maxBytes` are read (a FIFO or a device never blocks).
// On success returns the real path of the file (and fills `bytes` when given); on failure ""
// with an error naming the file. `owner` names the folder in errors ("the content folder";
// "profile" for a caller profile's folder, which is its own content folder).
std::string openContentFile(const std::string& contentDir, std::string_view path, std::size_t maxBytes,
                            std::string* bytes, std::string* error, std::string_view owner = "content");

// The real path of `path` inside `contentDir`, whatever it is (a folder too), by the same
// rules as openContentFile: "" with an error for an unsafe path, a missing one, symbolic
// links that loop or one that leads outside.
std::string realContentPath(const std::string& contentDir, std::string_view path, std::string* error,
                            std::string_view owner = "content");

// The size a picture file of the content declares in its header (PNG or JPEG), read from
// its first bytes only, never decoded; the file passes openContentFile's checks (at most
// kMaxImageFileBytes) and the size the per-picture cap. False with an error naming the file.
bool contentImageSize(const std::string& contentDir, std::string_view path, std::uint64_t& width,
                      std::uint64_t& height, std::string* error, std::string_view owner = "content");

// Reads a file that is not content (a script, a settings file named on the command line)
// with the same refusals: regular files only, at most `maxBytes`.
bool readRegularFile(const std::string& file, std::size_t maxBytes, std::string& bytes, std::string* error);

// Loads and caches the content's asset files by their path inside the content folder.
class Assets {
 public:
  // `owner` names the folder in errors, as for openContentFile.
  explicit Assets(std::string contentDir, std::string owner = "content")
      : dir_(std::move(contentDir)), owner_(std::move(owner)) {}
  const std::string& contentDir() const { return dir_; }
  void setContentDir(std::string dir) { dir_ = std::move(dir); clear(); }

  // nullptr and a message naming the file on failure. Nothing a decoder throws escapes.
  std::shared_ptr<const audio::AudioClip> clip(std::string_view path, std::string* error);
  std::shared_ptr<const ImageAsset> image(std::string_view path, std::string* error);
  // The checks clip() and image() make before they decode, with the same errors, the folder's
  // caps of all its sounds and all its pictures counted from the files' headers (apart from
  // what clip() and image() count); nothing is decoded or cached. A file that passes may still
  // fail to decode, its data cut short or corrupt.
  bool checkClip(std::string_view path, std::string* error);
  bool checkImage(std::string_view path, std::uint64_t& width, std::uint64_t& height, std::string* error);
  // The full file path of a content path, or "" with an error for an unsafe one (checks the
  // text only; openContentFile checks the file).
  std::string resolve(std::string_view path, std::string* error) const;
  void clear();

 private:
  std::string dir_;
  std::string owner_;
  std::map<std::string, std::shared_ptr<const audio::AudioClip>, std::less<>> clips_;
  std::map<std::string, std::shared_ptr<const ImageAsset>, std::less<>> images_;
  std::size_t imagePixels_ = 0;
  double clipSeconds_ = 0;
  std::uint64_t checkedPixels_ = 0;
  double checkedSeconds_ = 0;
};

// Decodes a PNG (or any format SDL2_image reads) into RGBA8, through the same checks as
// content (regular file, size and pixel caps).
std::shared_ptr<const ImageAsset> loadImageFile(const std::string& file, const std::string& name,
                                                std::string* error);

}  // namespace fc
