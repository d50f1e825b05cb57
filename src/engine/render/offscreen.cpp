#include "engine/render/offscreen.h"

#include <SDL.h>

#include <algorithm>

#include "engine/render/png_writer.h"
#include "engine/render/renderer.h"
#include "engine/runtime/assets.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/components.h"

namespace fc {

OffscreenTarget::~OffscreenTarget() { destroy(); }

void OffscreenTarget::destroy() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  renderer_ = nullptr;
  surface_ = nullptr;
  w_ = h_ = 0;
}

bool OffscreenTarget::create(int w, int h, std::string* error) {
  destroy();
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
    if (error) *error = "bad picture size " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    if (error) *error = std::string("cannot make an off-screen picture: ") + SDL_GetError();
    destroy();
    return false;
  }
  w_ = w;
  h_ = h;
  return true;
}

void OffscreenTarget::readPixels(std::vector<std::uint8_t>& rgba) const {
  rgba.resize(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 4);
  if (!surface_) return;
  // The surface is in the software renderer's native ARGB order; files and tests read RGBA.
  // A picture of the screen is opaque: blending leaves the surface's alpha a little below
  // full in places, so it is read as XRGB, which gives every pixel full alpha.
  SDL_LockSurface(surface_);
  SDL_ConvertPixels(w_, h_, SDL_PIXELFORMAT_XRGB8888, surface_->pixels, surface_->pitch, SDL_PIXELFORMAT_RGBA32,
                    rgba.data(), w_ * 4);
  SDL_UnlockSurface(surface_);
}

FrameCapturer::FrameCapturer() = default;
FrameCapturer::~FrameCapturer() {
  renderer_.reset();  // before the target's SDL renderer goes
}

bool FrameCapturer::prepare(Runtime& runtime, int w, int h, std::string* error) {
  if (renderer_ && target_.width() == w && target_.height() == h) return true;
  renderer_.reset();
  if (!target_.create(w, h, error)) return false;
  renderer_ = std::make_unique<Renderer>(target_.renderer(), target_.surface());
  std::string fontError;
  if (!renderer_->setFonts(findFonts(runtime.settings().contentDir), &fontError)) {
    // Not fatal: the frame is drawn without its texts and drawFrame logs why.
  }
  return true;
}

bool FrameCapturer::render(Runtime& runtime, int w, int h, std::vector<std::uint8_t>& rgba, std::string* error) {
  if (!prepare(runtime, w, h, error)) return false;
  renderer_->drawFrame(runtime);
  target_.readPixels(rgba);
  return true;
}

bool FrameCapturer::renderToPng(Runtime& runtime, int w, int h, const std::string& path, std::string* error) {
  if (!render(runtime, w, h, pixels_, error)) return false;
  return writePng(path, w, h, pixels_, error);
}

bool renderToPixels(Runtime& runtime, int w, int h, std::vector<std::uint8_t>& rgba, std::string* error) {
  FrameCapturer c;
  return c.render(runtime, w, h, rgba, error);
}

bool renderToPng(Runtime& runtime, int w, int h, const std::string& path, std::string* error) {
  FrameCapturer c;
  return c.renderToPng(runtime, w, h, path, error);
}

bool writeContactSheet(const std::vector<std::string>& pngs, const std::vector<std::string>& labels, int columns,
                       const std::string& out, std::string* error) {
  if (pngs.empty()) {
    if (error) *error = out + ": no pictures for the contact sheet";
    return false;
  }
  std::vector<std::shared_ptr<const ImageAsset>> images;
  int maxW = 0, maxH = 0;
  for (const auto& file : pngs) {
    auto img = loadImageFile(file, file, error);
    if (!img) return false;
    maxW = std::max(maxW, img->width());
    maxH = std::max(maxH, img->height());
    images.push_back(std::move(img));
  }
  constexpr float kCellW = 270.0f, kPad = 12.0f, kLabelH = 36.0f, kTextSize = 22.0f;
  const float thumbScale = std::min(1.0f, kCellW / static_cast<float>(maxW));
  const float cellW = static_cast<float>(maxW) * thumbScale, cellH = static_cast<float>(maxH) * thumbScale;
  const int n = static_cast<int>(images.size());
  const int cols = std::clamp(columns, 1, n);
  const int rows = (n + cols - 1) / cols;
  const int sheetW = static_cast<int>(kPad + static_cast<float>(cols) * (cellW + kPad));
  const int sheetH = static_cast<int>(kPad + static_cast<float>(rows) * (cellH + kLabelH + kPad));

  OffscreenTarget target;
  if (!target.create(sheetW, sheetH, error)) return false;
  std::vector<std::uint8_t> rgba;
  {
    Renderer renderer(target.renderer(), target.surface());
    renderer.setFonts(findFonts(""), nullptr);  // labels are left out without a font
    SDL_SetRenderDrawColor(target.renderer(), 24, 24, 28, 255);
    SDL_RenderClear(target.renderer());
    const Vec2 sheet{static_cast<float>(sheetW), static_cast<float>(sheetH)};
    renderer.paint(Viewport::fit(sheet, sheetW, sheetH), [&](Painter& p) {
      for (int i = 0; i < n; ++i) {
        const ImageAsset& img = *images[static_cast<std::size_t>(i)];
        const float x = kPad + static_cast<float>(i % cols) * (cellW + kPad);
        const float y = kPad + static_cast<float>(i / cols) * (cellH + kLabelH + kPad);
        const float w = static_cast<float>(img.width()) * thumbScale, h = static_cast<float>(img.height()) * thumbScale;
        p.texture({x + (cellW - w) * 0.5f, y + (cellH - h) * 0.5f, w, h}, img, Color::white());
        if (static_cast<std::size_t>(i) < labels.size())
          p.text({x, y + cellH, cellW, kLabelH}, labels[static_cast<std::size_t>(i)], kTextSize,
                 Color{0.92f, 0.92f, 0.95f, 1.0f}, TextAlign::Center);
      }
    });
    target.readPixels(rgba);
  }
  return writePng(out, sheetW, sheetH, rgba, error);
}

}  // namespace fc
