#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"

struct SDL_Window;
struct SDL_Renderer;

namespace fc {

class Runtime;
class Renderer;

// The desktop window of a window-mode run: a resizable phone-shaped window that shows the
// canvas letterboxed at its ratio, turns clicks and touches into taps and paces frames at
// 60 per second (vsync where the driver has it, a timer otherwise). Main thread only.
class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window at w x h (window units) with an accelerated renderer, or SDL's
  // software one where there is none. False with a message (no display, for instance).
  bool open(const std::string& title, int w, int h, std::string* error = nullptr);
  bool isOpen() const { return window_ != nullptr; }

  // Handles the waiting events: a left click or a touch released on the canvas is a tap
  // (Runtime::tapAt, overlays first); resizing updates the runtime's screen size.
  // Returns false once the window has been closed.
  bool pumpEvents(Runtime& runtime);
  // Draws the runtime's frame and shows it, then waits out the rest of the frame time
  // when the renderer does not wait for vsync itself.
  void present(Runtime& runtime);
  // Seconds since the previous call (1/60 on the first), at most maxDelta.
  float frameDelta(float maxDelta);

  // Window units <-> canvas units, for the canvas of `canvas` size on the current window.
  Vec2 windowToCanvas(Vec2 p, Vec2 canvas) const;
  Vec2 canvasToWindow(Vec2 c, Vec2 canvas) const;
  std::uint32_t id() const;
  bool vsync() const { return vsync_; }

 private:
  void close();
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  bool videoInit_ = false;
  bool vsync_ = false;
  bool fontsSet_ = false;
  bool pressed_ = false;
  std::uint64_t lastPresent_ = 0, lastDelta_ = 0;
};

}  // namespace fc
