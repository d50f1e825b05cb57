#pragma once
// Drawing without a display: an RGBA surface with SDL's software renderer. Captures,
// tests, the demo's contact sheet and the benchmark draw here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;

namespace fc {

class Runtime;
class Renderer;

class OffscreenTarget {
 public:
  OffscreenTarget() = default;
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  // (Re)creates the surface at w x h pixels. False with a message on failure.
  bool create(int w, int h, std::string* error);
  // Lifetime: renderer() and surface() are valid until the next create() or the target's end.
  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Surface* surface() const { return surface_; }  // ARGB8888
  int width() const { return w_; }
  int height() const { return h_; }
  // What has been drawn: RGBA8, rows from the top, width * height * 4 bytes.
  void readPixels(std::vector<std::uint8_t>& rgba) const;

 private:
  void destroy();
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  int w_ = 0, h_ = 0;
};

// Draws frames of a runtime off screen. Keeps its surface, glyphs and pictures between
// frames of the same size; a new size starts a new surface. The fonts come from the
// runtime's content (engine/render/renderer.h, findFonts). Main thread only.
class FrameCapturer {
 public:
  FrameCapturer();
  ~FrameCapturer();
  FrameCapturer(const FrameCapturer&) = delete;
  FrameCapturer& operator=(const FrameCapturer&) = delete;

  // The runtime's current frame at w x h pixels. The same runtime state gives the same pixels.
  bool render(Runtime& runtime, int w, int h, std::vector<std::uint8_t>& rgba, std::string* error);
  bool renderToPng(Runtime& runtime, int w, int h, const std::string& path, std::string* error);
  // The renderer of the last render (nullptr before the first), for its stats.
  // Lifetime: valid until a render at another size or the capturer's end.
  const Renderer* renderer() const { return renderer_.get(); }

 private:
  bool prepare(Runtime& runtime, int w, int h, std::string* error);
  OffscreenTarget target_;
  std::unique_ptr<Renderer> renderer_;
  std::vector<std::uint8_t> pixels_;
};

// One-off forms of FrameCapturer (a fresh surface and fonts each call).
bool renderToPixels(Runtime& runtime, int w, int h, std::vector<std::uint8_t>& rgba, std::string* error);
bool renderToPng(Runtime& runtime, int w, int h, const std::string& path, std::string* error);

// Tiles PNG files, each scaled to a common cell with its label underneath, `columns` to a
// row, into one PNG. Labels may be fewer than pictures. False with a message naming the
// first file that cannot be read or written.
bool writeContactSheet(const std::vector<std::string>& pngs, const std::vector<std::string>& labels, int columns,
                       const std::string& out, std::string* error);

}  // namespace fc
