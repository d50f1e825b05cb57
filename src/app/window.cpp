#include "app/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "engine/render/renderer.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/components.h"
#include "engine/input/long_press.h"

namespace fc {

namespace {
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kQuitSeconds = 2.0;  // a second Esc on the home scene within this quits

double secondsBetween(std::uint64_t a, std::uint64_t b) {
  return static_cast<double>(b - a) / static_cast<double>(SDL_GetPerformanceFrequency());
}

bool hasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

WindowSize fittedWindowSize(int usableW, int usableH, int shapeW, int shapeH) {
  if (shapeW <= 0 || shapeH <= 0) shapeW = 9, shapeH = 16;
  const long long maxW = std::max(16, usableW) * 9LL / 10, maxH = std::max(16, usableH) * 9LL / 10;
  long long h = maxH, w = h * shapeW / shapeH;
  if (w > maxW) {
    w = maxW;
    h = w * shapeH / shapeW;
  }
  return {static_cast<int>(std::max(16LL, w)), static_cast<int>(std::max(16LL, h))};
}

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

bool Window::init(std::string* error) {
  close();
  // Without a display address SDL would only try drivers that fail noisily or show
  // nothing; a driver asked for by name (kmsdrm on a console) is still tried.
  if (!hasEnv("DISPLAY") && !hasEnv("WAYLAND_DISPLAY") && !hasEnv("SDL_VIDEODRIVER")) {
    if (error) *error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  videoInit_ = true;
  // SDL falls back to drivers that show nothing; a window nobody sees is no window.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  if (name == "offscreen" || name == "dummy" || name == "evdev") {
    if (error)
      *error = "no display: SDL's '" + std::string(name) + "' video driver" +
               (hasEnv("SDL_VIDEODRIVER") ? " (asked for by SDL_VIDEODRIVER)" : "") + " shows no window";
    close();
    return false;
  }
  return true;
}

bool Window::create(const std::string& title, int x, int y, int w, int h, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + SDL_GetError();
    close();
    return false;
  };
  window_ = SDL_CreateWindow(title.c_str(), x, y, std::max(1, w), std::max(1, h),
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return fail("");
  sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!sdl_) sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl_) return fail("cannot draw into the window: ");
  SDL_RendererInfo info{};
  const bool known = SDL_GetRendererInfo(sdl_, &info) == 0;
  vsync_ = known && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  accelerated_ = known && (info.flags & SDL_RENDERER_ACCELERATED) != 0;
  renderer_ = std::make_unique<Renderer>(sdl_);
  fontsSet_ = false;
  pressed_ = false;
  lastPresent_ = lastDelta_ = 0;
  quitArmedAt_ = 0;
  return true;
}

bool Window::open(const std::string& title, int w, int h, std::string* error) {
  return init(error) && create(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, error);
}

bool Window::openFitted(const std::string& title, int shapeW, int shapeH, std::string* error) {
  if (!init(error)) return false;
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    // No display geometry: the shape's own size, placed by the window system.
    return create(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, shapeW, shapeH, error);
  }
  const WindowSize s = fittedWindowSize(usable.w, usable.h, shapeW, shapeH);
  return create(title, usable.x + (usable.w - s.w) / 2, usable.y + (usable.h - s.h) / 2, s.w, s.h, error);
}

std::uint32_t Window::id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

bool Window::fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::toggleFullscreen() {
  if (window_) SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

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

bool Window::back(Runtime& runtime) {
  if (actions_.closeModal && actions_.closeModal()) return true;
  const auto& overlays = runtime.overlays();
  for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
    if ((*it)->visible() && (*it)->back()) return true;
  if (!actions_.home.empty() && runtime.activeSceneName() != actions_.home) {
    runtime.loadScene(actions_.home);
    quitArmedAt_ = 0;
    return true;
  }
  const std::uint64_t now = SDL_GetPerformanceCounter();
  if (quitArmedAt_ != 0 && secondsBetween(quitArmedAt_, now) <= kQuitSeconds) return false;
  quitArmedAt_ = now;
  return true;
}

void Window::answer(Runtime& runtime) {
  if (actions_.answerButton.empty() || (actions_.modalOpen && actions_.modalOpen())) return;
  // Only while the call rings: a missing, hidden or disabled button is no error here.
  SceneObject* object = runtime.findPath(actions_.answerButton);
  if (!object || !object->activeInHierarchy()) return;
  const auto button = object->getComponent<Button>();
  if (button && button->interactable) runtime.tapObject(actions_.answerButton);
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
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        switch (e.key.keysym.sym) {
          case SDLK_F11: toggleFullscreen(); break;
          case SDLK_ESCAPE:
          case SDLK_AC_BACK:
            if (!back(runtime)) open = false;
            break;
          case SDLK_SPACE:
          case SDLK_RETURN:
          case SDLK_KP_ENTER: answer(runtime); break;
          default: break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN: {
        if (e.button.button != SDL_BUTTON_LEFT) break;
        pressed_ = true;
        const Vec2 p{static_cast<float>(e.button.x) + 0.5f, static_cast<float>(e.button.y) + 0.5f};
        if (vp.insideCanvas(p)) pointerDown(runtime, vp.toCanvas(p));
        break;
      }
      case SDL_MOUSEMOTION:
        if (pressed_) pointerMove(runtime, vp.toCanvas({static_cast<float>(e.motion.x) + 0.5f, static_cast<float>(e.motion.y) + 0.5f}));
        break;
      case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT || !pressed_) break;
        pressed_ = false;
        // A long press took this press: its release taps nothing.
        if (pointerUp(runtime)) break;
        // The first click of a double click has tapped already.
        if (e.button.clicks >= 2) {
          if (e.button.clicks == 2) toggleFullscreen();
          break;
        }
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
  if (quitArmedAt_ != 0 && secondsBetween(quitArmedAt_, SDL_GetPerformanceCounter()) <= kQuitSeconds) {
    const Vec2 canvas = runtime.canvasSize();
    renderer_->paint(renderer_->viewport(canvas), [&](Painter& p) {
      const RectF bar{canvas.x * 0.1f, canvas.y * 0.86f, canvas.x * 0.8f, canvas.y * 0.06f};
      p.fillRect(bar, Color{0.0f, 0.0f, 0.0f, 0.75f});
      p.text(bar, "Press Esc again to quit", bar.h * 0.4f, Color{1.0f, 1.0f, 1.0f, 1.0f}, TextAlign::Center);
    });
  }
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
