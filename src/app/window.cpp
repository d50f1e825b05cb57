#include "app/window.h"

#include <SDL.h>

#include <algorithm>

#include "engine/render/renderer.h"
#include "engine/runtime/runtime.h"

namespace fc {

namespace {
constexpr double kFrameSeconds = 1.0 / 60.0;

double secondsBetween(std::uint64_t a, std::uint64_t b) {
  return static_cast<double>(b - a) / static_cast<double>(SDL_GetPerformanceFrequency());
}
}  // namespace

Window::Window() = default;
Window::~Window() { close(); }

void Window::close() {
  renderer_.reset();
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (window_) SDL_DestroyWindow(window_);
  sdl_ = nullptr;
  window_ = nullptr;
  if (videoInit_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last user of SDL also ends what video brought up with it (the desktop bus link).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  videoInit_ = false;
}

bool Window::open(const std::string& title, int w, int h, std::string* error) {
  close();
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    close();
    return false;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot open a window (try --headless)");
  videoInit_ = true;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(1, w),
                             std::max(1, h), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return fail("cannot open a window (try --headless)");
  sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!sdl_) sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl_) return fail("cannot draw into the window");
  SDL_RendererInfo info{};
  vsync_ = SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  renderer_ = std::make_unique<Renderer>(sdl_);
  fontsSet_ = false;
  pressed_ = false;
  lastPresent_ = lastDelta_ = 0;
  return true;
}

std::uint32_t Window::id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

Vec2 Window::windowToCanvas(Vec2 p, Vec2 canvas) const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return Viewport::fit(canvas, w, h).toCanvas(p);
}

Vec2 Window::canvasToWindow(Vec2 c, Vec2 canvas) const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return Viewport::fit(canvas, w, h).toOutput(c);
}

bool Window::pumpEvents(Runtime& runtime) {
  if (!window_) return false;
  int pw = 0, ph = 0;
  SDL_GetRendererOutputSize(sdl_, &pw, &ph);
  if (pw > 0 && ph > 0 && (pw != runtime.screenWidth() || ph != runtime.screenHeight())) runtime.setScreenSize(pw, ph);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const Viewport vp = Viewport::fit(runtime.canvasSize(), ww, wh);
  SDL_Event e;
  bool open = true;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: open = false; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == id()) open = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) pressed_ = true;
        break;
      case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT || !pressed_) break;
        pressed_ = false;
        const Vec2 p{static_cast<float>(e.button.x) + 0.5f, static_cast<float>(e.button.y) + 0.5f};
        if (vp.insideCanvas(p)) runtime.tapAt(vp.toCanvas(p));
        break;
      }
      default: break;
    }
  }
  return open;
}

void Window::present(Runtime& runtime) {
  if (!renderer_) return;
  if (!fontsSet_) {
    fontsSet_ = true;
    renderer_->setFonts(findFonts(runtime.settings().contentDir), nullptr);  // drawFrame logs a failure
  }
  renderer_->drawFrame(runtime);
  SDL_RenderPresent(sdl_);
  const std::uint64_t now = SDL_GetPerformanceCounter();
  if (!vsync_ && lastPresent_ != 0) {
    const double left = kFrameSeconds - secondsBetween(lastPresent_, now);
    if (left > 0.0) SDL_Delay(static_cast<Uint32>(left * 1000.0));
  }
  lastPresent_ = SDL_GetPerformanceCounter();
}

float Window::frameDelta(float maxDelta) {
  const std::uint64_t now = SDL_GetPerformanceCounter();
  const double d = lastDelta_ == 0 ? kFrameSeconds : secondsBetween(lastDelta_, now);
  lastDelta_ = now;
  return std::min(static_cast<float>(d), maxDelta);
}

}  // namespace fc
