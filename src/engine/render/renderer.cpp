#include "engine/render/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "engine/ui/components.h"
#include "engine/ui/layout.h"

namespace fc {

namespace {

constexpr const char* kDejaVuRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Cached glyphs and pictures not drawn for this many frames are released.
constexpr std::uint64_t kKeepFrames = 120;
constexpr int kMaxArcSteps = 8;
// Pictures scaled ahead for the software renderer: at most this many pixels (64 MB).
constexpr std::size_t kMaxScaledPixels = 16u << 20;
constexpr int kMaxVertices = 4 * (kMaxArcSteps + 1) + 1;

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); }
SDL_Color sdlColor(Color c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Horizontal and vertical fractions of an alignment: 0 start, 0.5 middle, 1 end.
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

}  // namespace

Viewport Viewport::fit(Vec2 canvas, int outputW, int outputH) {
  Viewport v;
  v.canvas = canvas;
  v.outputW = outputW;
  v.outputH = outputH;
  if (canvas.x <= 0.0f || canvas.y <= 0.0f || outputW <= 0 || outputH <= 0) return v;
  v.scale = std::min(static_cast<float>(outputW) / canvas.x, static_cast<float>(outputH) / canvas.y);
  v.x = (static_cast<float>(outputW) - canvas.x * v.scale) * 0.5f;
  v.y = (static_cast<float>(outputH) - canvas.y * v.scale) * 0.5f;
  return v;
}

bool Viewport::insideCanvas(Vec2 o) const {
  const Vec2 c = toCanvas(o);
  return c.x >= 0.0f && c.y >= 0.0f && c.x < canvas.x && c.y < canvas.y;
}

FontFiles findFonts(const std::string& contentDir) {
  FontFiles f;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::path(contentDir) / "fonts";
  if (!contentDir.empty() && fs::is_directory(dir, ec)) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      const std::string ext = lower(e.path().extension().string());
      if (e.is_regular_file(ec) && (ext == ".ttf" || ext == ".otf")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      const bool isBold = lower(p.filename().string()).find("bold") != std::string::npos;
      std::string& slot = isBold ? f.bold : f.regular;
      if (slot.empty()) slot = p.string();
    }
    if (f.regular.empty()) f.regular = f.bold;
    if (f.bold.empty()) f.bold = f.regular;
    if (!f.regular.empty()) return f;
  }
  if (fs::exists(kDejaVuRegular, ec)) f.regular = kDejaVuRegular;
  f.bold = fs::exists(kDejaVuBold, ec) ? kDejaVuBold : f.regular;
  return f;
}

struct Renderer::Impl {
  struct CachedTexture {
    const Texture* key = nullptr;
    std::weak_ptr<const Texture> owner;  // empty for pictures drawn by overlays
    bool owned = false;
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    std::uint64_t version = 0;
    std::uint64_t used = 0;
    bool opaque = false;  // every pixel has full alpha: drawn without blending
  };
  // What shapes a text's pixels besides the text itself.
  struct TextLook {
    int px = 0, wrapPx = 0;
    bool bold = false;
    TextAlign align = TextAlign::Center;
    std::uint8_t r = 0, g = 0, b = 0;  // glyphs carry their colour: tinting while copying is slow in software
    friend bool operator==(const TextLook&, const TextLook&) = default;
  };
  struct CachedText {
    const void* owner = nullptr;  // the Text component; nullptr for overlay texts
    std::string text;
    TextLook look;
    SDL_Texture* tex = nullptr;  // nullptr for an empty text or one the font cannot render
    int w = 0, h = 0;
    std::uint64_t used = 0;
  };
  // A filled, possibly rounded rectangle at one pixel size and colour, anti-aliased,
  // drawn with a one-to-one copy (the software renderer blends those fastest).
  struct CachedShape {
    int w = 0, h = 0, radiusQ = 0;  // radius in quarter pixels
    std::uint32_t argb = 0;
    SDL_Texture* tex = nullptr;
    std::uint64_t used = 0;
  };
  // A picture scaled once to the size it is drawn at, for the software renderer, whose
  // scaled blending is slow while one-to-one blending is fast. Dropped with its source.
  struct ScaledCopy {
    SDL_Texture* src = nullptr;
    int w = 0, h = 0;
    SDL_Texture* tex = nullptr;
    std::uint64_t used = 0;
    int frames = 1;  // frames it was drawn in: a copy drawn once (a pulsing size) goes soon
  };
  struct Font {
    bool bold;
    int px;
    TTF_Font* font;
  };

