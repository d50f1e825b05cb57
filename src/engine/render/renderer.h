#pragma once
// Draws scenes and service overlays with one SDL renderer, whether it belongs to a window
// or to an off-screen surface (engine/render/offscreen.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/overlay.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace fc {

class Runtime;

// Where the canvas lands on an output of some pixel size: scaled uniformly to fit and
// centred; the bars left over (letterbox) stay black.
struct Viewport {
  Vec2 canvas{};
  float scale = 1.0f;  // output pixels per canvas unit
  float x = 0.0f, y = 0.0f;  // output position of the canvas's top left
  int outputW = 0, outputH = 0;

  static Viewport fit(Vec2 canvas, int outputW, int outputH);
  Vec2 toOutput(Vec2 c) const { return {x + c.x * scale, y + c.y * scale}; }
  Vec2 toCanvas(Vec2 o) const { return {(o.x - x) / scale, (o.y - y) / scale}; }
  bool insideCanvas(Vec2 o) const;
};

// The font files for regular and bold text: the content's own (a .ttf or .otf in
// CONTENT/fonts/, the one with "bold" in its name for bold) if there are any, else the
// system's DejaVu Sans. Either path may be empty when nothing is found. A content font is
// read through the content boundary: one that leads outside the content folder, or is too
// big, is left out, and `refused` says so (the file and why).
struct FontFiles {
  std::string regular, bold;
  std::vector<std::string> refused;
};
FontFiles findFonts(const std::string& contentDir);

// Counts of the last drawn frame, for tests and the benchmark.
struct RenderStats {
  int quads = 0;        // rectangles and pictures drawn
  int texts = 0;        // texts drawn
  int textBuilds = 0;   // texts whose glyphs had to be rendered anew
  int uploads = 0;      // pictures copied to the renderer
};

class Renderer {
 public:
  // `target` is borrowed and must outlive the renderer. When it is a software renderer of
  // an ARGB8888 surface, pass the surface too: translucent and rounded fills are then
  // blended straight into its pixels, much faster than SDL does it. Main thread only.
  explicit Renderer(SDL_Renderer* target, SDL_Surface* softwareTarget = nullptr);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Opens the fonts. False with a message naming the files when one cannot be opened
  // (texts are then not drawn; everything else is).
  bool setFonts(const FontFiles& files, std::string* error);
  bool hasFonts() const;

  // Lays out the active and the persistent scene and draws a whole frame into the target
  // (without presenting it): black bars, the active scene, the persistent scene, then the
  // visible overlays in the order they were added. Scenes draw in hierarchy order,
  // children over parents, only objects active in their hierarchy. The first frame
  // without fonts logs one error line.
  void drawFrame(Runtime& runtime);
  // Lets `fn` draw with a Painter in the canvas units of `vp` (overlays, contact sheets).
  void paint(const Viewport& vp, const std::function<void(Painter&)>& fn);

  // The viewport of the canvas on the target's current output size.
  Viewport viewport(Vec2 canvas) const;
  const RenderStats& stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fc
