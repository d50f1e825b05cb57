// Layout resolves rect transforms parent to child; hit testing finds the button a tap presses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/ui/layout.h"
#include "engine/ui/components.h"
#include "support/world.h"

namespace fc {
namespace {

std::string json(Vec2 v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%g, %g]", static_cast<double>(v.x), static_cast<double>(v.y));
  return buf;
}

void expectRect(const RectF& got, const RectF& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 0.01f) << what;
  EXPECT_NEAR(got.y, want.y, 0.01f) << what;
  EXPECT_NEAR(got.w, want.w, 0.01f) << what;
  EXPECT_NEAR(got.h, want.h, 0.01f) << what;
}

// A canvas of 1000 x 2000 with one full-canvas root and the objects a test declares in it.
class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() : w({}, settings()) {}
  static RuntimeSettings settings() {
    RuntimeSettings s;
    s.canvasSize = {1000.0f, 2000.0f};
    return s;
  }
  void build(const std::string& children) {
    w.scene("s", R"({"objects": [{"name": "Root", "rect": {"stretch": true}, "children": [)" + children + "]}]}");
    ASSERT_TRUE(w.start("s")) << ::testing::PrintToString(w.errors());
    layoutScene(*w.rt->activeScene(), w.rt->canvasSize());
  }
  RectTransform& t(const std::string& path) { return w.find(path)->transform(); }
  testing::World w;
};

struct AnchorCase {
  const char* name;
  Vec2 anchorMin, anchorMax, pivot, pos, size;
  RectF want;
};

TEST_F(LayoutTest, AnchorsPivotPositionAndSizeGiveTheseRectangles) {
  const AnchorCase cases[] = {
      {"centred point", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {450, 975, 100, 50}},
      {"top left, +y goes down", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
      {"bottom right", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {890, 1930, 100, 50}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -200}, {50, 100, 900, 1800}},
      {"top bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 80}, {0, 160}, {0, 80, 1000, 160}},
      {"pivot bottom left", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {100, 50}, {500, 950, 100, 50}},
      {"stretched and moved", {0, 0}, {1, 1}, {0.5f, 0.5f}, {30, 40}, {0, 0}, {30, 40, 1000, 2000}},
  };
  std::string children;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const AnchorCase& c = cases[i];
    if (i) children += ",";
    children += R"({"name": "C)" + std::to_string(i) + R"(", "rect": {"anchorMin": )" + json(c.anchorMin) +
                R"(, "anchorMax": )" + json(c.anchorMax) + R"(, "pivot": )" + json(c.pivot) + R"(, "pos": )" +
                json(c.pos) + R"(, "size": )" + json(c.size) + "}}";
  }
  build(children);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    expectRect(t("Root/C" + std::to_string(i)).rect, cases[i].want, cases[i].name);
}

TEST_F(LayoutTest, AChildResolvesAgainstItsParentsRectangle) {
  build(R"({"name": "P", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 200], "size": [400, 600]},
            "children": [{"name": "C", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "size": [100, 100]}}]})");
  expectRect(t("Root/P/C").rect, {250, 700, 100, 100}, "bottom centre of the parent");
  EXPECT_NEAR(t("Root/P/C").worldPivot.x, 300.0f, 0.01f);
  EXPECT_NEAR(t("Root/P/C").worldPivot.y, 800.0f, 0.01f);
}

struct FitCase {
  const char* mode;
  float ratio;
  Vec2 pivot, size;
  RectF want;
};

