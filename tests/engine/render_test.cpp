// Drawing read back from small off-screen frames: order, visibility, pictures, texts, overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "engine/render/font_files.h"
#include "engine/render/offscreen.h"
#include "engine/render/png_writer.h"
#include "engine/render/font_files.h"
#include "engine/render/renderer.h"
#include "engine/runtime/assets.h"
#include "engine/ui/components.h"
#include "support/alloc_counter.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc {
namespace {

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// A picture made by the test: quadrants of four colours, or one colour.
class TestTexture final : public Texture {
 public:
  TestTexture(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4, 255) {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  std::span<const std::uint8_t> pixels() const override { return px_; }
  std::uint64_t version() const override { return version_; }
  void set(int x, int y, Rgb c) {
    auto* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    p[0] = static_cast<std::uint8_t>(c.r), p[1] = static_cast<std::uint8_t>(c.g), p[2] = static_cast<std::uint8_t>(c.b);
  }
  void quadrants(Rgb tl, Rgb tr, Rgb bl, Rgb br) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) set(x, y, y < h_ / 2 ? (x < w_ / 2 ? tl : tr) : (x < w_ / 2 ? bl : br));
    ++version_;
  }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
  std::uint64_t version_ = 1;
};

// A runtime on a 100 x 100 canvas, drawn at 100 x 100 pixels (or another size).
class RenderTest : public ::testing::Test {
 protected:
  RenderTest() : w({}, settings()) {}
  static RuntimeSettings settings() {
    RuntimeSettings s;
    s.canvasSize = {100.0f, 100.0f};
    return s;
  }
  void build(const std::string& children) {
    w.scene("s", R"({"objects": [{"name": "Root", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#000000"}], "children": [)" +
                     children + "]}]}");
    ASSERT_TRUE(w.start("s")) << ::testing::PrintToString(w.errors());
  }
  void draw(int width = 100, int height = 100) {
    std::string error;
    ASSERT_TRUE(capturer.render(*w.rt, width, height, px, &error)) << error;
    pw = width;
  }
  Rgb at(int x, int y) const {
    const auto* p = &px[(static_cast<std::size_t>(y) * pw + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // Exact colours within a small tolerance (picture filtering at quadrant edges aside).
  static bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8; }
  static std::string box(const char* name, const char* rect, const char* color, const std::string& more = "") {
    return std::string(R"({"name": ")") + name + R"(", "rect": )" + rect + R"(, "components": [{"type": "Image", "color": ")" +
           color + R"("}])" + more + "}";
  }

  testing::World w;
  FrameCapturer capturer;
  std::vector<std::uint8_t> px;
  int pw = 100;
};

TEST_F(RenderTest, ChildrenDrawOverParentsAndLaterSiblingsOverEarlierOnes) {
  // A (green, left half) has a child A1 (white); B (blue, centre) comes after A and its child.
  build(box("A", R"({"anchorMin": [0, 0], "anchorMax": [0.5, 1], "size": [0, 0]})", "#00ff00",
            R"(, "children": [)" + box("A1", R"({"anchorMin": [0, 0], "anchorMax": [1, 0.5], "size": [0, 0]})", "#ffffff") + "]") +
        "," + box("B", R"({"size": [40, 40]})", "#0000ff"));
  draw();
  EXPECT_EQ(at(10, 90), kGreen);  // A
  EXPECT_EQ(at(10, 10), kWhite);  // A1 over A
  EXPECT_EQ(at(45, 45), kBlue);   // B over A1 and A
  EXPECT_EQ(at(55, 55), kBlue);   // B over the root
  EXPECT_EQ(at(90, 90), kBlack);  // the root
}

