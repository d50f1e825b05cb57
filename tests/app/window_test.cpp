// The window path end to end: a real window, a click delivered as window-system events,
// the scene switch it causes. Without a display the test runs itself again under xvfb-run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define FC_LSAN_IGNORE_BEGIN() __lsan_disable()
#define FC_LSAN_IGNORE_END() __lsan_enable()
#else
#define FC_LSAN_IGNORE_BEGIN()
#define FC_LSAN_IGNORE_END()
#endif

#include "app/app.h"
#include "app/window.h"
#include "engine/input/long_press.h"
#include "engine/ui/layout.h"
#include "platform/camera/camera.h"
#include "platform/platform.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc {
namespace {

// Runs the current test in a fresh process inside a virtual display of the given screen
// size. False when that is not possible here (the caller skips).
bool rerunUnderXvfb(int& exitCode, std::string& output, const std::string& screen = "1280x1024") {
  if (std::getenv("FAKECALL_UNDER_XVFB") || std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const testing::TempFolder folder("fc-window-xvfb");
  const std::string log = (folder / "run.log").string();
  // The child runs this one test whatever this process was told to run: not a shard of it
  // (the test is the only one its filter leaves, so the parent's shard would often hold
  // none), not into the parent's report files, not in brief.
  const std::string cmd =
      "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT -u GTEST_BRIEF "
      "-u GTEST_FILTER FAKECALL_UNDER_XVFB=" + screen + " xvfb-run -a -s '-screen 0 " + screen + "x24' '" + self +
      "' --gtest_filter='" + info->test_suite_name() + "." + info->name() + "' >'" + log + "' 2>&1";
  const int status = std::system(cmd.c_str());
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  output = folder.read("run.log");
  return true;
}

// Without a display, runs the test again under Xvfb and checks it ran there, once, and
// passed: the caller returns when this returns false.
#define FC_NEED_DISPLAY(screen)                                                           \
  do {                                                                                  \
    if (!std::getenv("DISPLAY")) {                                                      \
      int code_ = 0;                                                                    \
      std::string output_;                                                              \
      if (!rerunUnderXvfb(code_, output_, screen)) GTEST_SKIP() << "no display and no xvfb-run"; \
      EXPECT_EQ(code_, 0) << output_;                                                   \
      EXPECT_EQ(output_.find("[  SKIPPED ]"), std::string::npos) << output_;            \
      const bool ranOne_ = output_.find("[  PASSED  ] 1 test.") != std::string::npos;   \
      EXPECT_TRUE(ranOne_) << "the test did not run under xvfb-run:\n" << output_;      \
      if (ranOne_) std::printf("ran under xvfb-run: %s\n", ::testing::UnitTest::GetInstance()->current_test_info()->name()); \
      return;                                                                           \
    }                                                                                   \
  } while (0)

// Opens a window as the sanitizer builds need it: no GL (the GL driver keeps allocations
// for the life of the process), and the desktop libraries' own lasting allocations ignored.
bool openWindow(Window& window, std::string* error, bool fitted, int w = 270, int h = 480) {
#ifdef FAKECALL_SANITIZED
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  ::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
  FC_LSAN_IGNORE_BEGIN();
  const bool opened = fitted ? window.openFitted("fakecall window test", w, h, error)
                             : window.open("fakecall window test", w, h, error);
  FC_LSAN_IGNORE_END();
  return opened;
}

// The left button down or up at a window point (`at` as canvasToWindow gives it).
void mouse(const Window& window, Uint32 type, Vec2 at) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = window.id();
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<int>(at.x);
  e.button.y = static_cast<int>(at.y);
  SDL_PushEvent(&e);
}

void click(const Window& window, Vec2 at) {
  mouse(window, SDL_MOUSEBUTTONDOWN, at);
  mouse(window, SDL_MOUSEBUTTONUP, at);
}

TEST(Window, AClickOnAButtonOfTheWindowSwitchesTheScene) {
  FC_NEED_DISPLAY("1280x1024");
  testing::World w;
  platform::install(*w.rt);
  installPointer(*w.rt);
  w.scene("menu", R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#203040"}],
    "children": [{"name": "Go", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "pos": [0, -200], "size": [600, 200]},
                  "components": [{"type": "Image", "color": "#20c060"}, {"type": "OpenScenes"},
                                 {"type": "Button", "onClick": [{"target": {"ref": "Canvas/Go"}, "component": "OpenScenes", "op": "OpenScene", "arg": "call"}]}]}]}]})");
  w.scene("call", R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#000000"}]}]})");
  ASSERT_TRUE(w.start("menu"));
  installLayout(*w.rt);

  Window window;
  std::string error;
  ASSERT_TRUE(openWindow(window, &error, false)) << error;
  auto frame = [&] {
    const bool open = window.pumpEvents(*w.rt);
    w.rt->step(window.frameDelta(0.1f));
    window.present(*w.rt);
    return open;
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
  EXPECT_EQ(w.rt->screenWidth(), 270);

  const Vec2 canvas = w.rt->canvasSize();
  click(window, window.canvasToWindow({canvas.x / 2, 200}, canvas));  // above the button: nothing there
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());
  EXPECT_EQ(w.rt->activeSceneName(), "menu");

  const RectF go = w.find("Canvas/Go")->transform().rect;
  click(window, window.canvasToWindow({go.x + go.w / 2, go.y + go.h / 2}, canvas));
  ASSERT_TRUE(frame());  // the tap requests the switch
  ASSERT_TRUE(frame());  // which happens at the start of the next frame
  EXPECT_EQ(w.rt->activeSceneName(), "call");
  EXPECT_EQ(w.count("ShowInter"), 1u);
  EXPECT_TRUE(w.errors().empty()) << ::testing::PrintToString(w.errors());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(window.pumpEvents(*w.rt));
}

