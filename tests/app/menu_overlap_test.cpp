// The menu on the phone's shapes: no control or notice lies over another, whichever of them
// shows (the call list's Clear, the countdown's Cancel and Screen off, the notice).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "engine/ui/components.h"
#include "engine/ui/layout.h"

namespace fc {
namespace {

bool overlap(const RectF& a, const RectF& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(MenuOverlap, NoControlOrNoticeOfTheMenuLiesOverAnother) {
  // Every control and text of the menu a person reads or taps (the picture behind the title
  // and its ring are decoration); those that show only at times are counted as shown.
  const std::vector<std::string> shown = {
      "Title",  "Subtitle", "NextCaller", "StartCall", "LaterHeader", "In10s",  "In30s",
      "In1min", "In5min",   "Share",      "Rate",      "Calls",       "Footer", "Notice",
      "Countdown", "Cancel", "ScreenOffButton", "ClearCalls"};
  const struct {
    int w, h;
  } screens[] = {{390, 844}, {412, 915}, {844, 390}};
  for (const auto& s : screens) {
    const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h);
    RunOptions opt;
    opt.contentDir = FAKECALL_SOURCE_CONTENT;
    opt.headless = true;
    opt.quiet = true;
    opt.scene = "menu";
    opt.frames = 2;
    opt.width = s.w;
    opt.height = s.h;
    App app(opt);
    ASSERT_TRUE(app.init()) << what;
    ASSERT_EQ(app.run(), 0) << what;
    Runtime& rt = app.runtime();
    for (const std::string& name : shown) {
      SceneObject* o = rt.findPath("Canvas/" + name);
      ASSERT_NE(o, nullptr) << name;
      o->setActive(true);
    }
    rt.layout();
    const RectF canvas = rt.findPath("Canvas")->transform().rect;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const RectF a = rt.findPath("Canvas/" + shown[i])->transform().rect;
      EXPECT_TRUE(a.x >= canvas.x && a.y >= canvas.y && a.x + a.w <= canvas.x + canvas.w && a.y + a.h <= canvas.y + canvas.h)
          << what << ": " << shown[i] << " reaches off the screen";
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(overlap(a, rt.findPath("Canvas/" + shown[j])->transform().rect))
            << what << ": " << shown[i] << " and " << shown[j] << " overlap";
    }
  }
}

}  // namespace
}  // namespace fc
