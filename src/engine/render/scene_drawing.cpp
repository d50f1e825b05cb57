// Scene objects as quads and texts: each component of an object active in its hierarchy,
// then its children over it.
#include <memory>

#include "engine/render/renderer_impl.h"
#include "engine/scene/scene.h"
#include "engine/ui/components.h"

namespace fc {

namespace {

// The largest rectangle of the picture's ratio inside `area`, centred in it.
RectF fitted(const RectF& area, const Texture& t) {
  // Needs a picture with non-zero width and height. A 100 x 100 picture in a 200 x 100 area first
  // gets 200 x 200, is too high, and becomes 100 x 100 with 50 units free on each side.
  const float ratio = static_cast<float>(t.width()) / static_cast<float>(t.height());
  float w = area.w, h = area.w / ratio;
  if (h > area.h) {
    h = area.h;
    w = h * ratio;
  }
  return {area.x + (area.w - w) * 0.5f, area.y + (area.h - h) * 0.5f, w, h};
}

}  // namespace

// An inactive object returns before its children are visited, so its whole subtree stays hidden.
// The rectangles used here come from the layout, which has to run before drawing.
void Renderer::Impl::drawObject(const SceneObject& o) {
  if (!o.activeSelf()) return;
  const RectTransform& t = o.transform();
  const Placement pl = Placement::of(t);
  for (const auto& comp : o.components()) {
    const Component* k = comp.get();
    if (auto* img = dynamic_cast<const Image*>(k)) {
      render::CachedPicture* tex = nullptr;
      RectF area = t.rect;
      if (img->sprite) {
        const std::shared_ptr<const Texture> owner = img->sprite;
        tex = pictures.textureFor(*img->sprite, &owner);
        // The area shrinks only when there is a texture. If none could be had, the quad below
        // fills the whole rectangle with the plain colour.
        if (tex && img->preserveAspect) area = fitted(area, *img->sprite);
      }
      quads.quad(pl, area, img->color, tex ? tex->tex : nullptr, tex && tex->opaque, true, img->cornerRadius);
    } else if (auto* raw = dynamic_cast<const RawImage*>(k)) {
      const Texture* shown = raw->shown();
      if (!shown) {
        quads.quad(pl, t.rect, raw->color, nullptr, false, false, raw->cornerRadius);
        continue;
      }
      // Shared ownership of the picture, passed along with the reference; `texture` goes before
      // `sprite` when both are set.
      const std::shared_ptr<const Texture> owner =
          raw->texture ? std::shared_ptr<const Texture>(raw->texture) : std::shared_ptr<const Texture>(raw->sprite);
      // Unlike an Image, a picture without a texture draws nothing here. One set through `texture`
      // is passed as not stable, so it is not treated as a picture that rarely changes.
      if (render::CachedPicture* tex = pictures.textureFor(*shown, &owner))
        quads.quad(pl, t.rect, raw->color, tex->tex, tex->opaque, !raw->texture, raw->cornerRadius);
    } else if (auto* text = dynamic_cast<const Text*>(k)) {
      drawText(pl, t.rect, text, text->text, text->fontSize, text->color, text->align(), text->bold, text->wrap);
    }
  }
  for (const SceneObject* c : o.children()) drawObject(*c);
}

}  // namespace fc