TEST_F(LayoutTest, AspectRatioFitterModesSizeTheRectangle) {
  const float nan = std::nanf("");
  const FitCase cases[] = {
      {"widthControlsHeight", 2.0f, {0.5f, 0.5f}, {400, 10}, {300, 900, 400, 200}},
      {"heightControlsWidth", 2.0f, {0.5f, 0.5f}, {10, 300}, {200, 850, 600, 300}},
      {"fitInParent", 2.0f, {0.5f, 0.5f}, {10, 10}, {0, 750, 1000, 500}},
      {"envelopeParent", 2.0f, {0.5f, 0.5f}, {10, 10}, {-1500, 0, 4000, 2000}},
      {"fitInParent", 0.25f, {0.5f, 0.5f}, {10, 10}, {250, 0, 500, 2000}},
      {"envelopeParent", 0.25f, {0.5f, 0.5f}, {10, 10}, {0, -1000, 1000, 4000}},
      {"fitInParent", 2.0f, {0, 0}, {10, 10}, {0, 0, 1000, 500}},
      {"none", 2.0f, {0.5f, 0.5f}, {100, 100}, {450, 950, 100, 100}},
      {"fitInParent", nan, {0.5f, 0.5f}, {100, 100}, {450, 950, 100, 100}},
      {"fitInParent", 0.0f, {0.5f, 0.5f}, {100, 100}, {450, 950, 100, 100}},
  };
  std::string children;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (i) children += ",";
    children += R"({"name": "F)" + std::to_string(i) + R"(", "rect": {"pivot": )" + json(cases[i].pivot) +
                R"(, "pos": [25, 25], "size": )" + json(cases[i].size) + R"(}, "components": [{"type": "AspectRatioFitter", "aspectMode": ")" +
                cases[i].mode + R"("}]})";
  }
  w.scene("s", R"({"objects": [{"name": "Root", "rect": {"stretch": true}, "children": [)" + children + "]}]}");
  ASSERT_TRUE(w.start("s"));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    w.component<AspectRatioFitter>("Root/F" + std::to_string(i))->setAspectRatio(cases[i].ratio);
  layoutScene(*w.rt->activeScene(), w.rt->canvasSize());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    RectF want = cases[i].want;
    const std::string mode = cases[i].mode;
    // The two parent modes place the pivot on the parent's point; the others keep the position.
    if (mode == "widthControlsHeight" || mode == "heightControlsWidth" || mode == "none" ||
        !(cases[i].ratio > 0.0f))
      want.x += 25, want.y += 25;
    expectRect(t("Root/F" + std::to_string(i)).rect, want, mode + " " + std::to_string(cases[i].ratio));
  }
}

TEST_F(LayoutTest, ScaleAndRotationAccumulateFromParentToChild) {
  build(R"({"name": "P", "rect": {"size": [200, 200], "scale": [2, 2, 1], "rotation": [0, 0, 90]},
            "children": [{"name": "C", "rect": {"pos": [100, 0], "size": [10, 10], "scale": [1, -1, 1], "rotation": [0, 0, 10]}}]})");
  const RectTransform& c = t("Root/P/C");
  // 100 to the right of the parent's pivot, doubled, then turned a quarter counter-clockwise: up.
  EXPECT_NEAR(c.worldPivot.x, 500.0f, 0.01f);
  EXPECT_NEAR(c.worldPivot.y, 800.0f, 0.01f);
  EXPECT_FLOAT_EQ(c.worldScale.x, 2.0f);
  EXPECT_FLOAT_EQ(c.worldScale.y, -2.0f);
  EXPECT_FLOAT_EQ(c.worldRotation, 100.0f);
  expectRect(c.rect, {495, 795, 10, 10}, "unscaled, pivot on worldPivot");
}

TEST(Placement, MapsALocalPointToTheCanvasAndBack) {
  RectTransform t;
  t.worldPivot = {50, 60};
  t.worldScale = {2, -0.5f};
  t.worldRotation = 33;
  const Placement p = Placement::of(t);
  const Vec2 q{70, 20};
  Vec2 back;
  ASSERT_TRUE(p.toLocal(p.toCanvas(q), back));
  EXPECT_NEAR(back.x, q.x, 1e-3f);
  EXPECT_NEAR(back.y, q.y, 1e-3f);
  t.worldScale = {0, 1};
  EXPECT_FALSE(Placement::of(t).toLocal({1, 1}, back));
}

