// The desktop's faces for mixed texts: fallback fonts found with fontconfig, each opened
// once per size. A colour emoji face has one bitmap size; its runs are scaled to the text's.
#include "engine/render/mixed_faces.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <SDL_ttf.h>

#include "engine/render/font_fallback.h"

namespace fc::render {

struct MixedFaces::Impl {
  struct Opened {
    int face, px;
    bool bold;
    TTF_Font* font;
  };
  FontFallback fallback;
  std::vector<Opened> opened;
  std::vector<std::string> warnings;
  bool problemTold = false;

  ~Impl() { clear(); }
  void clear() {
    for (auto& o : opened) TTF_CloseFont(o.font);
    opened.clear();
  }
  TTF_Font* open(int face, int px, bool bold);
  // How much a run of `face` is scaled: a bitmap face to the text's size, others not.
  double scaleOf(const MixedLook& look, int face) const {
    const int bitmap = fallback.face(face - 1).bitmapPx;
    return bitmap > 0 ? static_cast<double>(look.px) / bitmap : 1.0;
  }
  TTF_Font* shaped(const MixedLook& look, const TextRun& r) {
    TTF_Font* f = open(r.face, look.px, look.bold);
    if (f) {
      TTF_SetFontDirection(f, r.level % 2 ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
      TTF_SetFontScriptName(f, r.script ? r.script : "Zzzz");
    }
    return f;
  }
};

// Face k is the fallback's face k - 1.
TTF_Font* MixedFaces::Impl::open(int face, int px, bool bold) {
  const FontFallback::Face& f = fallback.face(face - 1);
  const int size = f.bitmapPx > 0 ? f.bitmapPx : px;
  const bool embolden = bold && f.bitmapPx == 0;
  for (auto& o : opened)
    if (o.face == face && o.px == size && o.bold == embolden) return o.font;
  TTF_Font* font = TTF_OpenFontIndex(f.file.c_str(), size, f.index);
  if (!font) {
    warnings.push_back("font left out: " + f.file + ": cannot open the font (" + TTF_GetError() + ")");
    fallback.markFailed(face - 1);
    return nullptr;
  }
  if (embolden) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  opened.push_back({face, size, embolden, font});
  return font;
}

MixedFaces::MixedFaces() : impl_(std::make_unique<Impl>()) {}
MixedFaces::~MixedFaces() = default;

void MixedFaces::clear() { impl_->clear(); }

std::vector<std::string> MixedFaces::takeWarnings() {
  std::vector<std::string> out;
  out.swap(impl_->warnings);
  if (!impl_->fallback.problem().empty() && !std::exchange(impl_->problemTold, true))
    out.push_back(impl_->fallback.problem());
  return out;
}

int MixedFaces::faceOf(const MixedLook& look, char32_t c) {
  if (isControl(c) || (!isEmoji(c) && TTF_GlyphIsProvided32(look.main, c))) return 0;
  // A face that cannot be opened is left out and the next one that has the character asked.
  for (int k = impl_->fallback.faceFor(c); k != FontFallback::kNone; k = impl_->fallback.faceFor(c))
    if (impl_->open(k + 1, look.px, look.bold)) return k + 1;
  return 0;  // the text's own font draws its box for it
}

int MixedFaces::width(const MixedLook& look, const TextRun& run, const std::string& piece) {
  TTF_Font* f = impl_->shaped(look, run);
  int w = 0;
  if (!f || TTF_SizeUTF8(f, piece.c_str(), &w, nullptr) != 0) return 0;
  return static_cast<int>(std::lround(w * impl_->scaleOf(look, run.face)));
}

SDL_Surface* MixedFaces::draw(const MixedLook& look, const TextRun& run, const std::string& piece) {
  TTF_Font* f = impl_->shaped(look, run);
  SDL_Surface* s = f ? TTF_RenderUTF8_Blended(f, piece.c_str(), look.colour) : nullptr;
  if (!s) return nullptr;
  const double scale = impl_->scaleOf(look, run.face);
  const int w = std::max(1, static_cast<int>(std::lround(s->w * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(s->h * scale)));
  // Placed on the text's own baseline, in a surface as tall as its font.
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, TTF_FontHeight(look.main), 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* src = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (out && src) {
    SDL_Rect at{0, TTF_FontAscent(look.main) - static_cast<int>(std::lround(TTF_FontAscent(f) * scale)), w, h};
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    if (scale == 1.0) {
      SDL_BlitSurface(src, nullptr, out, &at);
    } else if (SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
      SDL_SoftStretchLinear(src, nullptr, scaled, nullptr);
      SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(scaled, nullptr, out, &at);
      SDL_FreeSurface(scaled);
    }
  }
  SDL_FreeSurface(src);
  return out;
}

}  // namespace fc::render
