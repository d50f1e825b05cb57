// The page's faces for mixed texts: every run the text's own font lacks, and every
// right-to-left run (the page's font library has no shaping), is drawn by the browser into a
// canvas of its own, with the phone's fonts; the site carries no other font.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <SDL_ttf.h>

#include "engine/render/mixed_faces.h"

// clang-format off
EM_JS(int, fc_text_width, (const char* text, int px, int bold, int rtl), {
  const c = Module.fcTextCanvas || (Module.fcTextCanvas = document.createElement("canvas"));
  const g = c.getContext("2d", {willReadFrequently: true});
  g.font = (bold ? "bold " : "") + px + "px sans-serif";
  g.direction = rtl ? "rtl" : "ltr";
  return Math.ceil(g.measureText(UTF8ToString(text)).width);
});
EM_JS(int, fc_text_draw, (const char* text, int px, int bold, int rtl, int rgb, int w, int h, int baseline,
                          uint8_t* out), {
  const c = Module.fcTextCanvas || (Module.fcTextCanvas = document.createElement("canvas"));
  c.width = w;
  c.height = h;
  const g = c.getContext("2d", {willReadFrequently: true});
  g.clearRect(0, 0, w, h);
  g.font = (bold ? "bold " : "") + px + "px sans-serif";
  g.direction = rtl ? "rtl" : "ltr";
  g.textAlign = "left";
  g.textBaseline = "alphabetic";
  g.fillStyle = "#" + (rgb | 0x1000000).toString(16).slice(1);
  g.fillText(UTF8ToString(text), 0, baseline);
  HEAPU8.set(g.getImageData(0, 0, w, h).data, out);
  return 1;
});
// clang-format on

namespace fc::render {

struct MixedFaces::Impl {};

MixedFaces::MixedFaces() = default;
MixedFaces::~MixedFaces() = default;

void MixedFaces::clear() {}

std::vector<std::string> MixedFaces::takeWarnings() { return {}; }

int MixedFaces::faceOf(const MixedLook& look, char32_t c) {
  if (isControl(c)) return 0;
  return isRightToLeft(c) || isEmoji(c) || !TTF_GlyphIsProvided32(look.main, c) ? 1 : 0;
}

int MixedFaces::width(const MixedLook& look, const TextRun& run, const std::string& piece) {
  return fc_text_width(piece.c_str(), look.px, look.bold ? 1 : 0, run.level % 2);
}

SDL_Surface* MixedFaces::draw(const MixedLook& look, const TextRun& run, const std::string& piece) {
  const int w = std::max(1, width(look, run, piece)), h = TTF_FontHeight(look.main);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  const int rgb = (look.colour.r << 16) | (look.colour.g << 8) | look.colour.b;
  fc_text_draw(piece.c_str(), look.px, look.bold ? 1 : 0, run.level % 2, rgb, w, h, TTF_FontAscent(look.main),
               rgba.data());
  for (int y = 0; y < h; ++y)
    std::copy_n(rgba.data() + static_cast<std::size_t>(y) * w * 4, static_cast<std::size_t>(w) * 4,
                static_cast<std::uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch);
  return s;
}

}  // namespace fc::render