TEST(Window, AButtonHeldForItsLongPressRunsTheLongPressAndNotTheButton) {
  FC_NEED_DISPLAY("1280x1024");
  testing::World w;
  platform::install(*w.rt);
  installPointer(*w.rt);
  w.scene("menu", R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#203040"}],
    "children": [{"name": "Go", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "pos": [0, -200], "size": [600, 200]},
                  "components": [{"type": "Image", "color": "#20c060"}, {"type": "OpenScenes"},
                                 {"type": "Button", "onClick": [{"target": {"ref": "Canvas/Go"}, "component": "OpenScenes", "op": "OpenScene", "arg": "call"}]},
                                 {"type": "LongPress", "seconds": 0.5, "onLongPress": [{"target": {"ref": "Canvas/Panel"}, "op": "SetActive", "arg": true}]}]},
                 {"name": "Panel", "active": false}]}]})");
  w.scene("call", R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}}]})");
  ASSERT_TRUE(w.start("menu"));
  installLayout(*w.rt);
  Window window;
  std::string error;
  ASSERT_TRUE(openWindow(window, &error, false)) << error;
  auto frame = [&] {
    const bool open = window.pumpEvents(*w.rt);
    w.rt->step(window.frameDelta(0.1f));
    window.present(*w.rt);
    return open;
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
  const Vec2 canvas = w.rt->canvasSize();
  const RectF go = w.find("Canvas/Go")->transform().rect;
  const Vec2 at = window.canvasToWindow({go.x + go.w / 2, go.y + go.h / 2}, canvas);
  mouse(window, SDL_MOUSEBUTTONDOWN, at);
  const double downAt = w.rt->clock().time;
  while (w.rt->clock().time - downAt < 0.7) {
    ASSERT_TRUE(frame());
    ::usleep(10000);
  }
  EXPECT_TRUE(w.find("Canvas/Panel")->activeSelf());
  mouse(window, SDL_MOUSEBUTTONUP, at);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(frame());
  EXPECT_EQ(w.rt->activeSceneName(), "menu");  // the release was no tap
  EXPECT_EQ(w.count("ShowInter"), 0u);
  EXPECT_TRUE(w.errors().empty()) << ::testing::PrintToString(w.errors());
}

// A key pressed, or (`repeat`) the repeat the system sends while it is held.
void key(const Window& window, SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window.id();
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  SDL_PushEvent(&e);
}

