#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/math.h"

struct SDL_Window;
struct SDL_Renderer;

namespace fc {

class Runtime;
class Renderer;

// What the keys of a window-mode run do beyond taps. Empty members do nothing.
struct WindowActions {
  // The scene Esc goes back to from any other scene; on this scene a second Esc within
  // two seconds quits.
  std::string home;
  // The button Space and Return press while it is active in its hierarchy (a ringing
  // call's answer button) and no modal overlay is up.
  std::string answerButton;
  // Closes the top-most modal overlay the runtime's overlays do not close themselves
  // (Overlay::back); true when one was open.
  std::function<bool()> closeModal;
  // True while a modal overlay is up (keys then do not reach the scene).
  std::function<bool()> modalOpen;
};

// The largest size of the shape shapeW x shapeH that fits 90 % of a usable area of
// usableW x usableH (window units), at least 16 x 16.
struct WindowSize {
  int w = 0, h = 0;
};
WindowSize fittedWindowSize(int usableW, int usableH, int shapeW, int shapeH);

// The desktop window of a window-mode run: a resizable phone-shaped window whose canvas
// takes the window's shape as it is resized, turns clicks and touches into taps, keys into the
// actions above, and paces frames at 60 per second (vsync where the driver has it, a
// timer otherwise). F11 or a double click toggles full screen. Main thread only.
class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window at w x h (window units) with an accelerated renderer, or SDL's
  // software one where there is none. False with the reason (no display, for instance):
  // the off-screen and dummy video drivers are refused, since nobody would see them.
  bool open(const std::string& title, int w, int h, std::string* error = nullptr);
  // The same at the largest size of the shape shapeW x shapeH that fits the usable area of
  // the first display (fittedWindowSize), centred in it.
  bool openFitted(const std::string& title, int shapeW, int shapeH, std::string* error = nullptr);
  bool isOpen() const { return window_ != nullptr; }
  // Lifetime: the actions are kept until replaced or the window is destroyed; what they
  // capture must outlive the window.
  void setActions(WindowActions actions) { actions_ = std::move(actions); }

  // Handles the waiting events: a left click or a touch released on the canvas is a tap
  // (Runtime::tapAt, overlays first); the second click of a double click toggles full
  // screen instead; resizing updates the runtime's screen size; Esc goes back (closes a
  // modal overlay, returns to the home scene, or quits there after a second press).
  // Returns false once the window has been closed or Esc asked to quit.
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
  // Whether SDL gave a renderer on the graphics processor (else its software one).
  bool accelerated() const { return accelerated_; }
  bool fullscreen() const;
  void toggleFullscreen();

 private:
  bool init(std::string* error);
  bool create(const std::string& title, int x, int y, int w, int h, std::string* error);
  // Esc: false when it asks to quit.
  bool back(Runtime& runtime);
  void answer(Runtime& runtime);
  void close();
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  WindowActions actions_;
  bool videoInit_ = false;
  bool vsync_ = false;
  bool accelerated_ = false;
  bool fontsSet_ = false;
  bool pressed_ = false;
  std::uint64_t lastPresent_ = 0, lastDelta_ = 0;
  std::uint64_t quitArmedAt_ = 0;  // performance counter of the first Esc on the home scene
};

}  // namespace fc
