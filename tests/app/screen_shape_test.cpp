// The bundled scenes on screens of every shape: the canvas takes the screen's aspect, the
// caller's picture covers it, the top bar keeps to the top, the buttons to the bottom, and a
// headless capture of a tall screen has no black bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>


#include "app/app.h"
#include "engine/runtime/assets.h"
#include "engine/ui/components.h"
#include "engine/ui/layout.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

void expectRect(const RectF& got, const RectF& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 0.01f) << what;
  EXPECT_NEAR(got.y, want.y, 0.01f) << what;
  EXPECT_NEAR(got.w, want.w, 0.01f) << what;
  EXPECT_NEAR(got.h, want.h, 0.01f) << what;
}

RunOptions headless(int w, int h, const std::string& scene) {
  RunOptions opt;
  opt.contentDir = FAKECALL_SOURCE_CONTENT;
  opt.headless = true;
  opt.quiet = true;
  opt.scene = scene;
  opt.frames = 2;
  opt.width = w;
  opt.height = h;
  return opt;
}

struct Screen {
  int w, h;
  float canvasW, canvasH;
  RectF controls;  // the call's row of buttons (Camera, Mute, Restart, End)
  RectF accept;    // the incoming call's answer button
  RectF selfView;  // the frame of the camera preview, in the top right corner
  RectF menuFooter;
};

// Worked by hand from the scenes' anchors: the controls sit 130 above the bottom (centre),
// Accept 320 above it and 250 right of the middle, the self view 36 in from the right, 60
// down; the menu's footer 110 above the bottom.
const Screen kScreens[] = {
    {1080, 1920, 1080.0f, 1920.0f, {0, 1720, 1080, 140}, {685, 1495, 210, 210}, {744, 60, 300, 524}, {90, 1790, 900, 40}},
    {1080, 2400, 1080.0f, 2400.0f, {0, 2200, 1080, 140}, {685, 1975, 210, 210}, {744, 60, 300, 524}, {90, 2270, 900, 40}},
    {390, 844, 1080.0f, 2337.2307f, {0, 2137.2307f, 1080, 140}, {685, 1912.2307f, 210, 210}, {744, 60, 300, 524},
     {90, 2207.2307f, 900, 40}},
    {412, 915, 1080.0f, 2398.5437f, {0, 2198.5437f, 1080, 140}, {685, 1973.5437f, 210, 210}, {744, 60, 300, 524},
     {90, 2268.5437f, 900, 40}},
    // Sideways: the canvas keeps the reference height and widens; the middle stays centred.
    {1920, 1080, 3413.3333f, 1920.0f, {1166.6667f, 1720, 1080, 140}, {1851.6667f, 1495, 210, 210},
     {3077.3333f, 60, 300, 524}, {1256.6667f, 1790, 900, 40}},
};

TEST(ScreenShape, TheCallSceneLaysOutForEveryScreenShape) {
  for (const Screen& s : kScreens) {
    const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h);
    App app(headless(s.w, s.h, "call"));
    ASSERT_TRUE(app.init()) << what;
    ASSERT_EQ(app.run(), 0) << what;
    Runtime& rt = app.runtime();
    EXPECT_NEAR(rt.canvasSize().x, s.canvasW, 0.01f) << what;
    EXPECT_NEAR(rt.canvasSize().y, s.canvasH, 0.01f) << what;
    rt.layout();
    auto rect = [&](const char* path) { return rt.findPath(path)->transform().rect; };
    const RectF whole{0, 0, s.canvasW, s.canvasH};
    expectRect(rect("Canvas"), whole, what + " background");
    expectRect(rect("Canvas/Incoming/Backdrop"), whole, what + " incoming backdrop");
    expectRect(rect("Canvas/Answered/CallerVideo"), whole, what + " caller's picture");
    expectRect(rect("Canvas/Answered/TopShade"), {0, 0, s.canvasW, 420}, what + " top bar");
    expectRect(rect("Canvas/Answered/BottomShade"), {0, s.canvasH - 860, s.canvasW, 860}, what + " bottom shade");
    expectRect(rect("Canvas/Answered/Controls"), s.controls, what + " controls");
    expectRect(rect("Canvas/Incoming/Accept"), s.accept, what + " accept");
    expectRect(rect("Canvas/Answered/SelfView"), s.selfView, what + " self view");
  }
}

