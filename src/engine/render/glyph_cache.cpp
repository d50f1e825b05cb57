/*
 * Renders texts to SDL textures and keeps them between frames. textFor finds or adds an entry,
 * calls build when its words or look changed, and stamps it with the current frame; endFrame drops
 * entries left unstamped for too long. Fonts are opened on demand per weight and size. Textures
 * may have scaled copies in ScaledCopies, so while the cache is in use they are released through
 * it.
 */
#include "engine/render/glyph_cache.h"

#include <algorithm>

#include "engine/render/font_files.h"
#include "engine/render/text_runs.h"

namespace fc::render {

void fractions(TextAlign a, float& fx, float& fy) {
  switch (a) {
    case TextAlign::TopLeft: fx = 0.0f, fy = 0.0f; break;
    case TextAlign::Top: fx = 0.5f, fy = 0.0f; break;
    case TextAlign::TopRight: fx = 1.0f, fy = 0.0f; break;
    case TextAlign::Left: fx = 0.0f, fy = 0.5f; break;
    case TextAlign::Center: fx = 0.5f, fy = 0.5f; break;
    case TextAlign::Right: fx = 1.0f, fy = 0.5f; break;
    case TextAlign::BottomLeft: fx = 0.0f, fy = 1.0f; break;
    case TextAlign::Bottom: fx = 0.5f, fy = 1.0f; break;
    case TextAlign::BottomRight: fx = 1.0f, fy = 1.0f; break;
  }
}

GlyphCache::GlyphCache(DrawTarget& target, ScaledCopies& scaled) : t_(target), scaled_(scaled) {
  // Remembered so that the destructor calls TTF_Quit only after a successful TTF_Init.
  ttf_ = TTF_Init() == 0;
}

GlyphCache::~GlyphCache() {
  mixed_.clear();
  for (auto& t : texts_)
    if (t.tex) SDL_DestroyTexture(t.tex);
  for (auto& f : fonts_) TTF_CloseFont(f.font);
  if (ttf_) TTF_Quit();
}

void GlyphCache::closeAll() {
  mixed_.clear();
  for (auto& f : fonts_) TTF_CloseFont(f.font);
  fonts_.clear();
  // With their scaled copies: a later texture at the same address must not find them.
  for (auto& t : texts_)
    if (t.tex) scaled_.destroySource(t.tex);
  texts_.clear();
}

bool GlyphCache::setFonts(const FontFiles& files, std::string* error) {
  // Everything is closed before the new files are tested, so a failure leaves the cache without
  // fonts, not with the previous ones.
  closeAll();
  files_ = files;
  fontsOk_ = false;
  auto fail = [&](const std::string& what) {
    fontError_ = what;
    if (error) *error = what;
    return false;
  };
  if (!ttf_) return fail(std::string("cannot start the font library: ") + TTF_GetError());
  if (files.regular.empty())
    return fail(std::string("no font found: put a .ttf file into the content's fonts/ folder or install ") +
                kDejaVuRegular);
  for (const std::string* file : {&files.regular, &files.bold}) {
    // Opened only to prove that the file loads; font() opens it again at the sizes texts need.
    TTF_Font* f = TTF_OpenFont(file->c_str(), 16);
    if (!f) return fail(*file + ": cannot open the font (" + TTF_GetError() + ")");
    TTF_CloseFont(f);
  }
  fontsOk_ = true;
  return true;
}

TTF_Font* GlyphCache::font(bool bold, int px) {
  for (auto& f : fonts_)
    if (f.bold == bold && f.px == px) return f.font;
  const std::string& file = bold ? files_.bold : files_.regular;
  TTF_Font* f = TTF_OpenFont(file.c_str(), px);
  // A failure is not stored, so the next request for this size tries again.
  if (!f) return nullptr;
  fonts_.push_back({bold, px, f});
  return f;
}

void GlyphCache::build(CachedText& e) {
  if (e.tex) scaled_.destroySource(e.tex);
  // Cleared before the early returns below, so a text that cannot be rendered ends as an empty
  // entry and not with a destroyed texture.
  e.tex = nullptr;
  e.w = e.h = 0;
  ++t_.stats.textBuilds;
  if (e.text.empty()) return;
  TTF_Font* f = font(e.look.bold, e.look.px);
  if (!f) return;
  const bool mixed = MixedText::needed(f, e.text);
  render::MixedLook look{f, e.look.px, e.look.bold, SDL_Color{e.look.r, e.look.g, e.look.b, 255}, 0.5f};
  float fy = 0.5f;
  // Only the horizontal fraction shapes the pixels, by aligning wrapped lines; the vertical one is
  // not used here.
  fractions(e.look.align, look.fx, fy);
  int wrapPx = e.look.wrapPx;
  // One word is never broken ("Clos/e"): it is set smaller, to fit nine tenths of the width.
  if (wrapPx > 0 && (mixed ? !hasBreak(e.text) : e.text.find_first_of(" \t\n") == std::string::npos)) {
    int tw = 0;
    if (mixed) tw = mixed_.width(look, e.text);
    else if (TTF_SizeUTF8(f, e.text.c_str(), &tw, nullptr) != 0) tw = 0;
    // Width grows roughly with size, so the size is scaled by the ratio of widths. At 40 px a word
    // 200 wide in a width of 100 gets 40 * 100 * 9 / 2000 = 18 px, about 90 wide. A word that fits
    // gives 0 and keeps its size, as does one whose smaller font cannot be opened.
    const int px = tw > wrapPx ? std::max(1, e.look.px * wrapPx * 9 / (tw * 10)) : 0;
    if (TTF_Font* smaller = px ? font(e.look.bold, px) : nullptr) look.main = f = smaller, look.px = px;
    wrapPx = 0;
  }
  SDL_Surface* s = mixed ? mixed_.render(look, e.text, wrapPx) : plain(f, e, look.fx, wrapPx);
  if (!s) return;
  e.tex = SDL_CreateTextureFromSurface(t_.r, s);
  if (e.tex) {
    e.w = s->w;
    e.h = s->h;
    SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
  }
  SDL_FreeSurface(s);
}

SDL_Surface* GlyphCache::plain(TTF_Font* f, const CachedText& e, float fx, int wrapPx) {
  // Exact comparison works because fractions() assigns exactly 0, 0.5 or 1.
  TTF_SetFontWrappedAlign(f, fx == 0.0f ? TTF_WRAPPED_ALIGN_LEFT
                             : fx == 1.0f ? TTF_WRAPPED_ALIGN_RIGHT
                                          : TTF_WRAPPED_ALIGN_CENTER);
  return TTF_RenderUTF8_Blended_Wrapped(f, e.text.c_str(), SDL_Color{e.look.r, e.look.g, e.look.b, 255},
                                        static_cast<Uint32>(wrapPx));
}

std::vector<std::string> GlyphCache::takeWarnings() { return mixed_.takeWarnings(); }

const CachedText& GlyphCache::textFor(const void* owner, std::string_view text, const TextLook& look) {
  CachedText* hit = nullptr;
  for (auto& e : texts_)
    if (e.owner == owner && (owner || (e.look == look && e.text == text))) {
      hit = &e;
      break;
    }
  const bool fresh = !hit;
  if (fresh) {
    // Growing the vector may move the entries, which ends references returned earlier.
    hit = &texts_.emplace_back();
    hit->owner = owner;
  }
  // A failed build is also kept: it is tried again only when the words or look change.
  if (fresh || hit->text != text || !(hit->look == look)) {
    hit->text.assign(text);
    hit->look = look;
    build(*hit);
  }
  hit->used = t_.frame;
  return *hit;
}

void GlyphCache::endFrame() {
  std::erase_if(texts_, [&](CachedText& t) {
    // Written as a sum because the counts are unsigned and a subtraction could wrap. A text last
    // used in frame 10 survives frame 130 and goes in frame 131.
    const bool old = t.used + kKeepFrames < t_.frame;
    if (old && t.tex) scaled_.destroySource(t.tex);
    return old;
  });
}

}  // namespace fc::render
