// A mixed text's lines: each cut into runs of one face and one direction, the runs laid side
// by side in the order the line reads. Runs of the text's own font are shaped by the font
// library (HarfBuzz inside SDL_ttf on the desktop); the others come from MixedFaces.
#include "engine/render/mixed_text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/mixed_faces.h"
#include "engine/render/text_runs.h"

namespace fc::render {

struct MixedText::Impl {
  MixedFaces faces;

  // A run of the text's own font, measured (`width`) or drawn.
  SDL_Surface* ownRun(const MixedLook& look, const TextRun& r, const std::string& piece, int* width) {
    TTF_Font* f = look.main;
    TTF_SetFontDirection(f, r.level % 2 ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(f, r.script ? r.script : "Zzzz");
    SDL_Surface* s = nullptr;
    if (width && TTF_SizeUTF8(f, piece.c_str(), width, nullptr) != 0) *width = 0;
    if (!width) s = TTF_RenderUTF8_Blended(f, piece.c_str(), look.colour);
    // The font goes on drawing its other texts left to right, as before.
    TTF_SetFontDirection(f, TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(f, "Zzzz");
    return s;
  }
  std::vector<TextRun> runs(const MixedLook& look, std::string_view line) {
    return visualRuns(line, [&](char32_t c) { return faces.faceOf(look, c); });
  }
  SDL_Surface* line(const MixedLook& look, std::string_view text);
};

// One line's runs side by side on the text's own font's baseline.
SDL_Surface* MixedText::Impl::line(const MixedLook& look, std::string_view text) {
  std::vector<SDL_Surface*> parts;
  int w = 0;
  for (const TextRun& r : runs(look, text)) {
    const std::string piece(text.substr(r.begin, r.end - r.begin));
    SDL_Surface* s = r.face == 0 ? ownRun(look, r, piece, nullptr) : faces.draw(look, r, piece);
    if (!s) continue;
    parts.push_back(s);
    w += s->w;
  }
  SDL_Surface* out =
      SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), TTF_FontHeight(look.main), 32, SDL_PIXELFORMAT_ARGB8888);
  int x = 0;
  for (SDL_Surface* s : parts) {
    SDL_Rect at{x, 0, s->w, s->h};
    x += s->w;
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    if (out) SDL_BlitSurface(s, nullptr, out, &at);
    SDL_FreeSurface(s);
  }
  return out;
}

MixedText::MixedText() : impl_(std::make_unique<Impl>()) {}
MixedText::~MixedText() = default;

void MixedText::clear() { impl_->faces.clear(); }

std::vector<std::string> MixedText::takeWarnings() { return impl_->faces.takeWarnings(); }

bool MixedText::needed(TTF_Font* main, std::string_view text) {
  for (const CodePoint& cp : decodeUtf8(text))
    if (isRightToLeft(cp.c) || isEmoji(cp.c) ||
        (!isControl(cp.c) && !joinsPrevious(cp.c) && !TTF_GlyphIsProvided32(main, cp.c)))
      return true;
  return false;
}

int MixedText::width(const MixedLook& look, std::string_view text) {
  int total = 0;
  for (const TextRun& r : impl_->runs(look, text)) {
    const std::string piece(text.substr(r.begin, r.end - r.begin));
    int w = 0;
    if (r.face == 0)
      impl_->ownRun(look, r, piece, &w);
    else
      w = impl_->faces.width(look, r, piece);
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

SDL_Surface* stackLines(std::vector<SDL_Surface*>& lines, int height, int skip, float fx) {
  int w = 0;
  for (SDL_Surface* l : lines)
    if (l) w = std::max(w, l->w);
  const int n = static_cast<int>(lines.size());
  SDL_Surface* out = nullptr;
  if (w > 0 && n > 0)
    out = SDL_CreateRGBSurfaceWithFormat(0, w, skip * (n - 1) + height, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int i = 0; i < n; ++i) {
    SDL_Surface* l = lines[static_cast<std::size_t>(i)];
    if (!l) continue;
    if (out) {
      SDL_Rect at{static_cast<int>(std::lround(static_cast<float>(w - l->w) * fx)), i * skip, l->w, l->h};
      SDL_SetSurfaceBlendMode(l, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(l, nullptr, out, &at);
    }
    SDL_FreeSurface(l);
  }
  lines.clear();
  return out;
}

}  // namespace fc::render