  SDL_Renderer* r;
  SDL_Surface* direct = nullptr;  // the software target's pixels (ARGB8888), when known
  bool ttf = false;
  FontFiles files;
  bool fontsOk = false;
  std::string fontError = "no fonts were set";
  bool reportedNoFont = false;
  std::vector<Font> fonts;
  std::vector<CachedTexture> textures;
  std::vector<CachedText> texts;
  std::vector<CachedShape> shapes;
  std::vector<ScaledCopy> scaled;
  bool software = false;
  std::uint64_t frame = 0;
  RenderStats stats;
  Viewport vp;
  SDL_Vertex verts[kMaxVertices];
  int indices[3 * (kMaxVertices - 1)];

  Impl(SDL_Renderer* target, SDL_Surface* surface) : r(target), direct(surface) {
    ttf = TTF_Init() == 0;
    SDL_RendererInfo info{};
    software = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  ~Impl() {
    for (auto& t : textures) SDL_DestroyTexture(t.tex);
    for (auto& t : texts)
      if (t.tex) SDL_DestroyTexture(t.tex);
    for (auto& t : shapes) SDL_DestroyTexture(t.tex);
    for (auto& t : scaled) SDL_DestroyTexture(t.tex);
    for (auto& f : fonts) TTF_CloseFont(f.font);
    if (ttf) TTF_Quit();
  }

  void beginFrame(const Viewport& v) {
    ++frame;
    vp = v;
    stats = {};
  }

  void endFrame() {
    std::erase_if(textures, [&](CachedTexture& t) {
      const bool old = t.owned ? t.used + kKeepFrames < frame : t.used < frame;
      if (old) destroySource(t.tex);
      return old;
    });
    std::erase_if(texts, [&](CachedText& t) {
      const bool old = t.used + kKeepFrames < frame;
      if (old && t.tex) destroySource(t.tex);
      return old;
    });
    std::erase_if(scaled, [&](ScaledCopy& t) {
      const bool old = t.used + (t.frames > 1 ? kKeepFrames : 2) < frame;
      if (old) SDL_DestroyTexture(t.tex);
      return old;
    });
    // And at most kMaxScaledPixels of them, the least recently drawn going first.
    std::size_t total = 0;
    for (const auto& c : scaled) total += static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h);
    while (total > kMaxScaledPixels) {
      auto oldest = std::min_element(scaled.begin(), scaled.end(),
                                     [](const ScaledCopy& a, const ScaledCopy& b) { return a.used < b.used; });
      if (oldest == scaled.end() || oldest->used == frame) break;
      total -= static_cast<std::size_t>(oldest->w) * static_cast<std::size_t>(oldest->h);
      SDL_DestroyTexture(oldest->tex);
      scaled.erase(oldest);
    }
    // Shapes are cheap to make again and change size with every pulse: keep only recent ones.
    std::erase_if(shapes, [&](CachedShape& t) {
      const bool old = t.used + 2 < frame;
      if (old) SDL_DestroyTexture(t.tex);
      return old;
    });
  }