TEST(ScreenShape, TheMenuKeepsItsFooterAtTheBottomAndItsDeveloperPanelOverTheWholeScreen) {
  for (const Screen& s : kScreens) {
    const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h);
    App app(headless(s.w, s.h, "menu"));
    ASSERT_TRUE(app.init()) << what;
    ASSERT_EQ(app.run(), 0) << what;
    Runtime& rt = app.runtime();
    rt.layout();
    auto rect = [&](const char* path) {
      SceneObject* o = rt.findPath(path);
      EXPECT_NE(o, nullptr) << path;
      return o ? o->transform().rect : RectF{};
    };
    expectRect(rect("Canvas"), {0, 0, s.canvasW, s.canvasH}, what + " background");
    expectRect(rect("Canvas/Footer"), s.menuFooter, what + " footer");
    // The developer panel, when it opens, covers the whole screen of every shape.
    expectRect(rect("Canvas/DevPanel"), {0, 0, s.canvasW, s.canvasH}, what + " developer panel");
  }
}

// Whether every pixel of a row or column is black.
bool blackLine(const ImageAsset& img, bool row, int at) {
  const int n = row ? img.width() : img.height();
  for (int i = 0; i < n; ++i) {
    const int x = row ? i : at, y = row ? at : i;
    const auto* p = &img.pixels()[(static_cast<std::size_t>(y) * img.width() + x) * 4];
    if (p[0] > 8 || p[1] > 8 || p[2] > 8) return false;
  }
  return true;
}

TEST(ScreenShape, ATallCaptureFillsTheWholePictureWithoutBars) {
  const testing::TempFolder dir("fc-shape");
  RunOptions opt = headless(1080, 2400, "");
  opt.frames.reset();
  opt.captureDir = (dir / "shots").string();
  opt.script = dir.write("run.script", "at 0.2 capture menu\nat 0.3 tap \"Canvas/StartCall\"\nat 1.3 capture incoming\n"
                                       "at 1.4 tap \"Canvas/Incoming/Accept\"\nat 2.4 capture answered\nat 2.5 quit\n")
                   .string();
  {
    App app(opt);
    ASSERT_TRUE(app.init());
    ASSERT_EQ(app.run(), 0);
  }
  for (const char* name : {"menu", "incoming", "answered"}) {
    std::string error;
    auto img = loadImageFile((dir / "shots" / (std::string(name) + ".png")).string(), name, &error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img->width(), 1080) << name;
    ASSERT_EQ(img->height(), 2400) << name;
    // The first and last rows and columns, and a band where a 9:16 picture would end.
    for (int y : {0, 1, 239, 2160, 2398, 2399}) EXPECT_FALSE(blackLine(*img, true, y)) << name << " row " << y;
    for (int x : {0, 1079}) EXPECT_FALSE(blackLine(*img, false, x)) << name << " column " << x;
  }
}

