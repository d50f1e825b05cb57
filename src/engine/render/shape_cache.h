#pragma once
// Filled, possibly rounded rectangles as textures, for targets whose pixels cannot be
// blended into directly: each is made once per pixel size and colour, anti-aliased, and
// drawn with a one-to-one copy (the software renderer blends those fastest).
#include <cstdint>
#include <vector>

#include <SDL.h>

#include "engine/render/draw_target.h"

namespace fc::render {

class ShapeCache {
 public:
  // Lifetime: `target` must outlive the cache.
  explicit ShapeCache(DrawTarget& target) : t_(target) {}
  ~ShapeCache();
  ShapeCache(const ShapeCache&) = delete;
  ShapeCache& operator=(const ShapeCache&) = delete;

  // The shape of w x h pixels with corners of `radiusPx`, in `col`; nullptr when SDL cannot
  // make the texture. Valid until the end of the next frame.
  SDL_Texture* shapeFor(int w, int h, float radiusPx, SDL_Color col);
  // Shapes are cheap to make again and change size with every pulse: keeps only recent ones.
  void endFrame();

 private:
  struct CachedShape {
    int w = 0, h = 0, radiusQ = 0;  // radius in quarter pixels
    std::uint32_t argb = 0;
    SDL_Texture* tex = nullptr;
    std::uint64_t used = 0;
  };
  DrawTarget& t_;
  std::vector<CachedShape> shapes_;
};

}  // namespace fc::render
