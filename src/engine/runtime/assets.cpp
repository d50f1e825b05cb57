#include "engine/runtime/assets.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <filesystem>

#include "engine/audio/clip.h"
#include "engine/ui/components.h"

namespace fc {

std::string Assets::resolve(std::string_view path, std::string* error) const {
  std::filesystem::path p{std::string(path)};
  if (path.empty() || p.is_absolute()) {
    if (error) *error = "asset path '" + std::string(path) + "' must be relative to the content folder";
    return {};
  }
  for (const auto& part : p)
    if (part == "..") {
      if (error) *error = "asset path '" + std::string(path) + "' must not leave the content folder";
      return {};
    }
  return (std::filesystem::path(dir_) / p).string();
}

std::shared_ptr<const audio::AudioClip> Assets::clip(std::string_view path, std::string* error) {
  if (auto it = clips_.find(path); it != clips_.end()) return it->second;
  const std::string file = resolve(path, error);
  if (file.empty()) return nullptr;
  auto c = audio::AudioClip::load(file, error);
  if (c) clips_.emplace(std::string(path), c);
  return c;
}

std::shared_ptr<const ImageAsset> Assets::image(std::string_view path, std::string* error) {
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  const std::string file = resolve(path, error);
  if (file.empty()) return nullptr;
  auto img = loadImageFile(file, std::string(path), error);
  if (img) images_.emplace(std::string(path), img);
  return img;
}

void Assets::clear() {
  clips_.clear();
  images_.clear();
}

std::shared_ptr<const ImageAsset> loadImageFile(const std::string& file, const std::string& name,
                                                std::string* error) {
  if (!std::filesystem::exists(file)) {
    if (error) *error = file + ": file not found";
    return nullptr;
  }
  SDL_Surface* raw = IMG_Load(file.c_str());
  if (!raw) {
    if (error) *error = file + ": not a readable image (" + IMG_GetError() + ")";
    return nullptr;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  if (!rgba) {
    if (error) *error = file + ": cannot convert image (" + SDL_GetError() + ")";
    return nullptr;
  }
  const int w = rgba->w, h = rgba->h;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < h; ++y)
    std::memcpy(px.data() + static_cast<std::size_t>(y) * w * 4,
                static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                static_cast<std::size_t>(w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return std::make_shared<ImageAsset>(name, w, h, std::move(px));
}

}  // namespace fc
