#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace fc {

namespace audio {
class AudioClip;
}
class ImageAsset;

// Loads and caches the content's asset files by their path inside the content folder.
// A path is always relative to the content folder: absolute paths and ".." are refused.
class Assets {
 public:
  explicit Assets(std::string contentDir) : dir_(std::move(contentDir)) {}
  const std::string& contentDir() const { return dir_; }
  void setContentDir(std::string dir) { dir_ = std::move(dir); clear(); }

  // nullptr and a message naming the file on failure.
  std::shared_ptr<const audio::AudioClip> clip(std::string_view path, std::string* error);
  std::shared_ptr<const ImageAsset> image(std::string_view path, std::string* error);
  // The full file path of a content path, or "" with an error for an unsafe one.
  std::string resolve(std::string_view path, std::string* error) const;
  void clear();

 private:
  std::string dir_;
  std::map<std::string, std::shared_ptr<const audio::AudioClip>, std::less<>> clips_;
  std::map<std::string, std::shared_ptr<const ImageAsset>, std::less<>> images_;
};

// Decodes a PNG (or any format SDL2_image reads) into RGBA8.
std::shared_ptr<const ImageAsset> loadImageFile(const std::string& file, const std::string& name,
                                                std::string* error);

}  // namespace fc
