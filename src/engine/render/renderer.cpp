// The renderer's frame: what is cleared, the order scenes and overlays are drawn in, and
// when caches let go of what was not drawn.
#include "engine/render/renderer.h"

#include <SDL.h>

#include "engine/render/renderer_impl.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "engine/ui/components.h"
#include "engine/ui/layout.h"

namespace fc {

namespace {

// Whether the scene's first object paints every output pixel with an opaque colour, so
// clearing the output first would be wasted (a full screen costs the software renderer
// about as much as drawing the background itself).
bool coversOutput(const Scene* scene, const Viewport& vp) {
  if (!scene || scene->roots().empty()) return false;
  // Letterbox bars to clear. A canvas that follows the screen leaves a few millionths of a
  // pixel over from rounding; below half a pixel no pixel centre lies outside the canvas.
  if (vp.x >= 0.5f || vp.y >= 0.5f) return false;
  const SceneObject& root = *scene->roots().front();
  if (!root.activeSelf()) return false;
  const RectTransform& t = root.transform();
  if (t.worldRotation != 0.0f || t.worldScale.x < 1.0f || t.worldScale.y < 1.0f) return false;
  if (t.rect.x > 0.0f || t.rect.y > 0.0f || t.rect.x + t.rect.w < vp.canvas.x || t.rect.y + t.rect.h < vp.canvas.y)
    return false;
  for (const auto& c : root.components()) {
    const auto* img = dynamic_cast<const Image*>(c.get());
    if (img) return img->color.a >= 1.0f && !img->sprite && img->cornerRadius <= 0.0f;
    if (dynamic_cast<const RawImage*>(c.get()) || dynamic_cast<const Text*>(c.get())) return false;
  }
  return false;
}

}  // namespace

void Renderer::Impl::endFrame() {
  // Pictures and texts first: letting one go also lets go of its scaled copies.
  pictures.endFrame();
  glyphs.endFrame();
  scaled.endFrame();
  shapes.endFrame();
}

Renderer::Renderer(SDL_Renderer* target, SDL_Surface* softwareTarget)
    : impl_(std::make_unique<Impl>(target, softwareTarget)) {}
Renderer::~Renderer() = default;

bool Renderer::setFonts(const FontFiles& files, std::string* error) {
  impl_->reportedFonts = false;
  return impl_->glyphs.setFonts(files, error);
}

bool Renderer::hasFonts() const { return impl_->glyphs.ready(); }

Viewport Renderer::viewport(Vec2 canvas) const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(impl_->target.r, &w, &h);
  return Viewport::fit(canvas, w, h);
}

const RenderStats& Renderer::stats() const { return impl_->target.stats; }

void Renderer::drawFrame(Runtime& runtime) {
  Impl& m = *impl_;
  SDL_Renderer* r = m.target.r;
  const Viewport vp = viewport(runtime.canvasSize());
  m.beginFrame(vp);
  if (!m.reportedFonts) {
    m.reportedFonts = true;
    for (const std::string& why : m.glyphs.files().refused) runtime.log().warning("font left out: " + why);
    if (!m.glyphs.ready()) runtime.log().error("texts are not drawn: " + m.glyphs.problem());
  }
  for (const std::string& why : m.glyphs.takeWarnings()) runtime.log().warning(why);
  Scene* active = runtime.activeScene();
  if (active) layoutScene(*active, vp.canvas);
  SDL_RenderSetClipRect(r, nullptr);
  if (!coversOutput(active, vp)) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  m.target.clip();
  if (active)
    for (const SceneObject* root : active->roots()) m.drawObject(*root);
  layoutScene(runtime.persistentScene(), vp.canvas);
  for (const SceneObject* root : runtime.persistentScene().roots()) m.drawObject(*root);
  Impl::CanvasPainter painter(m);
  for (Overlay* o : runtime.overlays())
    if (o->visible()) o->draw(painter, vp.canvas);
  SDL_RenderSetClipRect(r, nullptr);
  m.endFrame();
}

void Renderer::paint(const Viewport& vp, const std::function<void(Painter&)>& fn) {
  Impl& m = *impl_;
  m.beginFrame(vp);
  SDL_SetRenderDrawBlendMode(m.target.r, SDL_BLENDMODE_BLEND);
  m.target.clip();
  Impl::CanvasPainter painter(m);
  fn(painter);
  SDL_RenderSetClipRect(m.target.r, nullptr);
  m.endFrame();
}

}  // namespace fc
