#pragma once
// Pictures and glyphs scaled once to the size they are drawn at, for the software renderer,
// whose scaled blending is slow while one-to-one blending is fast. A copy goes with its
// source, when unused for a while, and when the copies exceed their pixel budget.
#include <cstdint>
#include <vector>

#include <SDL.h>

#include "engine/render/draw_target.h"

namespace fc::render {

class ScaledCopies {
 public:
  // Lifetime: `target` must outlive the copies.
  explicit ScaledCopies(DrawTarget& target) : t_(target) {}
  ~ScaledCopies();
  ScaledCopies(const ScaledCopies&) = delete;
  ScaledCopies& operator=(const ScaledCopies&) = delete;

  // `src` scaled to w x h pixels, made now if there is none; nullptr when SDL cannot make
  // it. Leaves the clip rectangle of the frame in place.
  // Lifetime: the copy holds until `src` is dropped or destroyed here, or an endFrame lets it go.
  SDL_Texture* scaledFor(SDL_Texture* src, int w, int h);
  // Forgets the copies of a texture whose pixels change or that goes away.
  void dropScaled(SDL_Texture* src);
  // Drops the copies of `src`, then `src` itself.
  void destroySource(SDL_Texture* src);
  void endFrame();

 private:
  struct ScaledCopy {
    SDL_Texture* src = nullptr;
    int w = 0, h = 0;
    SDL_Texture* tex = nullptr;
    std::uint64_t used = 0;
    int frames = 1;  // frames it was drawn in: a copy drawn once (a pulsing size) goes soon
  };
  DrawTarget& t_;
  std::vector<ScaledCopy> scaled_;
};

}  // namespace fc::render
