// The desktop's mixed texts: each line cut into runs of one face and one direction, each
// run shaped by the font library (HarfBuzz inside SDL_ttf) and laid side by side in the
// order the line reads. A colour emoji face has one bitmap size; its runs are scaled to
// the text's size.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/render/font_fallback.h"
#include "engine/render/mixed_text.h"
#include "engine/render/text_runs.h"

namespace fc::render {

struct MixedText::Impl {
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
  int faceOf(const MixedLook& look, char32_t c);
  TTF_Font* fontOf(const MixedLook& look, int face) { return face == 0 ? look.main : open(face, look.px, look.bold); }
  // How much a run of `face` is scaled: a bitmap face to the text's size, others not.
  double scaleOf(const MixedLook& look, int face) const {
    const int bitmap = face == 0 ? 0 : fallback.face(face - 1).bitmapPx;
    return bitmap > 0 ? static_cast<double>(look.px) / bitmap : 1.0;
  }
  SDL_Surface* run(const MixedLook& look, const TextRun& r, std::string_view line, int* width);
  SDL_Surface* line(const MixedLook& look, std::string_view text);
};

// Face 0 is the text's own font; face k is the fallback's face k - 1.
TTF_Font* MixedText::Impl::open(int face, int px, bool bold) {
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

int MixedText::Impl::faceOf(const MixedLook& look, char32_t c) {
  if (isControl(c) || (!isEmoji(c) && TTF_GlyphIsProvided32(look.main, c))) return 0;
  // A face that cannot be opened is left out and the next one that has the character asked.
  for (int k = fallback.faceFor(c); k != FontFallback::kNone; k = fallback.faceFor(c))
    if (open(k + 1, look.px, look.bold)) return k + 1;
  return 0;  // the text's own font draws its box for it
}

SDL_Surface* MixedText::Impl::run(const MixedLook& look, const TextRun& r, std::string_view line, int* width) {
  TTF_Font* f = fontOf(look, r.face);
  if (!f) return nullptr;
  const std::string piece(line.substr(r.begin, r.end - r.begin));
  TTF_SetFontDirection(f, r.level % 2 ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(f, r.script ? r.script : "Zzzz");
  SDL_Surface* s = nullptr;
  if (width) {
    int w = 0;
    if (TTF_SizeUTF8(f, piece.c_str(), &w, nullptr) == 0) *width = static_cast<int>(std::lround(w * scaleOf(look, r.face)));
  } else {
    s = TTF_RenderUTF8_Blended(f, piece.c_str(), look.colour);
  }
  // The text's own font goes on drawing its other texts left to right, as before.
  TTF_SetFontDirection(f, TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(f, "Zzzz");
  const double scale = scaleOf(look, r.face);
  if (!s || scale == 1.0) return s;
  SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, static_cast<int>(std::lround(s->w * scale))),
                                                       std::max(1, static_cast<int>(std::lround(s->h * scale))), 32,
                                                       SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* src = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  if (scaled && src) SDL_SoftStretchLinear(src, nullptr, scaled, nullptr);
  SDL_FreeSurface(src);
  SDL_FreeSurface(s);
  return scaled;
}

// One line's runs side by side, their baselines on the text's own font's baseline.
SDL_Surface* MixedText::Impl::line(const MixedLook& look, std::string_view text) {
  const auto runs = visualRuns(text, [&](char32_t c) { return faceOf(look, c); });
  std::vector<SDL_Surface*> parts;
  std::vector<int> tops;
  int w = 0;
  const int ascent = TTF_FontAscent(look.main);
  for (const TextRun& r : runs) {
    SDL_Surface* s = run(look, r, text, nullptr);
    if (!s) continue;
    TTF_Font* f = fontOf(look, r.face);
    parts.push_back(s);
    tops.push_back(ascent - static_cast<int>(std::lround(TTF_FontAscent(f) * scaleOf(look, r.face))));
    w += s->w;
  }
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), TTF_FontHeight(look.main), 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
  int x = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SDL_Rect at{x, tops[i], parts[i]->w, parts[i]->h};
    x += parts[i]->w;
    SDL_SetSurfaceBlendMode(parts[i], SDL_BLENDMODE_NONE);
    if (out) SDL_BlitSurface(parts[i], nullptr, out, &at);
    SDL_FreeSurface(parts[i]);
  }
  return out;
}

MixedText::MixedText() : impl_(std::make_unique<Impl>()) {}
MixedText::~MixedText() = default;

void MixedText::clear() { impl_->clear(); }

std::vector<std::string> MixedText::takeWarnings() {
  std::vector<std::string> out;
  out.swap(impl_->warnings);
  if (!impl_->fallback.problem().empty() && !std::exchange(impl_->problemTold, true))
    out.push_back(impl_->fallback.problem());
  return out;
}

int MixedText::width(const MixedLook& look, std::string_view text) {
  int total = 0;
  for (const TextRun& r : visualRuns(text, [&](char32_t c) { return impl_->faceOf(look, c); })) {
    int w = 0;
    impl_->run(look, r, text, &w);
    total += w;
  }
  return total;
}

SDL_Surface* MixedText::render(const MixedLook& look, std::string_view text, int wrapPx) {
  if (text.empty()) return nullptr;
  std::vector<SDL_Surface*> lines;
  for (const LineRange& l : wrapLines(text, wrapPx, [&](std::string_view s) { return width(look, s); }))
    lines.push_back(impl_->line(look, text.substr(l.begin, l.end - l.begin)));
  return stackLines(lines, TTF_FontHeight(look.main), TTF_FontLineSkip(look.main), look.fx);
}

}  // namespace fc::render