TEST_F(RenderTest, ObjectsInactiveInTheirHierarchyAreNotDrawn) {
  build(box("Off", R"({"stretch": true})", "#ff0000", R"(, "active": false, "children": [)" +
                                                           box("OnButHidden", R"({"size": [50, 50]})", "#00ff00") + "]") +
        "," + box("Later", R"({"pos": [30, 30], "size": [20, 20]})", "#0000ff"));
  draw();
  EXPECT_EQ(at(50, 50), kBlack);
  EXPECT_EQ(at(10, 10), kBlack);
  EXPECT_EQ(at(80, 80), kBlue);
  w.find("Root/Off")->setActive(true);
  draw();
  EXPECT_EQ(at(10, 10), kRed);
  EXPECT_EQ(at(50, 50), kGreen);
}

TEST_F(RenderTest, TranslucentColoursBlendOverWhatIsBelow) {
  build(box("Red", R"({"stretch": true})", "#ff0000") + "," + box("HalfBlue", R"({"size": [20, 20]})", "#0000ff80"));
  draw();
  const Rgb c = at(50, 50);
  EXPECT_NEAR(c.r, 127, 2);
  EXPECT_NEAR(c.b, 128, 2);
  EXPECT_EQ(at(10, 10), kRed);
}

TEST_F(RenderTest, RoundedCornersLeaveTheCornersUnpainted) {
  build(box("Round", R"({"size": [60, 60]})", "#ffffff"));
  w.component<Image>("Root/Round")->cornerRadius = 20;
  draw();
  EXPECT_EQ(at(22, 22), kBlack);  // outside the arc
  EXPECT_EQ(at(50, 22), kWhite);  // top edge, between the corners
  EXPECT_EQ(at(30, 30), kWhite);  // inside the arc
}

TEST_F(RenderTest, WindowsAndOffScreenSurfacesBlendShapesAlike) {
  // Off screen, translucent and rounded fills are blended by our own code; a window's
  // renderer draws them through SDL. Both must give the same picture.
  build(box("Red", R"({"stretch": true})", "#ff0000") + "," + box("Glass", R"({"size": [70, 50]})", "#2080ff90") + "," +
        box("Pill", R"({"pos": [0, 30], "size": [80, 30]})", "#ffffff"));
  w.component<Image>("Root/Glass")->cornerRadius = 12;
  w.component<Image>("Root/Pill")->cornerRadius = 15;
  std::vector<std::uint8_t> direct, viaSdl;
  for (bool ownBlending : {true, false}) {
    OffscreenTarget target;
    std::string error;
    ASSERT_TRUE(target.create(100, 100, &error)) << error;
    Renderer r(target.renderer(), ownBlending ? target.surface() : nullptr);
    r.drawFrame(*w.rt);
    target.readPixels(ownBlending ? direct : viaSdl);
  }
  int worst = 0;
  for (std::size_t i = 0; i < direct.size(); ++i) worst = std::max(worst, std::abs(direct[i] - viaSdl[i]));
  EXPECT_LE(worst, 4);  // SDL rounds its blending a little differently
  px = direct;
  EXPECT_EQ(at(50, 10), kRed);
  EXPECT_NEAR(at(50, 40).b, 144, 2);  // the glass (alpha 0x90) over red
  EXPECT_NEAR(at(50, 40).r, 129, 2);
  EXPECT_EQ(at(50, 80), kWhite);
  EXPECT_EQ(at(11, 66), kRed);  // outside the pill's rounded end
}

struct Orientation {
  const char* name;
  float scaleY, rotation;
  Rgb tl, tr, bl, br;  // what each quadrant of the drawn square shows
};

