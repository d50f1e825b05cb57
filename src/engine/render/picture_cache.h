#pragma once
// The renderer's copies of pictures, uploaded again only when a picture's version changes.
// Pictures are kept in the renderer's native ARGB order, so copies need no conversion; a
// picture held as YUV planes (a video's) goes up as they are, for the renderer to convert
// as it draws (a GPU's shader) or as it takes them (the software renderer).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <SDL.h>

#include "engine/core/texture.h"
#include "engine/render/draw_target.h"
#include "engine/render/scaled_copies.h"

namespace fc::render {

struct CachedPicture {
  const Texture* key = nullptr;
  std::weak_ptr<const Texture> owner;  // empty for pictures drawn by overlays
  bool owned = false;
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
  bool yuv = false;  // an IYUV texture
  std::uint64_t version = 0;
  std::uint64_t used = 0;
  bool opaque = false;  // every pixel has full alpha: drawn without blending
};

class PictureCache {
 public:
  // Lifetime: `target` and `scaled` must outlive the cache.
  PictureCache(DrawTarget& target, ScaledCopies& scaled) : t_(target), scaled_(scaled) {}
  ~PictureCache();
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // The copy of `t`, current for this frame; nullptr for a picture without pixels or one
  // SDL cannot take. `owner` (the scene's shared picture) keeps a copy for kKeepFrames;
  // without one (overlays) the copy goes after the frame it was not drawn in. Valid until
  // the end of the frame.
  CachedPicture* textureFor(const Texture& t, const std::shared_ptr<const Texture>* owner);
  void endFrame();

 private:
  CachedPicture& entryFor(const Texture& t, const std::shared_ptr<const Texture>* owner);
  bool upload(CachedPicture& e, const Texture& t, std::span<const std::uint8_t> px);
  bool uploadYuv(CachedPicture& e, const Texture& t, const YuvPlanes& p);

  DrawTarget& t_;
  ScaledCopies& scaled_;
  std::vector<CachedPicture> textures_;
};

}  // namespace fc::render
