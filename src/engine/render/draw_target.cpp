/*
 * Holds the state of the frame being drawn. beginFrame stores the viewport that clip() later turns
 * into pixels, so it comes first.
 */
#include "engine/render/draw_target.h"

namespace fc::render {

DrawTarget::DrawTarget(SDL_Renderer* target, SDL_Surface* surface) : r(target), direct(surface) {
  SDL_RendererInfo info{};
  software = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

void DrawTarget::beginFrame(const Viewport& v) {
  ++frame;
  vp = v;
  stats = {};
}

void DrawTarget::clip() const {
  // SDL clips in whole pixels: a canvas 1080 wide at scale 0.5 gives 540.
  const SDL_Rect c{static_cast<int>(std::lround(vp.x)), static_cast<int>(std::lround(vp.y)),
                   static_cast<int>(std::lround(vp.canvas.x * vp.scale)),
                   static_cast<int>(std::lround(vp.canvas.y * vp.scale))};
  SDL_RenderSetClipRect(r, &c);
}

}  // namespace fc::render