TEST_F(RenderTest, ARawImageIsFlippedAndTurnedAboutItsPivot) {
  const Orientation cases[] = {
      {"as is", 1, 0, kRed, kGreen, kBlue, kWhite},
      {"flipped top to bottom", -1, 0, kBlue, kWhite, kRed, kGreen},
      {"turned counter-clockwise", 1, 90, kGreen, kWhite, kRed, kBlue},
      {"turned clockwise", 1, -90, kBlue, kRed, kWhite, kGreen},
      {"half turn", 1, 180, kWhite, kBlue, kGreen, kRed},
      {"flipped, then turned clockwise", -1, -90, kRed, kBlue, kGreen, kWhite},
      {"turned by -270 as the camera reports 270", 1, -270, kGreen, kWhite, kRed, kBlue},
  };
  build(R"({"name": "Cam", "rect": {"size": [40, 40]}, "components": [{"type": "RawImage"}]})");
  auto tex = std::make_shared<TestTexture>(8, 8);
  tex->quadrants(kRed, kGreen, kBlue, kWhite);
  w.component<RawImage>("Root/Cam")->texture = tex;
  for (const auto& c : cases) {
    w.find("Root/Cam")->transform().setLocalScale({1, c.scaleY, 1});
    w.find("Root/Cam")->transform().setLocalEulerAngles({0, 0, c.rotation});
    draw();
    EXPECT_PRED2(near, at(40, 40), c.tl) << c.name;
    EXPECT_PRED2(near, at(60, 40), c.tr) << c.name;
    EXPECT_PRED2(near, at(40, 60), c.bl) << c.name;
    EXPECT_PRED2(near, at(60, 60), c.br) << c.name;
    EXPECT_EQ(at(25, 25), kBlack) << c.name;
  }
}

// A camera's picture turned a quarter (and mirrored, as a front camera's is), drawn large:
// every part of it lands where it belongs, and the same frame twice gives the same pixels
// (the software renderer's triangles used to mix up parts of such a picture and read memory
// beside it).
TEST_F(RenderTest, AQuarterTurnedPictureDrawnLargeIsWholeAndTheSameEveryTime) {
  struct Turn {
    float rotation, scaleX;
    Rgb tl, tr, bl, br;  // the drawn quadrants
  };
  const Turn turns[] = {
      {-90, 1, kBlue, kRed, kWhite, kGreen},
      {90, 1, kGreen, kWhite, kRed, kBlue},
      {90, -1, kRed, kBlue, kGreen, kWhite},
      {-90, -1, kWhite, kGreen, kBlue, kRed},
  };
  build(R"({"name": "Cam", "rect": {"size": [80, 45]}, "components": [{"type": "RawImage"}]})");
  auto tex = std::make_shared<TestTexture>(1280, 720);
  tex->quadrants(kRed, kGreen, kBlue, kWhite);
  w.component<RawImage>("Root/Cam")->texture = tex;
  for (const Turn& t : turns)
    for (const int size : {540, 1080, 1920}) {
      w.find("Root/Cam")->transform().setLocalScale({t.scaleX, 1, 1});
      w.find("Root/Cam")->transform().setLocalEulerAngles({0, 0, t.rotation});
      draw(size, size);
      const std::vector<std::uint8_t> first = px;
      // Turned, the 45 x 80 picture stands in x 27.5..72.5, y 10..90 of the canvas.
      const auto expectQuadrant = [&](float cx, float cy, Rgb want) {
        for (float dy : {-6.0f, 0.0f, 6.0f})
          for (float dx : {-3.0f, 0.0f, 3.0f}) {
            const int x = static_cast<int>((cx + dx) * static_cast<float>(size) / 100.0f);
            const int y = static_cast<int>((cy + dy) * static_cast<float>(size) / 100.0f);
            EXPECT_PRED2(near, at(x, y), want) << "turned " << t.rotation << ", x scale " << t.scaleX << ", at "
                                               << cx + dx << "," << cy + dy << " drawn at " << size;
          }
      };
      expectQuadrant(38.75f, 30.0f, t.tl);
      expectQuadrant(61.25f, 30.0f, t.tr);
      expectQuadrant(38.75f, 70.0f, t.bl);
      expectQuadrant(61.25f, 70.0f, t.br);
      draw(size, size);
      EXPECT_TRUE(px == first) << "turned " << t.rotation << " drawn at " << size;
    }
}

