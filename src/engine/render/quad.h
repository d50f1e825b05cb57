#pragma once
// The one drawing primitive scenes and overlays are made of: a rectangle of an object's
// frame, filled with a colour or a tinted picture, optionally with rounded corners, by the
// fastest path the target allows.
#include <SDL.h>

#include "engine/render/draw_target.h"
#include "engine/render/scaled_copies.h"
#include "engine/render/shape_cache.h"
#include "engine/ui/layout.h"
#include "engine/ui/overlay.h"

namespace fc::render {

class QuadPainter {
 public:
  // Lifetime: `target`, `shapes` and `scaled` must outlive the painter.
  QuadPainter(DrawTarget& target, ShapeCache& shapes, ScaledCopies& scaled)
      : t_(target), shapes_(shapes), scaled_(scaled) {}

  // Fills `local` (the object's own rectangle frame, canvas units) mapped by `pl`, with a
  // colour or a tinted texture, optionally with rounded corners.
  // Opaque colours and pictures are drawn without blending, which the software renderer
  // does several times faster.
  // `stable` pictures (content pictures, glyphs) rarely change, so the software renderer
  // may keep them scaled to the size they are drawn at.
  void quad(const Placement& pl, const RectF& local, Color c, SDL_Texture* tex, bool texOpaque, bool stable,
            float radius);

 private:
  static constexpr int kMaxArcSteps = 8;
  static constexpr int kMaxVertices = 4 * (kMaxArcSteps + 1) + 1;

  bool fillUpright(const Placement& pl, const RectF& local, float radiusPx, SDL_Color col);
  void drawUpright(const Placement& pl, const RectF& local, SDL_Color col, SDL_Texture* tex, bool stable);
  bool drawQuarterTurned(const Placement& pl, const RectF& local, SDL_Color col, SDL_Texture* tex);
  bool copyAtOwnSize(SDL_Texture* tex, const SDL_FRect& dst, SDL_Color col);
  bool copyOneToOne(SDL_Texture* tex, const SDL_FRect& dst, SDL_Color col);
  void drawMesh(const Placement& pl, const RectF& local, SDL_Color col, SDL_Texture* tex, float radius,
                float radiusPx);

  DrawTarget& t_;
  ShapeCache& shapes_;
  ScaledCopies& scaled_;
  SDL_Vertex verts_[kMaxVertices];
  int indices_[3 * (kMaxVertices - 1)];
};

}  // namespace fc::render
