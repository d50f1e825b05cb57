#pragma once
// The parts of a Renderer and what ties them: the target, the caches, the quad path, and
// the drawing of scene objects, texts and overlays in terms of quads.
#include <memory>
#include <string_view>

#include "engine/render/draw_target.h"
#include "engine/render/glyph_cache.h"
#include "engine/render/picture_cache.h"
#include "engine/render/quad.h"
#include "engine/render/renderer.h"
#include "engine/render/scaled_copies.h"
#include "engine/render/shape_cache.h"
#include "engine/ui/layout.h"
#include "engine/ui/overlay.h"

namespace fc {

class SceneObject;

struct Renderer::Impl {
  Impl(SDL_Renderer* renderer, SDL_Surface* surface)
      : target(renderer, surface),
        scaled(target),
        pictures(target, scaled),
        shapes(target),
        glyphs(target, scaled),
        quads(target, shapes, scaled) {}

  void beginFrame(const Viewport& v) { target.beginFrame(v); }
  // Releases what was not drawn for a while (engine/render/renderer.cpp).
  void endFrame();

  // An object and its children, in hierarchy order (engine/render/scene_drawing.cpp).
  void drawObject(const SceneObject& o);
  // A text laid out inside `rect` (engine/render/text_drawing.cpp). `owner` is the Text
  // component, nullptr for overlay texts.
  void drawText(const Placement& pl, const RectF& rect, const void* owner, std::string_view text, float size,
                Color c, TextAlign align, bool bold, bool wrap);

  // Overlay drawing in canvas units (engine/render/canvas_painter.cpp).
  class CanvasPainter final : public Painter {
   public:
    // Lifetime: `impl` must outlive the painter, which lives for one paint() or frame.
    explicit CanvasPainter(Impl& impl) : impl_(impl) {}
    void fillRect(const RectF& r, Color c) override;
    void frameRect(const RectF& r, Color c, float t) override;
    void text(const RectF& r, std::string_view text, float size, Color c, TextAlign align) override;
    void texture(const RectF& r, const Texture& tex, Color tint) override;

   private:
    Impl& impl_;
  };

  render::DrawTarget target;
  render::ScaledCopies scaled;
  render::PictureCache pictures;
  render::ShapeCache shapes;
  render::GlyphCache glyphs;
  render::QuadPainter quads;
  bool reportedFonts = false;
};

}  // namespace fc