TEST_F(RenderTest, ATurnedWideRawImageStandsUpright) {
  build(R"({"name": "Cam", "rect": {"size": [60, 20], "rotation": [0, 0, -90]}, "components": [{"type": "RawImage", "color": "#00ff00"}]})");
  draw();
  // No picture yet: the colour alone, covering 20 x 60 once turned.
  EXPECT_EQ(at(50, 25), kGreen);
  EXPECT_EQ(at(50, 75), kGreen);
  EXPECT_EQ(at(25, 50), kBlack);
  EXPECT_EQ(at(75, 50), kBlack);
}

std::shared_ptr<const ImageAsset> solidAsset(const char* name, Rgb c, std::uint8_t alpha) {
  std::vector<std::uint8_t> px;
  for (int i = 0; i < 16; ++i)
    px.insert(px.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b), alpha});
  return std::make_shared<ImageAsset>(name, 4, 4, std::move(px));
}

TEST_F(RenderTest, AScaledSpriteIsTintedAndFollowsASwapOfItsPicture) {
  build(box("Back", R"({"stretch": true})", "#ff0000") + "," + box("Sprite", R"({"size": [40, 40]})", "#ffffff"));
  Image* img = w.component<Image>("Root/Sprite");
  img->sprite = solidAsset("white", kWhite, 255);
  img->color = {0, 1, 0, 1};  // tinted green
  for (int i = 0; i < 3; ++i) {
    draw();
    EXPECT_EQ(at(50, 50), kGreen) << "frame " << i;
  }
  img->sprite = solidAsset("half blue", kBlue, 128);
  img->color = Color::white();
  draw();
  EXPECT_PRED2(near, at(50, 50), (Rgb{127, 0, 128}));
  EXPECT_EQ(at(25, 50), kRed);
}

TEST_F(RenderTest, APictureIsUploadedOnlyWhenItsVersionChanges) {
  build(R"({"name": "Cam", "rect": {"stretch": true}, "components": [{"type": "RawImage"}]})");
  auto tex = std::make_shared<TestTexture>(4, 4);
  tex->quadrants(kRed, kRed, kRed, kRed);
  w.component<RawImage>("Root/Cam")->texture = tex;
  draw();
  EXPECT_EQ(capturer.renderer()->stats().uploads, 1);
  EXPECT_EQ(at(50, 50), kRed);
  draw();
  EXPECT_EQ(capturer.renderer()->stats().uploads, 0);
  tex->quadrants(kBlue, kBlue, kBlue, kBlue);
  draw();
  EXPECT_EQ(capturer.renderer()->stats().uploads, 1);
  EXPECT_EQ(at(50, 50), kBlue);
}

TEST_F(RenderTest, TheCanvasIsLetterboxedAtItsRatio) {
  build(box("All", R"({"stretch": true})", "#ffffff"));
  draw(200, 100);  // a 100 x 100 canvas on a 200 x 100 picture: bars of 50 on each side
  EXPECT_EQ(at(49, 50), kBlack);
  EXPECT_EQ(at(50, 50), kWhite);
  EXPECT_EQ(at(149, 50), kWhite);
  EXPECT_EQ(at(150, 50), kBlack);
}

