/*
 * Makes and keeps textures that hold a source texture scaled to one pixel size, so repeated draws
 * at that size need no further scaling. A copy is found by source pointer, width and height, and
 * stamped with the frame number of the shared draw target at each request. The end-of-frame pass
 * reads those stamps to decide which copies go. Copies belong to this class, so a source has to be
 * dropped here before its pixels change or it goes away.
 */
#include "engine/render/scaled_copies.h"

#include <algorithm>
#include <cstddef>

namespace fc::render {

namespace {

// Pictures scaled ahead: at most this many pixels (64 MB).
constexpr std::size_t kMaxScaledPixels = 16u << 20;

}  // namespace

ScaledCopies::~ScaledCopies() {
  for (auto& t : scaled_) SDL_DestroyTexture(t.tex);
}

SDL_Texture* ScaledCopies::scaledFor(SDL_Texture* src, int w, int h) {
  for (auto& c : scaled_)
    if (c.src == src && c.w == w && c.h == h) {
      // Counts frames, not requests: a glyph asked for five times in one frame adds one. A count
      // above one earns the longer keep time in endFrame.
      if (c.used != t_.frame) ++c.frames;
      c.used = t_.frame;
      return c.tex;
    }
  SDL_Renderer* r = t_.r;
  SDL_Texture* tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!tex) return nullptr;
  SDL_Texture* before = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, tex);
  // Without blending, the source's alpha is copied as it is instead of being mixed with the new
  // texture's undefined pixels. Neutral colour and alpha keep an earlier tint out of the copy.
  // These settings stay on `src` afterwards.
  SDL_SetTextureBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(src, 255, 255, 255);
  SDL_SetTextureAlphaMod(src, 255);
  SDL_RenderCopy(r, src, nullptr, nullptr);
  SDL_SetRenderTarget(r, before);
  t_.clip();  // switching targets resets the clip rectangle
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  scaled_.push_back({src, w, h, tex, t_.frame, 1});
  return tex;
}

void ScaledCopies::dropScaled(SDL_Texture* src) {
  std::erase_if(scaled_, [&](ScaledCopy& c) {
    if (c.src != src) return false;
    SDL_DestroyTexture(c.tex);
    return true;
  });
}

void ScaledCopies::destroySource(SDL_Texture* src) {
  dropScaled(src);
  SDL_DestroyTexture(src);
}

void ScaledCopies::endFrame() {
  const std::uint64_t frame = t_.frame;
  std::erase_if(scaled_, [&](ScaledCopy& t) {
    // A copy drawn in frame 10 only goes at the end of frame 13, the first for which 10 + 2 <
    // frame.
    const bool old = t.used + (t.frames > 1 ? kKeepFrames : 2) < frame;
    if (old) SDL_DestroyTexture(t.tex);
    return old;
  });
  // And at most kMaxScaledPixels of them, the least recently drawn going first.
  std::size_t total = 0;
  for (const auto& c : scaled_) total += static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h);
  while (total > kMaxScaledPixels) {
    auto oldest = std::min_element(scaled_.begin(), scaled_.end(),
                                   [](const ScaledCopy& a, const ScaledCopy& b) { return a.used < b.used; });
    // If even the oldest copy was drawn in this frame, all were, so the total may stay above the
    // budget.
    if (oldest == scaled_.end() || oldest->used == frame) break;
    total -= static_cast<std::size_t>(oldest->w) * static_cast<std::size_t>(oldest->h);
    SDL_DestroyTexture(oldest->tex);
    scaled_.erase(oldest);
  }
}

}  // namespace fc::render
