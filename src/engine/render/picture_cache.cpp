#include "engine/render/picture_cache.h"

#include <cstddef>

namespace fc::render {

PictureCache::~PictureCache() {
  for (auto& t : textures_) SDL_DestroyTexture(t.tex);
}

CachedPicture& PictureCache::entryFor(const Texture& t, const std::shared_ptr<const Texture>* owner) {
  for (auto& c : textures_) {
    if (c.key != &t) continue;
    // A cache entry whose owner died belongs to another picture that lived at this address.
    if (c.owned && (!owner || c.owner.expired() || c.owner.lock().get() != &t)) continue;
    return c;
  }
  CachedPicture& e = textures_.emplace_back();
  e.key = &t;
  if (owner) {
    e.owner = *owner;
    e.owned = true;
  }
  return e;
}

// Copies `px`, the pixels of `t`, into the texture of `e`, which has its size. False when
// the texture cannot be written.
bool PictureCache::upload(CachedPicture& e, const Texture& t, std::span<const std::uint8_t> px) {
  const int w = t.width(), h = t.height();
  void* dst = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(e.tex, nullptr, &dst, &pitch) != 0) return false;
  SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4, SDL_PIXELFORMAT_ARGB8888, dst, pitch);
  SDL_UnlockTexture(e.tex);
  scaled_.dropScaled(e.tex);
  std::uint8_t alpha = 255;
  for (std::size_t i = 3; i < px.size(); i += 4) alpha &= px[i];
  e.opaque = alpha == 255;
  e.version = t.version();
  ++t_.stats.uploads;
  return true;
}

// Copies the planes of `t` into the IYUV texture of `e`. YUV pictures are opaque.
bool PictureCache::uploadYuv(CachedPicture& e, const Texture& t, const YuvPlanes& p) {
  if (SDL_UpdateYUVTexture(e.tex, nullptr, p.y, p.yPitch, p.u, p.uvPitch, p.v, p.uvPitch) != 0) return false;
  scaled_.dropScaled(e.tex);
  e.opaque = true;
  e.version = t.version();
  ++t_.stats.uploads;
  return true;
}

CachedPicture* PictureCache::textureFor(const Texture& t, const std::shared_ptr<const Texture>* owner) {
  const int w = t.width(), h = t.height();
  const YuvPlanes* planes = t.yuv();
  const auto px = planes ? std::span<const std::uint8_t>() : t.pixels();
  if (w <= 0 || h <= 0) return nullptr;
  if (planes ? !planes->y || !planes->u || !planes->v
             : px.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
    return nullptr;
  const bool yuv = planes != nullptr;
  CachedPicture* e = &entryFor(t, owner);
  e->used = t_.frame;
  if (!e->tex || e->w != w || e->h != h || e->yuv != yuv) {
    if (e->tex) scaled_.destroySource(e->tex);
    e->tex = SDL_CreateTexture(t_.r, yuv ? SDL_PIXELFORMAT_IYUV : SDL_PIXELFORMAT_ARGB8888,
                               SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!e->tex) return nullptr;
    SDL_SetTextureScaleMode(e->tex, SDL_ScaleModeLinear);
    e->w = w, e->h = h, e->yuv = yuv;
    e->version = t.version() + 1;  // force the upload below
  }
  if (e->version != t.version() && !(yuv ? uploadYuv(*e, t, *planes) : upload(*e, t, px))) return nullptr;
  return e;
}

void PictureCache::endFrame() {
  std::erase_if(textures_, [&](CachedPicture& t) {
    const bool old = t.owned ? t.used + kKeepFrames < t_.frame : t.used < t_.frame;
    if (old) scaled_.destroySource(t.tex);
    return old;
  });
}

}  // namespace fc::render
