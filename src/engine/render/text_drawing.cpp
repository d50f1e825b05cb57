// Where a text's glyphs land: their look from the text's size, colour and rectangle at the
// output scale, and their block placed inside the rectangle by the alignment.
#include <algorithm>
#include <cmath>

#include "engine/render/renderer_impl.h"

namespace fc {

void Renderer::Impl::drawText(const Placement& pl, const RectF& rect, const void* owner, std::string_view text,
                              float size, Color c, TextAlign align, bool bold, bool wrap) {
  if (!glyphs.ready()) return;
  const Viewport& vp = target.vp;
  const SDL_Color col = render::sdlColor(c);
  render::TextLook look;
  look.px = std::clamp(static_cast<int>(std::lround(size * vp.scale)), 1, 2000);
  look.wrapPx = wrap ? std::max(1, static_cast<int>(std::lround(rect.w * vp.scale))) : 0;
  look.bold = bold;
  look.align = align;
  look.r = col.r, look.g = col.g, look.b = col.b;
  const render::CachedText& e = glyphs.textFor(owner, text, look);
  if (!e.tex) return;
  float fx = 0.5f, fy = 0.5f;
  render::fractions(align, fx, fy);
  const float bw = static_cast<float>(e.w) / vp.scale, bh = static_cast<float>(e.h) / vp.scale;
  const RectF block{rect.x + (rect.w - bw) * fx, rect.y + (rect.h - bh) * fy, bw, bh};
  ++target.stats.texts;
  quads.quad(pl, block, {1.0f, 1.0f, 1.0f, c.a}, e.tex, false, true, 0.0f);
}

}  // namespace fc