  // Blends a colour over the pixels of [x0, x1) x [y0, y1) of the software target, with
  // anti-aliased rounded corners, inside the canvas area. SDL's own blending of a filled
  // rectangle is several times slower.
  void blendInto(int x0, int y0, int x1, int y1, float radiusPx, SDL_Color col) {
    SDL_RenderFlush(r);
    const int cx0 = std::max({x0, 0, static_cast<int>(std::lround(vp.x))});
    const int cy0 = std::max({y0, 0, static_cast<int>(std::lround(vp.y))});
    const int cx1 = std::min({x1, direct->w, static_cast<int>(std::lround(vp.x + vp.canvas.x * vp.scale))});
    const int cy1 = std::min({y1, direct->h, static_cast<int>(std::lround(vp.y + vp.canvas.y * vp.scale))});
    if (cx1 <= cx0 || cy1 <= cy0) return;
    const float rad = std::round(radiusPx * 4.0f) * 0.25f;
    const float hw = static_cast<float>(x1 - x0) * 0.5f, hh = static_cast<float>(y1 - y0) * 0.5f;
    const int corner = static_cast<int>(std::ceil(rad));
    for (int y = cy0; y < cy1; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(direct->pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * direct->pitch);
      const float dy = std::max(0.0f, std::fabs(static_cast<float>(y - y0) + 0.5f - hh) - (hh - rad));
      auto covered = [&](int x) {
        const float dx = std::max(0.0f, std::fabs(static_cast<float>(x - x0) + 0.5f - hw) - (hw - rad));
        const float cover = clamp01(rad - std::sqrt(dx * dx + dy * dy) + 0.5f);
        blendPixel(row[x], col, static_cast<std::uint32_t>(std::lround(static_cast<float>(col.a) * cover)));
      };
      if (dy > 0.0f) {
        for (int x = cx0; x < cx1; ++x) covered(x);
        continue;
      }
      // Corners at both ends, one alpha in between.
      const int mid0 = std::clamp(x0 + corner, cx0, cx1), mid1 = std::clamp(x1 - corner, mid0, cx1);
      for (int x = cx0; x < mid0; ++x) covered(x);
      blendSpan(row + mid0, mid1 - mid0, col);
      for (int x = mid1; x < cx1; ++x) covered(x);
    }
  }