// Where an object shows on the canvas: its rectangle scaled and turned about its pivot.
RectF shownBounds(const RectTransform& t) {
  const Placement pl = Placement::of(t);
  const RectF& r = t.rect;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (Vec2 q : {Vec2{r.x, r.y}, Vec2{r.x + r.w, r.y}, Vec2{r.x, r.y + r.h}, Vec2{r.x + r.w, r.y + r.h}}) {
    const Vec2 c = pl.toCanvas(q);
    x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void expectInside(const RectF& inner, const RectF& outer, const std::string& what) {
  const float e = 0.01f;
  EXPECT_GE(inner.x, outer.x - e) << what;
  EXPECT_GE(inner.y, outer.y - e) << what;
  EXPECT_LE(inner.x + inner.w, outer.x + outer.w + e) << what;
  EXPECT_LE(inner.y + inner.h, outer.y + outer.h + e) << what;
}

// The self view and the camera popup with cameras that deliver sideways pictures (a phone's,
// turned upright by the Webcam) or upright ones (a browser's, in the screen's orientation),
// on an upright and a sideways screen: each picture lies inside its frame, and a picture of
// the frame's own shape fills it.
TEST(ScreenShape, TheCameraPictureStaysInsideItsFrameWhicheverWayItArrives) {
  const struct {
    int w, h;
    const char* camera;
    float previewW, previewH;  // the self view's picture as seen
  } cases[] = {
      {1080, 1920, "front:1280x720:rot=270:mirror", 288, 512},  // a phone's front camera
      {1080, 1920, "front:720x1280", 288, 512},                 // upright and tall
      {1920, 1080, "front:1280x720", 288, 162},                 // upright and wide: sideways
      {1920, 1080, "front:1280x720:rot=270:mirror", 288, 512},
      {390, 844, "front:640x480:rot=90", 288, 384},             // a 4:3 picture
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.camera;
    const testing::TempFolder dir("fc-shape-camera");
    RunOptions opt = headless(c.w, c.h, "call");
    opt.frames.reset();
    opt.camera = c.camera;
    opt.script = dir.write("run.script", "at 0.2 tap \"Canvas/Incoming/Accept\"\nat 0.8 tap \"Canvas/Answered/Controls/Camera\"\n"
                                         "at 1.2 quit\n")
                     .string();
    App app(opt);
    ASSERT_TRUE(app.init()) << what;
    ASSERT_EQ(app.run(), 0) << what;
    Runtime& rt = app.runtime();
    rt.layout();
    auto t = [&](const char* path) -> const RectTransform& { return rt.findPath(path)->transform(); };
    const RectF frame = t("Canvas/Answered/SelfView/Inner").rect;
    const RectF preview = shownBounds(t("Canvas/Answered/SelfView/Inner/Holder/Preview"));
    expectInside(preview, frame, what + " self view");
    EXPECT_NEAR(preview.w, c.previewW, 0.01f) << what;
    EXPECT_NEAR(preview.h, c.previewH, 0.01f) << what;
    const RectF popup = shownBounds(t("Canvas/Answered/CameraPopup/Holder/Picture"));
    expectInside(popup, t("Canvas/Answered/CameraPopup/Holder").rect, what + " popup");
    expectInside(popup, {0, 0, rt.canvasSize().x, rt.canvasSize().y}, what + " popup on the canvas");
  }
}

// The self view's frame takes the shape of the camera's picture as it is seen: upright for a
// phone's front camera, wide for a sideways phone's or a browser's wide picture, the frame's
// width kept (300, the picture 6 in from each edge) and its height following.
TEST(ScreenShape, TheSelfViewsFrameTakesTheCameraPicturesShape) {
  const struct {
    int w, h;
    const char* camera;
    float frameH, insideH;  // the self view's frame and its inside, 300 and 288 wide
  } cases[] = {
      {390, 844, "front:1280x720:rot=270:mirror", 524, 512},  // a phone's front camera, upright
      {844, 390, "front:1280x720", 174, 162},                 // the phone sideways: a wide picture
      {844, 390, "front:640x480", 228, 216},                  // a browser's 4:3 camera, sideways
      {390, 844, "front:640x480:rot=90", 396, 384},           // a 4:3 picture turned upright
      {1920, 1080, "front:720x1280", 524, 512},               // an upright picture on a wide screen
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.camera;
    const testing::TempFolder dir("fc-shape-frame");
    RunOptions opt = headless(c.w, c.h, "call");
    opt.frames.reset();
    opt.camera = c.camera;
    opt.script = dir.write("run.script", "at 0.2 tap \"Canvas/Incoming/Accept\"\nat 0.8 quit\n").string();
    App app(opt);
    ASSERT_TRUE(app.init()) << what;
    ASSERT_EQ(app.run(), 0) << what;
    Runtime& rt = app.runtime();
    rt.layout();
    auto rect = [&](const char* path) { return rt.findPath(path)->transform().rect; };
    const RectF frame = rect("Canvas/Answered/SelfView"), inside = rect("Canvas/Answered/SelfView/Inner");
    EXPECT_NEAR(frame.w, 300.0f, 0.01f) << what;
    EXPECT_NEAR(frame.h, c.frameH, 0.01f) << what;
    EXPECT_NEAR(inside.w, 288.0f, 0.01f) << what;
    EXPECT_NEAR(inside.h, c.insideH, 0.01f) << what;
    // Still in the top right corner, 36 in from the right and 60 down.
    EXPECT_NEAR(frame.x + frame.w, rt.canvasSize().x - 36.0f, 0.01f) << what;
    EXPECT_NEAR(frame.y, 60.0f, 0.01f) << what;
    // The picture fills the inside: no bars.
    const RectF preview = shownBounds(rt.findPath("Canvas/Answered/SelfView/Inner/Holder/Preview")->transform());
    EXPECT_NEAR(preview.w, inside.w, 0.01f) << what;
    EXPECT_NEAR(preview.h, inside.h, 0.01f) << what;
  }
}

}  // namespace
}  // namespace fc
