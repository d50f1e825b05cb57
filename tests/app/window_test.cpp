// The window path end to end: a real window, a click delivered as window-system events,
// the scene switch it causes. Without a display the test runs itself again under xvfb-run.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define FC_LSAN_IGNORE_BEGIN() __lsan_disable()
#define FC_LSAN_IGNORE_END() __lsan_enable()
#else
#define FC_LSAN_IGNORE_BEGIN()
#define FC_LSAN_IGNORE_END()
#endif

#include "app/window.h"
#include "engine/ui/layout.h"
#include "support/world.h"

namespace fc {
namespace {

// Runs the current test in a fresh process inside a virtual display. False when that is
// not possible here (the caller skips).
bool rerunUnderXvfb(int& exitCode, std::string& output) {
  if (std::getenv("FAKECALL_UNDER_XVFB") || std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string log = (std::filesystem::temp_directory_path() / ("fc_window_" + std::to_string(::getpid()) + ".log")).string();
  const std::string cmd = "FAKECALL_UNDER_XVFB=1 xvfb-run -a '" + self + "' --gtest_filter='" + info->test_suite_name() +
                          "." + info->name() + "' >'" + log + "' 2>&1";
  const int status = std::system(cmd.c_str());
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  output = ss.str();
  std::filesystem::remove(log);
  return true;
}

void click(const Window& window, Vec2 at) {
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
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
}

TEST(Window, AClickOnAButtonOfTheWindowSwitchesTheScene) {
#ifndef FAKECALL_HAS_NAVIGATION
  GTEST_SKIP() << "scene switching buttons are not built";
#else
  if (!std::getenv("DISPLAY")) {
    int code = 0;
    std::string output;
    if (!rerunUnderXvfb(code, output)) GTEST_SKIP() << "no display and no xvfb-run";
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
    return;
  }
  testing::World w;
  w.scene("menu", R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#203040"}],
    "children": [{"name": "Go", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "pos": [0, -200], "size": [600, 200]},
                  "components": [{"type": "Image", "color": "#20c060"}, {"type": "OpenScenes"},
                                 {"type": "Button", "onClick": [{"target": {"ref": "Canvas/Go"}, "component": "OpenScenes", "op": "OpenScene", "arg": "call"}]}]}]}]})");
  w.scene("call", R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#000000"}]}]})");
  ASSERT_TRUE(w.start("menu"));
  installLayout(*w.rt);

  Window window;
  std::string error;
#ifdef FAKECALL_SANITIZED
  // Under the sanitizers, no GL at all (SDL's software renderer on the plain X11 frame
  // buffer): the GL driver keeps allocations for the life of the process.
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  ::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
  // The desktop libraries a window brings in (X11 client, D-Bus) keep some allocations
  // for the life of the process; they are not ours to free.
  FC_LSAN_IGNORE_BEGIN();
  const bool opened = window.open("fakecall window test", 270, 480, &error);
  FC_LSAN_IGNORE_END();
  ASSERT_TRUE(opened) << error;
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
#endif
}

}  // namespace
}  // namespace fc
