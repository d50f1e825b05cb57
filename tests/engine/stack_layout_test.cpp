#include <gtest/gtest.h>

#include <string>

#include "engine/ui/components.h"
#include "engine/ui/layout.h"
#include "engine/ui/stack.h"
#include "support/world.h"

namespace fc {
namespace {

// A 900x600 stack holding `n` bubbles of a text each; `long` texts need several lines.
std::string stackScene(int n, const std::string& from, bool longTexts, int hidden = -1) {
  std::string kids;
  for (int i = 0; i < n; ++i) {
    const std::string text = longTexts ? "This message is long enough that it must wrap over a few lines of the bubble " + std::to_string(i)
                                       : "Hi " + std::to_string(i);
    kids += std::string(i ? "," : "") + R"({"name": "B)" + std::to_string(i) + R"(", "active": )" +
            (i == hidden ? "false" : "true") +
            R"(, "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [700, 10]},
               "components": [{"type": "Image"}], "children": [{"name": "T", "rect": {"stretch": true},
               "components": [{"type": "Text", "text": ")" + text + R"(", "fontSize": 40}]}]})";
  }
  return R"({"objects": [{"name": "S", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
            "pos": [100, 200], "size": [900, 600]}, "components": [{"type": "VerticalStack", "from": ")" +
         from + R"(", "spacing": 10, "maxWidth": 700}], "children": [)" + kids + "]}]}";
}

struct Box {
  float top, bottom, left, right;
};
Box box(const SceneObject& o) {
  const RectTransform& t = o.transform();
  const float h = t.rect.h * t.worldScale.y, w = t.rect.w * t.worldScale.x;
  return {t.worldPivot.y, t.worldPivot.y + h, t.worldPivot.x, t.worldPivot.x + w};
}

TEST(VerticalStack, AnyCountFromOneToEightFitsInsideTheStackWithoutOverlap) {
  for (bool longTexts : {false, true})
    for (const char* from : {"top", "bottom"})
      for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(::testing::Message() << n << " " << from << (longTexts ? " long" : " short"));
        testing::World w;
        w.scene("s", stackScene(n, from, longTexts));
        ASSERT_TRUE(w.start("s"));
        w.frames(1);
        layoutScene(*w.rt->activeScene(), w.rt->canvasSize());
        float previousBottom = 200.0f;
        for (int i = 0; i < n; ++i) {
          const Box b = box(*w.find("S/B" + std::to_string(i)));
          EXPECT_GE(b.top, previousBottom - 0.01f) << i;  // in order, no overlap
          EXPECT_LE(b.bottom, 800.0f + 0.01f) << i;       // inside the stack
          EXPECT_LE(b.right, 100.0f + 900.0f + 0.01f) << i;
          previousBottom = b.bottom;
        }
        if (std::string(from) == "bottom" && !longTexts) {
          EXPECT_NEAR(box(*w.find("S/B" + std::to_string(n - 1))).bottom, 800.0f, 0.01f);
        }
      }
}

TEST(VerticalStack, LongTextsGetTallerBubblesAndShortOnesNarrowerBubbles) {
  testing::World w;
  w.scene("short", stackScene(1, "top", false)).scene("long", stackScene(1, "top", true));
  ASSERT_TRUE(w.start("short"));
  w.frames(1);
  layoutScene(*w.rt->activeScene(), w.rt->canvasSize());
  const RectTransform shortOne = w.find("S/B0")->transform();
  // Laid out again, a fitted bubble keeps its size (its fitted width is not its new limit).
  layoutScene(*w.rt->activeScene(), w.rt->canvasSize());
  EXPECT_EQ(w.find("S/B0")->transform().rect.h, shortOne.rect.h);
  EXPECT_EQ(w.find("S/B0")->transform().rect.w, shortOne.rect.w);
  w.rt->loadScene("long");
  w.frames(2);
  layoutScene(*w.rt->activeScene(), w.rt->canvasSize());
  const RectTransform longOne = w.find("S/B0")->transform();
  EXPECT_LT(shortOne.rect.w, 300.0f);
  EXPECT_FLOAT_EQ(longOne.rect.w, 700.0f);  // grows up to its own width, then wraps
  EXPECT_GT(longOne.rect.h, 2.5f * 40.0f);  // at least three lines
  // The estimate never gives fewer lines than the renderer's wrap at that width needs.
  EXPECT_GE(estimateTextLines("one two three four five six seven", 40.0f, 300.0f), 3);
  EXPECT_EQ(estimateTextLines("short", 40.0f, 900.0f), 1);
}

TEST(VerticalStack, ASwitchedOffChildTakesNoRoom) {
  testing::World w;
  w.scene("s", stackScene(3, "top", false, 1));
  ASSERT_TRUE(w.start("s"));
  w.frames(1);
  layoutScene(*w.rt->activeScene(), w.rt->canvasSize());
  const Box a = box(*w.find("S/B0")), c = box(*w.find("S/B2"));
  EXPECT_NEAR(c.top, a.bottom + 10.0f, 0.01f);
}

}  // namespace
}  // namespace fc
