// The canvas that follows the screen: the reference grown in one dimension to the screen's
// aspect, and a runtime that lays out and hit-tests on it.
#include <gtest/gtest.h>

#include "engine/render/renderer.h"
#include "engine/ui/layout.h"
#include "support/world.h"

namespace fc {
namespace {

TEST(CanvasForScreen, GrowsTheReferenceToTheScreensAspect) {
  const struct {
    int w, h;
    float cw, ch;
  } cases[] = {
      {1080, 1920, 1080.0f, 1920.0f},   // the reference itself
      {540, 960, 1080.0f, 1920.0f},     // the same aspect, fewer pixels
      {1080, 2400, 1080.0f, 2400.0f},   // 9:20
      {390, 844, 1080.0f, 2337.2307f},  // 9:19.5
      {412, 915, 1080.0f, 2398.5437f},
      {1080, 1921, 1080.0f, 1921.0f},   // one pixel taller
      {1081, 1920, 1081.0f, 1920.0f},    // one pixel wider
      {1920, 1080, 3413.3333f, 1920.0f},  // sideways
      {1536, 2048, 1440.0f, 1920.0f},     // 3:4
      {0, 1920, 1080.0f, 1920.0f},        // no pixels: the reference
      {1080, -5, 1080.0f, 1920.0f},
  };
  for (const auto& c : cases) {
    const Vec2 got = canvasForScreen({1080.0f, 1920.0f}, c.w, c.h);
    EXPECT_NEAR(got.x, c.cw, 0.001f) << c.w << "x" << c.h;
    EXPECT_NEAR(got.y, c.ch, 0.001f) << c.w << "x" << c.h;
  }
  // A screen of the reference's aspect gets it exactly, not merely nearly.
  EXPECT_EQ(canvasForScreen({1080.0f, 1920.0f}, 720, 1280).y, 1920.0f);
  EXPECT_EQ(canvasForScreen({1080.0f, 1920.0f}, 1080, 1920).x, 1080.0f);
}

RuntimeSettings following(bool follows) {
  RuntimeSettings s;
  s.canvasSize = {1080.0f, 1920.0f};
  s.screenWidth = 1080;
  s.screenHeight = 2400;
  s.canvasFollowsScreen = follows;
  return s;
}

const char* kScene = R"({"objects": [{"name": "Root", "rect": {"stretch": true}, "children": [
    {"name": "Bottom", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pos": [0, -100], "size": [200, 100]},
     "components": [{"type": "Button"}]}]}]})";

TEST(CanvasFollowsScreen, OffKeepsTheReferenceWhateverTheScreen) {
  testing::World w({}, following(false));
  EXPECT_EQ(w.rt->canvasSize().y, 1920.0f);
  w.rt->setScreenSize(1920, 1080);
  EXPECT_EQ(w.rt->canvasSize().x, 1080.0f);
  EXPECT_EQ(w.rt->canvasSize().y, 1920.0f);
}

TEST(CanvasFollowsScreen, OnTheCanvasFollowsEveryNewScreenSizeAndTapsLandOnIt) {
  testing::World w({}, following(true));
  installLayout(*w.rt);
  EXPECT_EQ(w.rt->canvasSize().x, 1080.0f);
  EXPECT_EQ(w.rt->canvasSize().y, 2400.0f);
  w.scene("s", kScene);
  ASSERT_TRUE(w.start("s"));
  w.rt->layout();
  const RectF& r = w.find("Root/Bottom")->transform().rect;
  EXPECT_EQ(r.y, 2250.0f);  // 100 above the bottom of the tall canvas, centred on its pivot
  // A tap 10 below its middle lies on the button only on the tall canvas.
  EXPECT_TRUE(w.rt->tapAt({540.0f, 2340.0f}));
  w.rt->setScreenSize(1920, 1080);
  EXPECT_NEAR(w.rt->canvasSize().x, 3413.3333f, 0.001f);
  EXPECT_EQ(w.rt->canvasSize().y, 1920.0f);
  EXPECT_FALSE(w.rt->tapAt({540.0f, 1900.0f}));  // the button has moved to the middle
  EXPECT_TRUE(w.rt->tapAt({1706.0f, 1800.0f}));
}

