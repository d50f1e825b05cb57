#include "engine/render/quad.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/render/software_blend.h"

namespace fc::render {

namespace {

// How far off the output a quad's corner may lie and the quad still be drawn: 2^24 pixels,
// beyond anything a screen shows and well within int. Only scales nested on scales reach
// further (or overflow to infinity); such a quad is left out, so no coordinate is turned
// into an int out of its range.
constexpr float kFarPixels = 16777216.0f;

bool withinReach(const Viewport& vp, const Placement& pl, const RectF& r) {
  const Vec2 corners[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}};
  for (const Vec2 c : corners) {
    const Vec2 o = vp.toOutput(pl.toCanvas(c));
    if (!(std::fabs(o.x) <= kFarPixels) || !(std::fabs(o.y) <= kFarPixels)) return false;  // NaN too
  }
  return true;
}

// A coordinate within reach, in whole pixels.
int pixel(float v) { return static_cast<int>(std::lround(v)); }

void tint(SDL_Texture* tex, SDL_Color col) {
  SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
  SDL_SetTextureAlphaMod(tex, col.a);
}

// The canvas area of the viewport in whole pixels of `surface`.
PixelBox canvasPixels(const Viewport& vp, const SDL_Surface& surface) {
  return {std::max(0, static_cast<int>(std::lround(vp.x))), std::max(0, static_cast<int>(std::lround(vp.y))),
          std::min(surface.w, static_cast<int>(std::lround(vp.x + vp.canvas.x * vp.scale))),
          std::min(surface.h, static_cast<int>(std::lround(vp.y + vp.canvas.y * vp.scale)))};
}

// Vertices of a quad in output pixels, with picture coordinates across `local`.
struct Mesh {
  const Viewport& vp;
  const Placement& pl;
  const RectF& local;
  SDL_Color col;
  SDL_Vertex* verts;
  int* indices;
  int n = 0, count = 0;

  void vertex(float x, float y) {
    const Vec2 o = vp.toOutput(pl.toCanvas({x, y}));
    verts[n++] = SDL_Vertex{{o.x, o.y}, col, {(x - local.x) / local.w, (y - local.y) / local.h}};
  }