TEST_F(RenderTest, TheSameStateGivesTheSamePixels) {
  build(box("A", R"({"size": [70, 30], "rotation": [0, 0, 33]})", "#ff8000") +
        R"(, {"name": "T", "rect": {"stretch": true}, "components": [{"type": "Text", "text": "12:34", "fontSize": 30, "color": "#ffffff"}]})");
  draw();
  const auto first = px;
  FrameCapturer other;
  std::vector<std::uint8_t> second;
  std::string error;
  ASSERT_TRUE(other.render(*w.rt, 100, 100, second, &error)) << error;
  EXPECT_EQ(first, second);
}

TEST_F(RenderTest, LayoutAndDrawingOfASteadySceneAllocateNothing) {
  build(box("Round", R"({"size": [60, 40], "rotation": [0, 0, 20]})", "#ffffffc0") + "," +
        R"({"name": "Fit", "rect": {"stretch": true}, "components": [{"type": "RawImage"}, {"type": "AspectRatioFitter", "aspectMode": "envelopeParent", "aspectRatio": 0.5}]},)" +
        R"({"name": "T", "rect": {"size": [90, 30]}, "components": [{"type": "Text", "text": "00:00", "color": "#ffffff"}]})");
  w.component<Image>("Root/Round")->cornerRadius = 10;
  auto tex = std::make_shared<TestTexture>(8, 8);
  w.component<RawImage>("Root/Fit")->texture = tex;
  OffscreenTarget target;
  std::string error;
  ASSERT_TRUE(target.create(100, 100, &error)) << error;
  Renderer r(target.renderer(), target.surface());
  ASSERT_TRUE(r.setFonts(findFonts(""), &error)) << error;
  r.drawFrame(*w.rt);
  r.drawFrame(*w.rt);
  // Counts operator new only: SDL allocates with malloc, out of sight of this count.
  testing::AllocationScope scope;
  for (int i = 0; i < 20; ++i) r.drawFrame(*w.rt);
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(r.stats().texts, 1);
}

// ---- texts

// The box of the pixels that are not black, in a picture drawn at pw wide.
struct Ink {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  bool any() const { return maxX >= 0; }
};

class TextTest : public RenderTest {
 protected:
  void text(const std::string& fields, const char* rect = R"({"pos": [0, 0], "size": [80, 80]})") {
    build(std::string(R"({"name": "T", "rect": )") + rect + R"(, "components": [{"type": "Text", "color": "#ffffff", )" + fields + "}]}");
  }
  Ink ink() const {
    Ink k;
    for (int y = 0; y < static_cast<int>(px.size() / 4) / pw; ++y)
      for (int x = 0; x < pw; ++x)
        if (at(x, y).r > 60) k.minX = std::min(k.minX, x), k.minY = std::min(k.minY, y), k.maxX = std::max(k.maxX, x),
                             k.maxY = std::max(k.maxY, y);
    return k;
  }
};

TEST_F(TextTest, AlignmentPlacesTheTextInsideItsRectangle) {
  // The rectangle spans 10..90 on both axes.
  const struct {
    const char* align;
    bool left, right, top, bottom;
  } cases[] = {{"topLeft", true, false, true, false},  {"top", false, false, true, false},
               {"bottomRight", false, true, false, true}, {"center", false, false, false, false},
               {"left", true, false, false, false},    {"right", false, true, false, false}};
  for (const auto& c : cases) {
    text(R"("text": "Hi", "fontSize": 20, "alignment": ")" + std::string(c.align) + "\"");
    draw();
    const Ink k = ink();
    ASSERT_TRUE(k.any()) << c.align;
    EXPECT_EQ(k.minX < 20, c.left) << c.align << " x " << k.minX;
    EXPECT_EQ(k.maxX > 80, c.right) << c.align << " x " << k.maxX;
    EXPECT_EQ(k.minY < 20, c.top) << c.align << " y " << k.minY;
    EXPECT_EQ(k.maxY > 80, c.bottom) << c.align << " y " << k.maxY;
    EXPECT_GE(k.minX, 10) << c.align;
    EXPECT_LE(k.maxX, 90) << c.align;
  }
}

TEST_F(TextTest, WrappingKeepsALongTextWithinTheWidth) {
  text(R"("text": "one two three four", "fontSize": 14, "wrap": true)");
  draw();
  const Ink wrapped = ink();
  w.component<Text>("Root/T")->wrap = false;
  draw();
  const Ink line = ink();
  ASSERT_TRUE(wrapped.any() && line.any());
  EXPECT_GE(wrapped.minX, 10);
  EXPECT_LE(wrapped.maxX, 90);
  EXPECT_GT(2 * (wrapped.maxY - wrapped.minY), 3 * (line.maxY - line.minY));  // two lines or more
  EXPECT_GT(line.maxX - line.minX, 80);  // one line, wider than the rectangle
}

TEST_F(TextTest, AWordTooWideForItsRectangleIsSetSmallerInsteadOfBroken) {
  // A close button's "Close" once came out as "Clos" over "e".
  text(R"("text": "Unbreakable", "fontSize": 24, "wrap": false)");
  draw();
  const Ink line = ink();
  w.component<Text>("Root/T")->wrap = true;
  draw();
  const Ink fitted = ink();
  ASSERT_TRUE(line.any() && fitted.any());
  EXPECT_GT(line.maxX - line.minX, 80);  // too wide at its size
  EXPECT_GE(fitted.minX, 10);
  EXPECT_LE(fitted.maxX, 90);
  EXPECT_LE(fitted.maxY - fitted.minY, line.maxY - line.minY);  // one line, not two
  EXPECT_GT(fitted.maxX - fitted.minX, 60);  // and not needlessly small
}

TEST_F(TextTest, TheFontSizeIsInCanvasUnitsAndFollowsTheOutputScale) {
  text(R"("text": "H", "fontSize": 40)");
  draw(100, 100);
  const int small = ink().maxY - ink().minY;
  draw(200, 200);
  const int large = ink().maxY - ink().minY;
  EXPECT_NEAR(large, 2 * small, 3);
}

TEST_F(TextTest, GlyphsAreRenderedAgainOnlyWhenTheTextChanges) {
  text(R"("text": "00:01", "fontSize": 20)");
  draw();
  EXPECT_EQ(capturer.renderer()->stats().textBuilds, 1);
  draw();
  EXPECT_EQ(capturer.renderer()->stats().textBuilds, 0);
  EXPECT_EQ(capturer.renderer()->stats().texts, 1);
  Text* t = w.component<Text>("Root/T");
  t->color = {1, 0, 0, 0.5f};
  draw();
  EXPECT_EQ(capturer.renderer()->stats().textBuilds, 1);  // glyphs carry their colour
  t->color.a = 1;
  draw();
  EXPECT_EQ(capturer.renderer()->stats().textBuilds, 0);  // but not their opacity
  int red = 0, other = 0;
  for (std::size_t i = 0; i < px.size(); i += 4) red += px[i] > 200, other += px[i + 1] > 60 || px[i + 2] > 60;
  EXPECT_GT(red, 0);
  EXPECT_EQ(other, 0);
  t->text = "00:02";
  draw();
  EXPECT_EQ(capturer.renderer()->stats().textBuilds, 1);
}

// Content fonts come through the content boundary: a font that leads outside the content
// folder is left out (and said so once, naming it); one inside is used by its real path.
TEST_F(TextTest, AContentFontLeadingOutsideTheContentIsLeftOutAndNamed) {
  build(box("Box", R"({"size": [20, 20]})", "#00ff00"));
  namespace fs = std::filesystem;
  const testing::TempFolder dir("fc-fonts");
  fs::create_directories(dir / "fonts");
  fs::create_symlink(render::kDejaVuRegular, dir / "fonts" / "Outside.ttf");
  fs::copy_file(render::kDejaVuBold, dir / "fonts" / "Inside-Bold.ttf");
  const FontFiles f = findFonts(dir.string());
  EXPECT_EQ(f.bold, fs::canonical(dir / "fonts" / "Inside-Bold.ttf").string());
  EXPECT_EQ(f.regular, f.bold) << "the only font left stands for both";
  ASSERT_EQ(f.refused.size(), 1u);
  EXPECT_NE(f.refused[0].find("fonts/Outside.ttf"), std::string::npos) << f.refused[0];

  OffscreenTarget target;
  std::string error;
  ASSERT_TRUE(target.create(100, 100, &error)) << error;
  Renderer r(target.renderer());
  ASSERT_TRUE(r.setFonts(f, &error)) << error;
  r.drawFrame(*w.rt);
  r.drawFrame(*w.rt);
  ASSERT_EQ(w.warnings().size(), 1u);
  EXPECT_NE(w.warnings()[0].find("font left out: "), std::string::npos) << w.warnings()[0];
}

TEST_F(TextTest, AMissingFontIsReportedOnceAndTheRestIsStillDrawn) {
  build(box("Box", R"({"size": [20, 20]})", "#00ff00") +
        R"(, {"name": "T", "rect": {"stretch": true}, "components": [{"type": "Text", "text": "x", "color": "#ffffff"}]})");
  OffscreenTarget target;
  std::string error;
  ASSERT_TRUE(target.create(100, 100, &error)) << error;
  Renderer r(target.renderer());
  EXPECT_FALSE(r.setFonts({"/nonexistent/font.ttf", "/nonexistent/font.ttf", {}}, &error));
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos) << error;
  r.drawFrame(*w.rt);
  r.drawFrame(*w.rt);
  target.readPixels(px);
  EXPECT_EQ(at(50, 50), kGreen);
  ASSERT_EQ(w.errors().size(), 1u);
  EXPECT_NE(w.errors()[0].find("texts are not drawn"), std::string::npos);
}

// ---- overlays

class BoxOverlay final : public Overlay {
 public:
  bool visible() const override { return shown; }
  void draw(Painter& p, Vec2 canvas) override {
    p.fillRect({0, 0, canvas.x, canvas.y / 2}, {0, 0, 1, 1});
    p.frameRect({0, 50, 100, 50}, {1, 1, 1, 1}, 5);
  }
  bool tap(Vec2, Vec2) override { return false; }
  bool shown = true;
};

TEST_F(RenderTest, VisibleOverlaysAreDrawnOverTheScene) {
  build(box("All", R"({"stretch": true})", "#ff0000"));
  BoxOverlay o;
  w.rt->addOverlay(&o);
  draw();
  EXPECT_EQ(at(50, 25), kBlue);
  EXPECT_EQ(at(2, 75), kWhite);  // the frame
  EXPECT_EQ(at(50, 75), kRed);   // inside the frame
  o.shown = false;
  draw();
  EXPECT_EQ(at(50, 25), kRed);
  w.rt->removeOverlay(&o);
}

// ---- files

TEST_F(RenderTest, APngCaptureHoldsTheDrawnPixelsAndSheetsTileThem) {
  const testing::TempFolder dir("fc-render");
  build(box("Left", R"({"anchorMin": [0, 0], "anchorMax": [0.5, 1], "size": [0, 0]})", "#00ff00"));
  std::string error;
  const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string(), sheet = (dir / "sheet.png").string();
  ASSERT_TRUE(renderToPng(*w.rt, 100, 100, a, &error)) << error;
  draw();
  auto img = loadImageFile(a, "a", &error);
  ASSERT_TRUE(img) << error;
  ASSERT_EQ(img->width(), 100);
  EXPECT_TRUE(std::equal(px.begin(), px.end(), img->pixels().begin()));

  w.find("Root/Left")->setActive(false);
  ASSERT_TRUE(renderToPng(*w.rt, 100, 100, b, &error)) << error;
  ASSERT_TRUE(writeContactSheet({a, b, a}, {"first", "second"}, 2, sheet, &error)) << error;
  auto s = loadImageFile(sheet, "sheet", &error);
  ASSERT_TRUE(s) << error;
  EXPECT_GT(s->width(), 200);
  EXPECT_LT(s->width(), 300);
  EXPECT_GT(s->height(), 200);  // two rows
  auto sheetAt = [&](int x, int y) {
    const auto* p = &s->pixels()[(static_cast<std::size_t>(y) * s->width() + x) * 4];
    return Rgb{p[0], p[1], p[2]};
  };
  const int cell = s->width() / 2;  // the first picture, then the second, side by side
  EXPECT_PRED2(near, sheetAt(cell / 2 - 20, 60), kGreen);
  EXPECT_PRED2(near, sheetAt(cell / 2 + 20, 60), kBlack);
  EXPECT_PRED2(near, sheetAt(cell + cell / 2 - 20, 60), kBlack);

  EXPECT_FALSE(writeContactSheet({(dir / "missing.png").string()}, {}, 2, sheet, &error));
  EXPECT_NE(error.find("missing.png"), std::string::npos);
  EXPECT_FALSE(renderToPng(*w.rt, 100, 100, (dir / "no/such/dir/x.png").string(), &error));
}

class PngFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 64 * 48; ++i)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7),
                               static_cast<std::uint8_t>(i / 64 * 5), static_cast<std::uint8_t>(255 - i % 3)});
  }
  const testing::TempFolder dir{"fc-png"};
  std::vector<std::uint8_t> rgba;
};