  static std::uint32_t div255(std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

  static void blendPixel(std::uint32_t& px, SDL_Color c, std::uint32_t a) {
    if (a == 0) return;
    const std::uint32_t d = px, na = 255 - a;
    px = (a + div255((d >> 24) * na)) << 24 | div255(c.r * a + ((d >> 16) & 0xff) * na) << 16 |
         div255(c.g * a + ((d >> 8) & 0xff) * na) << 8 | div255(c.b * a + (d & 0xff) * na);
  }

  // The hot loop of translucent fills: one alpha for the whole span, vectorised by the compiler.
  static void blendSpan(std::uint32_t* px, int n, SDL_Color c) {
    const std::uint32_t a = c.a, na = 255 - a;
    const std::uint32_t r = c.r * a, g = c.g * a, b = c.b * a;
    for (int i = 0; i < n; ++i) {
      const std::uint32_t d = px[i];
      px[i] = (a + div255((d >> 24) * na)) << 24 | div255(r + ((d >> 16) & 0xff) * na) << 16 |
              div255(g + ((d >> 8) & 0xff) * na) << 8 | div255(b + (d & 0xff) * na);
    }
  }

  // Forgets the scaled copies of a texture whose pixels change or that goes away.
  void dropScaled(SDL_Texture* src) {
    std::erase_if(scaled, [&](ScaledCopy& c) {
      if (c.src != src) return false;
      SDL_DestroyTexture(c.tex);
      return true;
    });
  }
  void destroySource(SDL_Texture* src) {
    dropScaled(src);
    SDL_DestroyTexture(src);
  }

  SDL_Texture* scaledFor(SDL_Texture* src, int w, int h) {
    for (auto& c : scaled)
      if (c.src == src && c.w == w && c.h == h) {
        if (c.used != frame) ++c.frames;
        c.used = frame;
        return c.tex;
      }
    SDL_Texture* tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!tex) return nullptr;
    SDL_Texture* before = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, tex);
    SDL_SetTextureBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(src, 255, 255, 255);
    SDL_SetTextureAlphaMod(src, 255);
    SDL_RenderCopy(r, src, nullptr, nullptr);
    SDL_SetRenderTarget(r, before);
    clip();  // switching targets resets the clip rectangle
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    scaled.push_back({src, w, h, tex, frame, 1});
    return tex;
  }

  SDL_Texture* shapeFor(int w, int h, float radiusPx, SDL_Color col) {
    const int radiusQ = static_cast<int>(std::lround(radiusPx * 4.0f));
    const std::uint32_t argb = static_cast<std::uint32_t>(col.a) << 24 | static_cast<std::uint32_t>(col.r) << 16 |
                               static_cast<std::uint32_t>(col.g) << 8 | col.b;
    for (auto& e : shapes)
      if (e.w == w && e.h == h && e.radiusQ == radiusQ && e.argb == argb) {
        e.used = frame;
        return e.tex;
      }
    SDL_Texture* tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!tex) return nullptr;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
      SDL_DestroyTexture(tex);
      return nullptr;
    }
    const float rad = static_cast<float>(radiusQ) * 0.25f;
    const float hw = static_cast<float>(w) * 0.5f, hh = static_cast<float>(h) * 0.5f;
    const float alpha = static_cast<float>(col.a);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
      const float dy = std::max(0.0f, std::fabs(static_cast<float>(y) + 0.5f - hh) - (hh - rad));
      for (int x = 0; x < w; ++x) {
        const float dx = std::max(0.0f, std::fabs(static_cast<float>(x) + 0.5f - hw) - (hw - rad));
        if (dx == 0.0f && dy == 0.0f) {
          row[x] = argb;
          continue;
        }
        // Coverage of the pixel by the rounded corner, from its distance to the arc.
        const float cover = clamp01(rad - std::sqrt(dx * dx + dy * dy) + 0.5f);
        const auto a = static_cast<std::uint32_t>(std::lround(alpha * cover));
        row[x] = (argb & 0x00ffffffu) | a << 24;
      }
    }
    SDL_UnlockTexture(tex);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    shapes.push_back({w, h, radiusQ, argb, tex, frame});
    return tex;
  }

  // ---- fonts and texts

  TTF_Font* font(bool bold, int px) {
    for (auto& f : fonts)
      if (f.bold == bold && f.px == px) return f.font;
    const std::string& file = bold ? files.bold : files.regular;
    TTF_Font* f = TTF_OpenFont(file.c_str(), px);
    if (!f) return nullptr;
    fonts.push_back({bold, px, f});
    return f;
  }

  void build(CachedText& e) {
    if (e.tex) destroySource(e.tex);
    e.tex = nullptr;
    e.w = e.h = 0;
    ++stats.textBuilds;
    if (e.text.empty()) return;
    TTF_Font* f = font(e.look.bold, e.look.px);
    if (!f) return;
    float fx = 0.5f, fy = 0.5f;
    fractions(e.look.align, fx, fy);
    int wrapPx = e.look.wrapPx;
    // One word is never broken ("Clos/e"): it is set smaller, to fit nine tenths of the width.
    if (wrapPx > 0 && e.text.find_first_of(" \t\n") == std::string::npos) {
      int tw = 0;
      if (TTF_SizeUTF8(f, e.text.c_str(), &tw, nullptr) == 0 && tw > wrapPx)
        if (TTF_Font* smaller = font(e.look.bold, std::max(1, e.look.px * wrapPx * 9 / (tw * 10)))) f = smaller;
      wrapPx = 0;
    }
    TTF_SetFontWrappedAlign(f, fx == 0.0f ? TTF_WRAPPED_ALIGN_LEFT
                               : fx == 1.0f ? TTF_WRAPPED_ALIGN_RIGHT
                                            : TTF_WRAPPED_ALIGN_CENTER);
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, e.text.c_str(), SDL_Color{e.look.r, e.look.g, e.look.b, 255},
                                                    static_cast<Uint32>(wrapPx));
    if (!s) return;
    e.tex = SDL_CreateTextureFromSurface(r, s);
    if (e.tex) {
      e.w = s->w;
      e.h = s->h;
      SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    }
    SDL_FreeSurface(s);
  }

  // The glyphs of a text, rendered anew only when the text or its look changed (a clock
  // that ticks once a second renders once a second). A Text component keeps one entry;
  // overlay texts are found by their words and look.
  CachedText* textFor(const void* owner, std::string_view text, const TextLook& look) {
    CachedText* hit = nullptr;
    for (auto& e : texts)
      if (e.owner == owner && (owner || (e.look == look && e.text == text))) {
        hit = &e;
        break;
      }
    const bool fresh = !hit;
    if (fresh) {
      texts.emplace_back();
      hit = &texts.back();
      hit->owner = owner;
    }
    if (fresh || hit->text != text || !(hit->look == look)) {
      hit->text.assign(text);
      hit->look = look;
      build(*hit);
    }
    hit->used = frame;
    return hit;
  }

  void drawText(const Placement& pl, const RectF& rect, const void* owner, std::string_view text, float size,
                Color c, TextAlign align, bool bold, bool wrap) {
    if (!fontsOk) return;
    const SDL_Color col = sdlColor(c);
    TextLook look;
    look.px = std::clamp(static_cast<int>(std::lround(size * vp.scale)), 1, 2000);
    look.wrapPx = wrap ? std::max(1, static_cast<int>(std::lround(rect.w * vp.scale))) : 0;
    look.bold = bold;
    look.align = align;
    look.r = col.r, look.g = col.g, look.b = col.b;
    CachedText* e = textFor(owner, text, look);
    if (!e->tex) return;
    float fx = 0.5f, fy = 0.5f;
    fractions(align, fx, fy);
    const float bw = static_cast<float>(e->w) / vp.scale, bh = static_cast<float>(e->h) / vp.scale;
    const RectF block{rect.x + (rect.w - bw) * fx, rect.y + (rect.h - bh) * fy, bw, bh};
    ++stats.texts;
    quad(pl, block, {1.0f, 1.0f, 1.0f, c.a}, e->tex, false, true, 0.0f);
  }

  // ---- pictures

  // The renderer's copy of a picture, uploaded again only when its version changes.
  // Pictures are kept in the renderer's native ARGB order, so copies need no conversion.
  CachedTexture* textureFor(const Texture& t, const std::shared_ptr<const Texture>* owner) {
    const int w = t.width(), h = t.height();
    const auto px = t.pixels();
    if (w <= 0 || h <= 0 || px.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) return nullptr;
    CachedTexture* e = nullptr;
    for (auto& c : textures) {
      if (c.key != &t) continue;
      // A cache entry whose owner died belongs to another picture that lived at this address.
      if (c.owned && (!owner || c.owner.expired() || c.owner.lock().get() != &t)) continue;
      e = &c;
      break;
    }
    if (!e) {
      textures.emplace_back();
      e = &textures.back();
      e->key = &t;
      if (owner) {
        e->owner = *owner;
        e->owned = true;
      }
    }
    e->used = frame;
    if (!e->tex || e->w != w || e->h != h) {
      if (e->tex) destroySource(e->tex);
      e->tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (!e->tex) return nullptr;
      SDL_SetTextureScaleMode(e->tex, SDL_ScaleModeLinear);
      e->w = w, e->h = h;
      e->version = t.version() + 1;  // force the upload below
    }
    if (e->version != t.version()) {
      void* dst = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(e->tex, nullptr, &dst, &pitch) != 0) return nullptr;
      SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4, SDL_PIXELFORMAT_ARGB8888, dst, pitch);
      SDL_UnlockTexture(e->tex);
      dropScaled(e->tex);
      std::uint8_t alpha = 255;
      for (std::size_t i = 3; i < px.size(); i += 4) alpha &= px[i];
      e->opaque = alpha == 255;
      e->version = t.version();
      ++stats.uploads;
    }
    return e;
  }

  // ---- quads

  // Fills `local` (the object's own rectangle frame, canvas units) mapped by `pl`, with a
  // colour or a tinted texture, optionally with rounded corners.
  // Opaque colours and pictures are drawn without blending, which the software renderer
  // does several times faster.
  // `stable` pictures (content pictures, glyphs) rarely change, so the software renderer
  // may keep them scaled to the size they are drawn at.
  void quad(const Placement& pl, const RectF& local, Color c, SDL_Texture* tex, bool texOpaque, bool stable,
            float radius) {
    if (!(local.w > 0.0f) || !(local.h > 0.0f) || c.a <= 0.0f) return;
    ++stats.quads;
    const SDL_Color col = sdlColor(c);
    const SDL_BlendMode mode = col.a == 255 && (!tex || texOpaque) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    if (tex)
      SDL_SetTextureBlendMode(tex, mode);
    else
      SDL_SetRenderDrawBlendMode(r, mode);
    radius = std::max(0.0f, std::min({radius, local.w * 0.5f, local.h * 0.5f}));
    const float radiusPx = radius * vp.scale * std::min(std::fabs(pl.scale.x), std::fabs(pl.scale.y));
    const bool upright = pl.axisAligned();
    if (upright && !tex && (radiusPx >= 0.5f || col.a != 255)) {
      const Vec2 a = vp.toOutput(pl.toCanvas({local.x, local.y}));
      const Vec2 b = vp.toOutput(pl.toCanvas({local.x + local.w, local.y + local.h}));
      const int x0 = static_cast<int>(std::lround(std::min(a.x, b.x))), x1 = static_cast<int>(std::lround(std::max(a.x, b.x)));
      const int y0 = static_cast<int>(std::lround(std::min(a.y, b.y))), y1 = static_cast<int>(std::lround(std::max(a.y, b.y)));
      if (x1 <= x0 || y1 <= y0) return;
      if (direct) {
        blendInto(x0, y0, x1, y1, radiusPx, col);
        return;
      }
      if (SDL_Texture* shape = shapeFor(x1 - x0, y1 - y0, radiusPx, col)) {
        const SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
        SDL_RenderCopy(r, shape, nullptr, &dst);
        return;
      }
    }
    if (radiusPx < 0.5f && upright) {
      const Vec2 a = vp.toOutput(pl.toCanvas({local.x, local.y}));
      const Vec2 b = vp.toOutput(pl.toCanvas({local.x + local.w, local.y + local.h}));
      const SDL_FRect dst{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
      if (!tex) {
        SDL_SetRenderDrawColor(r, col.r, col.g, col.b, col.a);
        SDL_RenderFillRectF(r, &dst);
        return;
      }
      const int flip = (b.x < a.x ? SDL_FLIP_HORIZONTAL : 0) | (b.y < a.y ? SDL_FLIP_VERTICAL : 0);
      if (!software && stable && flip == 0) {
        // A texture drawn at its own size lands on whole pixels, as in the software path:
        // at a fractional position a GPU samples some rows and columns of a text twice
        // and drops others (cut tops, broken letters).
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        if (std::lround(dst.w) == tw && std::lround(dst.h) == th) {
          const SDL_Rect at{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)), tw, th};
          SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
          SDL_SetTextureAlphaMod(tex, col.a);
          SDL_RenderCopy(r, tex, nullptr, &at);
          return;
        }
      }
      if (software && stable && flip == 0) {
        const int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
        const SDL_Rect at{x0, y0, static_cast<int>(std::lround(dst.x + dst.w)) - x0,
                          static_cast<int>(std::lround(dst.y + dst.h)) - y0};
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        SDL_Texture* one = at.w == tw && at.h == th ? tex : nullptr;
        if (!one && at.w > 0 && at.h > 0 && at.w <= 4096 && at.h <= 4096) one = scaledFor(tex, at.w, at.h);
        if (one) {
          SDL_SetTextureColorMod(one, col.r, col.g, col.b);
          SDL_SetTextureAlphaMod(one, col.a);
          SDL_RenderCopy(r, one, nullptr, &at);
          return;
        }
      }
      SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
      SDL_SetTextureAlphaMod(tex, col.a);
      SDL_RenderCopyExF(r, tex, nullptr, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
      return;
    }
    int n = 0;
    auto vertex = [&](float x, float y) {
      const Vec2 o = vp.toOutput(pl.toCanvas({x, y}));
      verts[n++] = SDL_Vertex{{o.x, o.y}, col, {(x - local.x) / local.w, (y - local.y) / local.h}};
    };
    int count = 0;
    if (radiusPx < 0.5f) {
      // Four triangles about the centre rather than two: SDL's software renderer turns
      // pairs of triangles that form an upright rectangle into a plain copy, which loses
      // a quarter-turned picture's orientation.
      vertex(local.x + local.w * 0.5f, local.y + local.h * 0.5f);
      vertex(local.x, local.y);
      vertex(local.x + local.w, local.y);
      vertex(local.x + local.w, local.y + local.h);
      vertex(local.x, local.y + local.h);
      const int fan[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
      std::copy(std::begin(fan), std::end(fan), indices);
      count = 12;
    } else {
      const int steps = std::clamp(static_cast<int>(radiusPx / 3.0f), 2, kMaxArcSteps);
      vertex(local.x + local.w * 0.5f, local.y + local.h * 0.5f);
      const float cx[4] = {local.x + radius, local.x + local.w - radius, local.x + local.w - radius, local.x + radius};
      const float cy[4] = {local.y + radius, local.y + radius, local.y + local.h - radius, local.y + local.h - radius};
      constexpr float kHalfPi = 1.57079632679f;
      for (int k = 0; k < 4; ++k) {
        const float start = kHalfPi * static_cast<float>(k + 2);  // top left begins pointing left
        for (int i = 0; i <= steps; ++i) {
          const float a = start + kHalfPi * static_cast<float>(i) / static_cast<float>(steps);
          vertex(cx[k] + radius * std::cos(a), cy[k] + radius * std::sin(a));
        }
      }
      const int rim = n - 1;
      for (int i = 0; i < rim; ++i) {
        indices[count++] = 0;
        indices[count++] = 1 + i;
        indices[count++] = 1 + (i + 1) % rim;
      }
    }
    if (tex) {
      SDL_SetTextureColorMod(tex, 255, 255, 255);
      SDL_SetTextureAlphaMod(tex, 255);
    }
    SDL_RenderGeometry(r, tex, verts, n, indices, count);
  }

  // ---- scenes

  void drawObject(const SceneObject& o) {
    if (!o.activeSelf()) return;
    const RectTransform& t = o.transform();
    const Placement pl = Placement::of(t);
    for (const auto& comp : o.components()) {
      const Component* k = comp.get();
      if (auto* img = dynamic_cast<const Image*>(k)) {
        CachedTexture* tex = nullptr;
        RectF area = t.rect;
        if (img->sprite) {
          const std::shared_ptr<const Texture> owner = img->sprite;
          tex = textureFor(*img->sprite, &owner);
          if (tex && img->preserveAspect) area = fitted(area, *img->sprite);
        }
        quad(pl, area, img->color, tex ? tex->tex : nullptr, tex && tex->opaque, true, img->cornerRadius);
      } else if (auto* raw = dynamic_cast<const RawImage*>(k)) {
        const Texture* shown = raw->shown();
        if (!shown) {
          quad(pl, t.rect, raw->color, nullptr, false, false, raw->cornerRadius);
          continue;
        }
        const std::shared_ptr<const Texture> owner =
            raw->texture ? std::shared_ptr<const Texture>(raw->texture) : std::shared_ptr<const Texture>(raw->sprite);
        if (CachedTexture* tex = textureFor(*shown, &owner))
          quad(pl, t.rect, raw->color, tex->tex, tex->opaque, !raw->texture, raw->cornerRadius);
      } else if (auto* text = dynamic_cast<const Text*>(k)) {
        drawText(pl, t.rect, text, text->text, text->fontSize, text->color, text->align(), text->bold, text->wrap);
      }
    }
    for (const SceneObject* c : o.children()) drawObject(*c);
  }

  static RectF fitted(const RectF& area, const Texture& t) {
    const float ratio = static_cast<float>(t.width()) / static_cast<float>(t.height());
    float w = area.w, h = area.w / ratio;
    if (h > area.h) {
      h = area.h;
      w = h * ratio;
    }
    return {area.x + (area.w - w) * 0.5f, area.y + (area.h - h) * 0.5f, w, h};
  }

  // Overlay drawing in canvas units.
  class CanvasPainter final : public Painter {
   public:
    explicit CanvasPainter(Impl& impl) : impl_(impl) {}
    void fillRect(const RectF& r, Color c) override { impl_.quad(Placement{}, r, c, nullptr, false, false, 0.0f); }
    void frameRect(const RectF& r, Color c, float t) override {
      t = std::min({t, r.w * 0.5f, r.h * 0.5f});
      if (!(t > 0.0f)) return;
      fillRect({r.x, r.y, r.w, t}, c);
      fillRect({r.x, r.y + r.h - t, r.w, t}, c);
      fillRect({r.x, r.y + t, t, r.h - 2 * t}, c);
      fillRect({r.x + r.w - t, r.y + t, t, r.h - 2 * t}, c);
    }
    void text(const RectF& r, std::string_view text, float size, Color c, TextAlign align) override {
      impl_.drawText(Placement{}, r, nullptr, text, size, c, align, false, true);
    }
    void texture(const RectF& r, const Texture& tex, Color tint) override {
      if (CachedTexture* t = impl_.textureFor(tex, nullptr))
        impl_.quad(Placement{}, r, tint, t->tex, t->opaque, false, 0.0f);
    }

   private:
    Impl& impl_;
  };

  void clip() {
    const SDL_Rect c{static_cast<int>(std::lround(vp.x)), static_cast<int>(std::lround(vp.y)),
                     static_cast<int>(std::lround(vp.canvas.x * vp.scale)),
                     static_cast<int>(std::lround(vp.canvas.y * vp.scale))};
    SDL_RenderSetClipRect(r, &c);
  }
};