TEST(WindowSize, IsTheLargestOfTheShapeInNineTenthsOfTheUsableArea) {
  const struct {
    int usableW, usableH, shapeW, shapeH, w, h;
  } cases[] = {
      {1366, 768, 540, 960, 388, 691},    // a small laptop screen: the height decides
      {1920, 1040, 540, 960, 526, 936},   // a full-HD desktop less its panel
      {400, 1000, 540, 960, 360, 640},    // a narrow portrait screen: the width decides
      {1366, 768, 1920, 1080, 1228, 691}, // a landscape shape
  };
  for (const auto& c : cases) {
    const WindowSize s = fittedWindowSize(c.usableW, c.usableH, c.shapeW, c.shapeH);
    EXPECT_EQ(s.w, c.w) << c.usableW << "x" << c.usableH;
    EXPECT_EQ(s.h, c.h) << c.usableW << "x" << c.usableH;
  }
}

TEST(Window, OpensInsideASmallScreenAtTheLargestPhoneSizeAndResizes) {
  FC_NEED_DISPLAY("1366x768");
  Window window;
  std::string error;
  ASSERT_TRUE(openWindow(window, &error, true, 540, 960)) << error;
  SDL_Window* sdl = SDL_GetWindowFromID(window.id());
  ASSERT_NE(sdl, nullptr);
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(sdl, &x, &y);
  SDL_GetWindowSize(sdl, &w, &h);
  const WindowSize want = fittedWindowSize(usable.w, usable.h, 540, 960);
  EXPECT_EQ(w, want.w);
  EXPECT_EQ(h, want.h);
  if (const char* screen = std::getenv("FAKECALL_UNDER_XVFB"); screen && std::string(screen) == "1366x768") {
    EXPECT_EQ(w, 388);
    EXPECT_EQ(h, 691);
  }
  EXPECT_GE(x, usable.x);
  EXPECT_GE(y, usable.y);  // the old fixed 540x960 window sat at y = -96 here
  EXPECT_LE(x + w, usable.x + usable.w);
  EXPECT_LE(y + h, usable.y + usable.h);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_RESIZABLE);
}