// A canvas that follows the screen fills the output: nothing is letterboxed, to a few
// millionths of a pixel.
TEST(CanvasFollowsScreen, TheViewportOfAFollowingCanvasHasNoBars) {
  const struct {
    int w, h;
  } screens[] = {{390, 844}, {412, 915}, {1170, 2532}, {1236, 2745}, {1920, 1080}, {1080, 2400}};
  for (const auto& s : screens) {
    const Viewport vp = Viewport::fit(canvasForScreen({1080.0f, 1920.0f}, s.w, s.h), s.w, s.h);
    EXPECT_LT(vp.x, 0.01f) << s.w << "x" << s.h;
    EXPECT_LT(vp.y, 0.01f) << s.w << "x" << s.h;
    EXPECT_NEAR(vp.canvas.x * vp.scale, static_cast<float>(s.w), 0.01f) << s.w << "x" << s.h;
    EXPECT_NEAR(vp.canvas.y * vp.scale, static_cast<float>(s.h), 0.01f) << s.w << "x" << s.h;
  }
}

}  // namespace
}  // namespace fc

namespace fc {
namespace {

// The camera's preview: a picture turned by its own rotation inside a portrait frame of
// 288 x 512, fitted (or covering) as seen.
struct TurnedFit {
  const char* mode;
  float turn, ratio;
  RectF unturned;  // the laid-out rectangle before its turn
};

TEST(TurnedFit, AQuarterTurnedPictureFitsItsFrameAsSeen) {
  const TurnedFit cases[] = {
      // A sideways 16:9 picture turned upright fills the portrait frame exactly.
      {"fitInParent", 90.0f, 16.0f / 9.0f, {100 - 256, 200 - 144, 512, 288}},
      {"fitInParent", -90.0f, 16.0f / 9.0f, {100 - 256, 200 - 144, 512, 288}},
      {"envelopeParent", 270.0f, 16.0f / 9.0f, {100 - 256, 200 - 144, 512, 288}},
      // A picture that arrives upright and wide: inside the frame, across its width.
      {"fitInParent", 0.0f, 16.0f / 9.0f, {100 - 144, 200 - 81, 288, 162}},
      {"fitInParent", 180.0f, 16.0f / 9.0f, {100 - 144, 200 - 81, 288, 162}},
      // A 4:3 picture turned upright: 288 wide as seen, 384 tall.
      {"fitInParent", 90.0f, 4.0f / 3.0f, {100 - 192, 200 - 144, 384, 288}},
      {"envelopeParent", 90.0f, 4.0f / 3.0f, {100 - 256, 200 - 192, 512, 384}},
      // Not a quarter turn: the frame's own sides.
      {"fitInParent", 45.0f, 1.0f, {100 - 144, 200 - 144, 288, 288}},
  };
  for (const TurnedFit& c : cases) {
    const std::string scene = R"({"objects": [{"name": "Frame", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pos": [100, 200], "size": [288, 512]},
        "children": [{"name": "Picture", "rect": {"stretch": true, "rotation": [0, 0, )" + std::to_string(c.turn) + R"(]},
          "components": [{"type": "AspectRatioFitter", "aspectMode": ")" + c.mode + R"(", "aspectRatio": )" +
                              std::to_string(c.ratio) + "}]}]}]}";
    testing::World w;
    w.scene("s", scene);
    ASSERT_TRUE(w.start("s")) << ::testing::PrintToString(w.errors());
    layoutScene(*w.rt->activeScene(), w.rt->canvasSize());
    const RectF& r = w.find("Frame/Picture")->transform().rect;
    const std::string what = std::string(c.mode) + " turned " + std::to_string(c.turn);
    EXPECT_NEAR(r.x, c.unturned.x, 0.01f) << what;
    EXPECT_NEAR(r.y, c.unturned.y, 0.01f) << what;
    EXPECT_NEAR(r.w, c.unturned.w, 0.01f) << what;
    EXPECT_NEAR(r.h, c.unturned.h, 0.01f) << what;
  }
}

}  // namespace
}  // namespace fc