namespace {

// Whether the scene's first object paints every output pixel with an opaque colour, so
// clearing the output first would be wasted (a full screen costs the software renderer
// about as much as drawing the background itself).
bool coversOutput(const Scene* scene, const Viewport& vp) {
  if (!scene || scene->roots().empty()) return false;
  if (vp.x > 0.0f || vp.y > 0.0f) return false;  // letterbox bars to clear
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

Renderer::Renderer(SDL_Renderer* target, SDL_Surface* softwareTarget)
    : impl_(std::make_unique<Impl>(target, softwareTarget)) {}
Renderer::~Renderer() = default;

bool Renderer::setFonts(const FontFiles& files, std::string* error) {
  Impl& m = *impl_;
  for (auto& f : m.fonts) TTF_CloseFont(f.font);
  m.fonts.clear();
  for (auto& t : m.texts)
    if (t.tex) SDL_DestroyTexture(t.tex);
  m.texts.clear();
  m.files = files;
  m.fontsOk = false;
  auto fail = [&](const std::string& what) {
    m.fontError = what;
    m.reportedNoFont = false;
    if (error) *error = what;
    return false;
  };
  if (!m.ttf) return fail(std::string("cannot start the font library: ") + TTF_GetError());
  if (files.regular.empty())
    return fail(std::string("no font found: put a .ttf file into the content's fonts/ folder or install ") +
                kDejaVuRegular);
  for (const std::string* file : {&files.regular, &files.bold}) {
    TTF_Font* f = TTF_OpenFont(file->c_str(), 16);
    if (!f) return fail(*file + ": cannot open the font (" + TTF_GetError() + ")");
    TTF_CloseFont(f);
  }
  m.fontsOk = true;
  m.reportedNoFont = false;
  return true;
}

bool Renderer::hasFonts() const { return impl_->fontsOk; }

Viewport Renderer::viewport(Vec2 canvas) const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(impl_->r, &w, &h);
  return Viewport::fit(canvas, w, h);
}

const RenderStats& Renderer::stats() const { return impl_->stats; }

void Renderer::drawFrame(Runtime& runtime) {
  Impl& m = *impl_;
  const Viewport vp = viewport(runtime.canvasSize());
  m.beginFrame(vp);
  if (!m.fontsOk && !m.reportedNoFont) {
    m.reportedNoFont = true;
    runtime.log().error("texts are not drawn: " + m.fontError);
  }
  Scene* active = runtime.activeScene();
  if (active) layoutScene(*active, vp.canvas);
  SDL_RenderSetClipRect(m.r, nullptr);
  if (!coversOutput(active, vp)) {
    SDL_SetRenderDrawBlendMode(m.r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m.r, 0, 0, 0, 255);
    SDL_RenderClear(m.r);
  }
  SDL_SetRenderDrawBlendMode(m.r, SDL_BLENDMODE_BLEND);
  m.clip();
  if (active)
    for (const SceneObject* root : active->roots()) m.drawObject(*root);
  layoutScene(runtime.persistentScene(), vp.canvas);
  for (const SceneObject* root : runtime.persistentScene().roots()) m.drawObject(*root);
  Impl::CanvasPainter painter(m);
  for (Overlay* o : runtime.overlays())
    if (o->visible()) o->draw(painter, vp.canvas);
  SDL_RenderSetClipRect(m.r, nullptr);
  m.endFrame();
}

void Renderer::paint(const Viewport& vp, const std::function<void(Painter&)>& fn) {
  Impl& m = *impl_;
  m.beginFrame(vp);
  SDL_SetRenderDrawBlendMode(m.r, SDL_BLENDMODE_BLEND);
  m.clip();
  Impl::CanvasPainter painter(m);
  fn(painter);
  SDL_RenderSetClipRect(m.r, nullptr);
  m.endFrame();
}

}  // namespace fc