// The keys and the double click, as window-system events: F11 and a double click toggle
// full screen, Space and Return answer a ringing call, Esc goes back one step at a time.
// Held keys act once: the repeats the system sends while a key is down do nothing.
TEST(Window, KeysAnswerTheCallGoBackAndToggleFullScreenOnceHoweverLongHeld) {
  FC_NEED_DISPLAY("1280x1024");
  struct Dialog final : Overlay {
    bool shown = false;
    int closedByBack = 0;
    bool visible() const override { return shown; }
    void draw(Painter&, Vec2) override {}
    bool tap(Vec2, Vec2) override { return shown; }
    bool back() override {
      if (!shown) return false;
      shown = false;
      ++closedByBack;
      return true;
    }
  } dialog;
  testing::World w;
  platform::install(*w.rt);
  installPointer(*w.rt);
  w.scene("menu", R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#203040"}],
    "children": [{"name": "Tapped", "active": false}]}]})");
  w.scene("call", R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#000000"}],
    "children": [
      {"name": "Incoming", "rect": {"stretch": true}, "children": [
        {"name": "Accept", "rect": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "size": [300, 300]},
         "components": [{"type": "Image", "color": "#20c060"},
                        {"type": "Button", "onClick": [{"target": {"ref": "Canvas/Answered"}, "op": "SetActive", "arg": true},
                                                       {"target": {"ref": "Canvas/Incoming"}, "op": "SetActive", "arg": false}]}]}]},
      {"name": "Answered", "active": false}]}]})");
  ASSERT_TRUE(w.start("call"));
  installLayout(*w.rt);
  w.rt->addOverlay(&dialog);

  Window window;
  std::string error;
  ASSERT_TRUE(openWindow(window, &error, false)) << error;
  int modalCloses = 0;
  bool modal = false;
  WindowActions actions;
  actions.home = "menu";
  actions.answerButton = "Canvas/Incoming/Accept";
  actions.closeModal = [&] {
    if (!modal) return false;
    modal = false;
    ++modalCloses;
    return true;
  };
  actions.modalOpen = [&] { return modal || dialog.shown; };
  window.setActions(std::move(actions));
  auto frame = [&] {
    const bool open = window.pumpEvents(*w.rt);
    w.rt->step(1.0f / 60.0f);
    window.present(*w.rt);
    return open;
  };
  ASSERT_TRUE(frame());

  // While a modal overlay is up, Return does not reach the call.
  modal = true;
  key(window, SDLK_RETURN);
  ASSERT_TRUE(frame());
  EXPECT_FALSE(w.find("Canvas/Answered")->activeSelf());
  modal = false;
  key(window, SDLK_SPACE, true);  // a repeat of the Space held since the modal
  ASSERT_TRUE(frame());
  EXPECT_FALSE(w.find("Canvas/Answered")->activeSelf());
  key(window, SDLK_SPACE);
  ASSERT_TRUE(frame());
  EXPECT_TRUE(w.find("Canvas/Answered")->activeSelf());
  EXPECT_FALSE(w.find("Canvas/Incoming")->activeSelf());
  key(window, SDLK_RETURN);  // the answer button is gone: nothing happens, nothing is logged
  ASSERT_TRUE(frame());
  EXPECT_TRUE(w.errors().empty()) << ::testing::PrintToString(w.errors());

  // Esc: the modal the app closes first, then the runtime's overlay, then out of the call.
  modal = true;
  dialog.shown = true;
  key(window, SDLK_ESCAPE);
  key(window, SDLK_ESCAPE, true);
  key(window, SDLK_ESCAPE, true);
  ASSERT_TRUE(frame());
  EXPECT_EQ(modalCloses, 1);
  EXPECT_TRUE(dialog.shown);
  key(window, SDLK_ESCAPE);
  key(window, SDLK_ESCAPE, true);
  ASSERT_TRUE(frame());
  key(window, SDLK_ESCAPE, true);
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());
  EXPECT_EQ(dialog.closedByBack, 1);
  EXPECT_EQ(w.rt->activeSceneName(), "call");
  key(window, SDLK_ESCAPE);
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());
  EXPECT_EQ(w.rt->activeSceneName(), "menu");
  // On the menu the first Esc only warns (holding it on does not count); the second quits.
  key(window, SDLK_ESCAPE);
  ASSERT_TRUE(frame());
  key(window, SDLK_ESCAPE, true);
  ASSERT_TRUE(frame());
  key(window, SDLK_ESCAPE);
  EXPECT_FALSE(window.pumpEvents(*w.rt));

  // F11 toggles full screen and back; so does a double click, whose second click taps nothing.
  EXPECT_FALSE(window.fullscreen());
  key(window, SDLK_F11);
  ASSERT_TRUE(frame());
  EXPECT_TRUE(window.fullscreen());
  key(window, SDLK_F11);
  ASSERT_TRUE(frame());
  EXPECT_FALSE(window.fullscreen());
  const Vec2 middle = window.canvasToWindow({w.rt->canvasSize().x / 2, w.rt->canvasSize().y / 2}, w.rt->canvasSize());
  for (Uint8 clicks : {1, 2})
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.windowID = window.id();
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = clicks;
      e.button.x = static_cast<int>(middle.x);
      e.button.y = static_cast<int>(middle.y);
      SDL_PushEvent(&e);
    }
  struct Counter final : Overlay {
    int taps = 0;
    bool visible() const override { return true; }
    void draw(Painter&, Vec2) override {}
    bool tap(Vec2, Vec2) override { return ++taps, true; }
  } counter;
  w.rt->addOverlay(&counter);
  ASSERT_TRUE(frame());
  EXPECT_TRUE(window.fullscreen());
  EXPECT_EQ(counter.taps, 1);
  w.rt->removeOverlay(&counter);
  w.rt->removeOverlay(&dialog);
}