  // Four triangles about the centre rather than two: SDL's software renderer turns pairs
  // of triangles that form an upright rectangle into a plain copy, which loses a
  // quarter-turned picture's orientation.
  void rectangle() {
    vertex(local.x + local.w * 0.5f, local.y + local.h * 0.5f);
    vertex(local.x, local.y);
    vertex(local.x + local.w, local.y);
    vertex(local.x + local.w, local.y + local.h);
    vertex(local.x, local.y + local.h);
    const int fan[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    std::copy(std::begin(fan), std::end(fan), indices);
    count = 12;
  }

  // A fan from the centre to the rim, each corner an arc of `steps` segments.
  void rounded(float radius, int steps) {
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
};

}  // namespace

void QuadPainter::quad(const Placement& pl, const RectF& local, Color c, SDL_Texture* tex, bool texOpaque,
                       bool stable, float radius) {
  if (!(local.w > 0.0f) || !(local.h > 0.0f) || c.a <= 0.0f || !withinReach(t_.vp, pl, local)) return;
  ++t_.stats.quads;
  const SDL_Color col = sdlColor(c);
  const SDL_BlendMode mode = col.a == 255 && (!tex || texOpaque) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
  if (tex)
    SDL_SetTextureBlendMode(tex, mode);
  else
    SDL_SetRenderDrawBlendMode(t_.r, mode);
  radius = std::max(0.0f, std::min({radius, local.w * 0.5f, local.h * 0.5f}));
  const float radiusPx = radius * t_.vp.scale * std::min(std::fabs(pl.scale.x), std::fabs(pl.scale.y));
  const bool upright = pl.axisAligned();
  if (upright && !tex && (radiusPx >= 0.5f || col.a != 255) && fillUpright(pl, local, radiusPx, col)) return;
  if (radiusPx < 0.5f && upright) {
    drawUpright(pl, local, col, tex, stable);
    return;
  }
  if (radiusPx < 0.5f && tex && drawQuarterTurned(pl, local, col, tex)) return;
  drawMesh(pl, local, col, tex, radius, radiusPx);
}

// A picture turned by a quarter, a half or three quarters (a camera's picture, say), with
// square corners: copied turned. The software renderer's triangles would read a texel
// beside the picture at some sizes (memory outside it, so pixels that differ run to run).
// False for any other turn.
bool QuadPainter::drawQuarterTurned(const Placement& pl, const RectF& local, SDL_Color col, SDL_Texture* tex) {
  constexpr float kEps = 1e-4f;
  int quarter;
  if (std::fabs(pl.cosR) < kEps && std::fabs(pl.sinR - 1.0f) < kEps)
    quarter = 1;  // a quarter counter-clockwise as seen
  else if (std::fabs(pl.cosR + 1.0f) < kEps && std::fabs(pl.sinR) < kEps)
    quarter = 2;
  else if (std::fabs(pl.cosR) < kEps && std::fabs(pl.sinR + 1.0f) < kEps)
    quarter = 3;
  else
    return false;
  const Vec2 centre = t_.vp.toOutput(pl.toCanvas({local.x + local.w * 0.5f, local.y + local.h * 0.5f}));
  const float w = std::fabs(local.w * pl.scale.x) * t_.vp.scale, h = std::fabs(local.h * pl.scale.y) * t_.vp.scale;
  const SDL_FRect dst{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
  // SDL turns clockwise as seen, after flipping.
  const double angle = 360.0 - 90.0 * quarter;
  const int flip = (pl.scale.x < 0.0f ? SDL_FLIP_HORIZONTAL : 0) | (pl.scale.y < 0.0f ? SDL_FLIP_VERTICAL : 0);
  tint(tex, col);
  SDL_RenderCopyExF(t_.r, tex, nullptr, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
  return true;
}

// A translucent or rounded colour on whole pixels: blended into the software target's
// pixels, or copied from a cached shape. False when neither could be done.
bool QuadPainter::fillUpright(const Placement& pl, const RectF& local, float radiusPx, SDL_Color col) {
  const Viewport& vp = t_.vp;
  const Vec2 a = vp.toOutput(pl.toCanvas({local.x, local.y}));
  const Vec2 b = vp.toOutput(pl.toCanvas({local.x + local.w, local.y + local.h}));
  const int x0 = pixel(std::min(a.x, b.x)), x1 = pixel(std::max(a.x, b.x));
  const int y0 = pixel(std::min(a.y, b.y)), y1 = pixel(std::max(a.y, b.y));
  if (x1 <= x0 || y1 <= y0) return true;
  if (t_.direct) {
    SDL_RenderFlush(t_.r);
    blendFill(*t_.direct, {x0, y0, x1, y1}, canvasPixels(vp, *t_.direct), radiusPx, col);
    return true;
  }
  if (SDL_Texture* shape = shapes_.shapeFor(x1 - x0, y1 - y0, radiusPx, col)) {
    const SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderCopy(t_.r, shape, nullptr, &dst);
    return true;
  }
  return false;
}

// An upright rectangle with square corners: a plain fill, or a picture copied, flipped
// when the object's scale is negative.
void QuadPainter::drawUpright(const Placement& pl, const RectF& local, SDL_Color col, SDL_Texture* tex, bool stable) {
  const Vec2 a = t_.vp.toOutput(pl.toCanvas({local.x, local.y}));
  const Vec2 b = t_.vp.toOutput(pl.toCanvas({local.x + local.w, local.y + local.h}));
  const SDL_FRect dst{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
  if (!tex) {
    SDL_SetRenderDrawColor(t_.r, col.r, col.g, col.b, col.a);
    SDL_RenderFillRectF(t_.r, &dst);
    return;
  }
  const int flip = (b.x < a.x ? SDL_FLIP_HORIZONTAL : 0) | (b.y < a.y ? SDL_FLIP_VERTICAL : 0);
  if (stable && flip == 0 && (t_.software ? copyOneToOne(tex, dst, col) : copyAtOwnSize(tex, dst, col))) return;
  tint(tex, col);
  SDL_RenderCopyExF(t_.r, tex, nullptr, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
}

// A texture drawn at its own size lands on whole pixels, as in the software path: at a
// fractional position a GPU samples some rows and columns of a text twice and drops others
// (cut tops, broken letters). False when `dst` is not the texture's size.
bool QuadPainter::copyAtOwnSize(SDL_Texture* tex, const SDL_FRect& dst, SDL_Color col) {
  int tw = 0, th = 0;
  SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
  if (pixel(dst.w) != tw || pixel(dst.h) != th) return false;
  const SDL_Rect at{pixel(dst.x), pixel(dst.y), tw, th};
  tint(tex, col);
  SDL_RenderCopy(t_.r, tex, nullptr, &at);
  return true;
}

// The software renderer's copy on whole pixels, from a copy scaled ahead to that size when
// the texture has another. False when no such copy can be made.
bool QuadPainter::copyOneToOne(SDL_Texture* tex, const SDL_FRect& dst, SDL_Color col) {
  const int x0 = pixel(dst.x), y0 = pixel(dst.y);
  const SDL_Rect at{x0, y0, pixel(dst.x + dst.w) - x0, pixel(dst.y + dst.h) - y0};
  int tw = 0, th = 0;
  SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
  SDL_Texture* one = at.w == tw && at.h == th ? tex : nullptr;
  if (!one && at.w > 0 && at.h > 0 && at.w <= 4096 && at.h <= 4096) one = scaled_.scaledFor(tex, at.w, at.h);
  if (!one) return false;
  tint(one, col);
  SDL_RenderCopy(t_.r, one, nullptr, &at);
  return true;
}

// Turned, or rounded and not handled on whole pixels: triangles.
void QuadPainter::drawMesh(const Placement& pl, const RectF& local, SDL_Color col, SDL_Texture* tex, float radius,
                           float radiusPx) {
  Mesh m{t_.vp, pl, local, col, verts_, indices_};
  if (radiusPx < 0.5f)
    m.rectangle();
  else
    m.rounded(radius, static_cast<int>(std::clamp(radiusPx / 3.0f, 2.0f, static_cast<float>(kMaxArcSteps))));
  if (tex) {
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
  }
  SDL_RenderGeometry(t_.r, tex, verts_, m.n, indices_, m.count);
}

}  // namespace fc::render
