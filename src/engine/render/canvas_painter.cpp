/*
 * Draws plain rectangles, frames, text and pictures by passing them to the renderer's quad and
 * text code with a default Placement. Frames are built from fillRect.
 */
#include <algorithm>

#include "engine/render/renderer_impl.h"

namespace fc {

void Renderer::Impl::CanvasPainter::fillRect(const RectF& r, Color c) {
  impl_.quads.quad(Placement{}, r, c, nullptr, false, false, 0.0f);
}

void Renderer::Impl::CanvasPainter::frameRect(const RectF& r, Color c, float t) {
  // At most half the shorter side: a 100 by 40 frame asked for 30 gets 20, and its side strips
  // shrink to height 0. The sides leave out the corners, so a translucent colour is not blended
  // twice there.
  t = std::min({t, r.w * 0.5f, r.h * 0.5f});
  if (!(t > 0.0f)) return;
  fillRect({r.x, r.y, r.w, t}, c);
  fillRect({r.x, r.y + r.h - t, r.w, t}, c);
  fillRect({r.x, r.y + t, t, r.h - 2 * t}, c);
  fillRect({r.x + r.w - t, r.y + t, t, r.h - 2 * t}, c);
}

void Renderer::Impl::CanvasPainter::text(const RectF& r, std::string_view text, float size, Color c, TextAlign align) {
  impl_.drawText(Placement{}, r, nullptr, text, size, c, align, false, true);
}

void Renderer::Impl::CanvasPainter::texture(const RectF& r, const Texture& tex, Color tint) {
  if (render::CachedPicture* p = impl_.pictures.textureFor(tex, nullptr))
    impl_.quads.quad(Placement{}, r, tint, p->tex, p->opaque, false, 0.0f);
}

}  // namespace fc