// Without a display a window-mode run says so once, names --headless and exits 1; SDL's
// off-screen driver, which would run on with no window, is refused too.
TEST(Window, WithoutADisplayTheRunStopsWithOneClearError) {
  struct Env {
    std::string name;
    std::optional<std::string> was;
    explicit Env(const char* n) : name(n) {
      if (const char* v = std::getenv(n)) was = v;
    }
    ~Env() {
      if (was)
        ::setenv(name.c_str(), was->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  } display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");

  RunOptions opt;
  opt.keepLog = true;
  opt.quiet = true;
  opt.camera = "none";
  opt.frames = 5;
  App app(opt);
  ASSERT_TRUE(app.init()) << ::testing::PrintToString(app.errors());
  EXPECT_EQ(app.run(), 1);
  std::vector<std::string> errors;
  for (const auto& e : app.runtime().log().entries())
    if (e.level == LogLevel::Error) errors.push_back(e.message);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_THAT(errors[0], ::testing::HasSubstr("cannot open a window: no display"));
  EXPECT_THAT(errors[0], ::testing::HasSubstr("--headless"));
  EXPECT_EQ(errors[0].find("cannot open a window"), errors[0].rfind("cannot open a window")) << errors[0];
  EXPECT_EQ(errors[0].find("--headless"), errors[0].rfind("--headless")) << errors[0];

  for (const char* name : {"offscreen", "dummy"}) {
    ::setenv("SDL_VIDEODRIVER", name, 1);
    Window window;
    std::string error;
    FC_LSAN_IGNORE_BEGIN();
    EXPECT_FALSE(window.openFitted("fakecall", 540, 960, &error)) << name;
    FC_LSAN_IGNORE_END();
    EXPECT_FALSE(window.isOpen());
    EXPECT_THAT(error, ::testing::HasSubstr(std::string("no display: SDL's '") + name + "'"));
  }
}

// The cameras a run gets when --camera is not given: in a window the webcams, the synthetic
// camera where there is none; headless always the synthetic one. `--camera v4l2` without a
// webcam warns once.
TEST(WindowCameras, WithoutAWebcamTheWindowShowsTheSyntheticCameraAndV4l2Warns) {
  for (const auto& entry : std::filesystem::directory_iterator("/dev"))
    if (entry.path().filename().string().starts_with("video")) GTEST_SKIP() << "this machine has video devices";
  const struct {
    bool headless;
    const char* camera;
    bool synthetic;
    LogLevel level;
    const char* line;
  } cases[] = {
      {false, "", true, LogLevel::Info, "camera: no webcam (no video device in /dev); showing the synthetic camera"},
      {true, "", true, LogLevel::Info, nullptr},
      {true, "v4l2", false, LogLevel::Warning,
       "camera: no webcam can be opened (no video device in /dev); the camera preview stays dark"},
  };
  for (const auto& c : cases) {
    RunOptions opt;
    opt.headless = c.headless;
    opt.camera = c.camera;
    opt.keepLog = true;
    opt.quiet = true;
    App app(opt);
    ASSERT_TRUE(app.init()) << ::testing::PrintToString(app.errors());
    ASSERT_NE(platform::of(app.runtime()).cameras, nullptr);
    EXPECT_EQ(platform::of(app.runtime()).cameras->devices().empty(), !c.synthetic) << c.camera;
    std::vector<std::string> cameraLines;
    for (const auto& e : app.runtime().log().entries())
      if (e.message.starts_with("camera")) {
        cameraLines.push_back(e.message);
        EXPECT_EQ(e.level, c.level) << e.message;
      }
    if (c.line)
      EXPECT_EQ(cameraLines, std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(cameraLines.empty()) << ::testing::PrintToString(cameraLines);
  }
}

// Under sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX) the test a shard runs is rerun
// under Xvfb as the only test of its process: it must run there, not fall into a shard of
// its own that holds nothing. Here the test is the second of two, so in the second of two
// shards; alone in the child it would be in the first.
TEST(WindowUnderXvfb, ATestOfAShardRunsInTheVirtualDisplay) {
  if (std::getenv("FAKECALL_UNDER_XVFB") || std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no xvfb-run";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const testing::TempFolder folder("fc-window-shard");
  const std::string log = (folder / "run.log").string();
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u GTEST_FILTER GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1 '" + self +
                          "' --gtest_filter='Window.AClickOnAButtonOfTheWindowSwitchesTheScene:"
                          "Window.KeysAnswerTheCallGoBackAndToggleFullScreenOnceHoweverLongHeld' >'" + log + "' 2>&1";
  const int status = std::system(cmd.c_str());
  const std::string output = folder.read("run.log");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("ran under xvfb-run: KeysAnswerTheCallGoBackAndToggleFullScreenOnceHoweverLongHeld"),
            std::string::npos) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace
}  // namespace fc