TEST_F(LayoutTest, RunningLayoutAgainGivesTheSameRectangles) {
  // Layout reads only the configured fields, never its own results.
  build(R"({"name": "A", "rect": {"stretch": true}, "components": [{"type": "AspectRatioFitter", "aspectMode": "envelopeParent", "aspectRatio": 1.5}]},
           {"name": "B", "rect": {"pos": [10, 10], "size": [50, 50], "rotation": [0, 0, 45]}})");
  const RectF a = t("Root/A").rect, b = t("Root/B").rect;
  layoutScene(*w.rt->activeScene(), w.rt->canvasSize());
  EXPECT_EQ(t("Root/A").rect, a);
  EXPECT_EQ(t("Root/B").rect, b);
}

// ---- hit testing

class HitTest : public LayoutTest {
 protected:
  SceneObject* at(Vec2 p) { return hitTest(*w.rt->activeScene(), p); }
  SceneObject* obj(const std::string& path) { return w.find(path); }
  static std::string button(const std::string& name, const std::string& rect, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "rect": )" + rect + R"(, "components": [{"type": "Image"}, {"type": "Button")" +
           extra + "}]}";
  }
};

TEST_F(HitTest, TheTopmostActiveButtonUnderThePointIsPressed) {
  build(button("Under", R"({"size": [400, 400]})") + "," + button("Over", R"({"size": [200, 200]})") + "," +
        button("Hidden", R"({"size": [100, 100]})"));
  obj("Root/Hidden")->setActive(false);
  EXPECT_EQ(at({500, 1000}), obj("Root/Over"));       // Hidden is on top, but inactive
  EXPECT_EQ(at({500 + 150, 1000}), obj("Root/Under"));  // outside Over
  EXPECT_EQ(at({10, 10}), nullptr);
  obj("Root/Hidden")->setActive(true);
  EXPECT_EQ(at({500, 1000}), obj("Root/Hidden"));
}

TEST_F(HitTest, AButtonUnderAnInactiveParentTakesNoTap) {
  build(R"({"name": "Panel", "active": false, "rect": {"stretch": true}, "children": [)" +
        button("B", R"({"size": [200, 200]})") + "]}");
  EXPECT_EQ(at({500, 1000}), nullptr);
}

TEST_F(HitTest, APanelDrawnOverAButtonShieldsItUnlessItLetsTapsThrough) {
  build(button("B", R"({"size": [200, 200]})") +
        R"(, {"name": "Panel", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#00000080"}]})");
  EXPECT_EQ(at({500, 1000}), nullptr);
  w.component<Image>("Root/Panel")->raycastTarget = false;
  EXPECT_EQ(at({500, 1000}), obj("Root/B"));
}

TEST_F(HitTest, ATapOnAPictureInsideAButtonPressesTheButton) {
  build(R"({"name": "B", "rect": {"size": [200, 200]}, "components": [{"type": "Button"}],
            "children": [{"name": "Icon", "rect": {"size": [300, 50]}, "components": [{"type": "Image"}]}]})");
  EXPECT_EQ(at({500 + 140, 1000}), obj("Root/B"));  // on the icon, outside the button's own rect
}

TEST_F(HitTest, ANonInteractableButtonOnTopPressesNothing) {
  build(button("Under", R"({"size": [400, 400]})") + "," +
        button("Off", R"({"size": [200, 200]})", R"(, "interactable": false)"));
  EXPECT_EQ(at({500, 1000}), nullptr);
  EXPECT_EQ(at({500 + 150, 1000}), obj("Root/Under"));
}

TEST_F(HitTest, RotationAndScaleMoveWhereAButtonTakesTaps) {
  build(button("Turned", R"({"size": [200, 40], "rotation": [0, 0, 90]})") + "," +
        button("Collapsed", R"({"pos": [0, 500], "size": [200, 200], "scale": [0, 1, 1]})") + "," +
        button("Doubled", R"({"pos": [0, -500], "size": [100, 100], "scale": [2, -2, 1]})"));
  EXPECT_EQ(at({500, 1000 - 80}), obj("Root/Turned"));  // along the turned long side
  EXPECT_EQ(at({500 + 80, 1000}), nullptr);              // where the unturned one would be
  EXPECT_EQ(at({500, 1500}), nullptr);
  EXPECT_EQ(at({500 + 90, 500 + 90}), obj("Root/Doubled"));
}

}  // namespace
}  // namespace fc