// Opaque pictures (every capture) are stored without alpha, others with it; both read
// back as the very pixels written.
TEST_F(PngFiles, TheSamePixelsGiveTheSameBytesAndReadBackExactly) {
  std::vector<std::uint8_t> opaque = rgba;
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  for (const auto& [pixels, colourType] : {std::pair{rgba, 6}, std::pair{opaque, 2}}) {
    SCOPED_TRACE(colourType);
    std::string error;
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
    ASSERT_TRUE(writePng(a, 64, 48, pixels, &error)) << error;
    ASSERT_TRUE(writePng(b, 64, 48, pixels, &error)) << error;
    const std::string bytes = dir.read(a);
    EXPECT_EQ(bytes, dir.read(b));
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[25], colourType);  // the colour type of the header chunk
    EXPECT_EQ(dir.entries(), "a.png b.png");  // every file, so a left-over partial file shows
    auto img = loadImageFile(a, "a", &error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img->width(), 64);
    ASSERT_EQ(img->height(), 48);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), img->pixels().begin()));
  }
}

TEST_F(PngFiles, AFailedWriteNamesTheFileAndLeavesNoCutPicture) {
  std::string error;
  const std::string missing = (dir / "no" / "such" / "folder" / "x.png").string();
  EXPECT_FALSE(writePng(missing, 64, 48, rgba, &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;

  // A folder in the way of the file.
  const std::string folder = (dir / "taken.png").string();
  std::filesystem::create_directories(folder);
  error.clear();
  EXPECT_FALSE(writePng(folder, 64, 48, rgba, &error));
  EXPECT_NE(error.find(folder), std::string::npos) << error;
  EXPECT_EQ(dir.entries(), "taken.png");

  EXPECT_FALSE(writePng((dir / "none.png").string(), 0, 48, rgba, &error));
  EXPECT_FALSE(writePng((dir / "short.png").string(), 64, 48, std::span(rgba).first(100), &error));
  EXPECT_NE(error.find("short.png"), std::string::npos) << error;
}

// The disk fills up in the middle of the file: the earlier picture under that name stays
// whole and no partial file is left.
TEST_F(PngFiles, AWriteCutShortKeepsTheEarlierFile) {
  std::string error;
  const std::string path = (dir / "shot.png").string();
  ASSERT_TRUE(writePng(path, 64, 48, rgba, &error)) << error;
  const std::string before = dir.read(path);

  std::vector<std::uint8_t> noisy(1024 * 1024 * 4);
  std::uint32_t x = 12345;
  for (auto& b : noisy) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;  // files of this process stop growing at 64 KiB
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = writePng(path, 1024, 1024, noisy, &error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(dir.read(path), before);
  EXPECT_EQ(dir.entries(), "shot.png");
}

}  // namespace
}  // namespace fc
