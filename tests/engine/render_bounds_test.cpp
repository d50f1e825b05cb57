// Drawing objects whose size on the output runs past any number of pixels: scales nested on
// scales, each within the loader's cap, multiply to more than a float holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/offscreen.h"
#include "engine/render/renderer.h"
#include "engine/ui/components.h"
#include "support/world.h"

namespace fc {
namespace {

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// `depth` objects each scaled `scale` times inside the one before, the last one red; beside
// them a green square at the top left.
std::string tower(int depth, const std::string& scale, const std::string& leaf) {
  std::string open, close;
  for (int i = 1; i <= depth; ++i) {
    open += R"({"name": "S)" + std::to_string(i) + R"(", "rect": {"size": [10, 10], "scale": )" + scale + R"(}, "children": [)";
    close += "]}";
  }
  return R"({"objects": [{"name": "Root", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#000000"}], "children": [)" +
         open + leaf + close +
         R"(, {"name": "Green", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [20, 20]},
              "components": [{"type": "Image", "color": "#00ff00"}]}]}]})";
}

Rgb pixelAt(const std::vector<std::uint8_t>& px, int x, int y) {
  const auto* p = &px[(static_cast<std::size_t>(y) * 100 + x) * 4];
  return {p[0], p[1], p[2]};
}

TEST(RenderBounds, AnObjectScaledPastAnyPixelIsLeftOutAndTheRestIsDrawn) {
  struct Case {
    const char* name;
    int depth;
    std::string leaf;
    Rgb centre;  // what the middle of the canvas shows
    int quads;   // rectangles drawn: the root, the green square and the leaf if it is drawn
  };
  const std::string red = R"({"type": "Image", "color": "#ff0000")";
  const Case cases[] = {
      // 10000^10 is beyond a float: infinity, and NaN where it meets a zero.
      {"upright", 10, R"({"name": "Leaf", "rect": {"size": [10, 10]}, "components": [)" + red + "}]}", {0, 0, 0}, 2},
      {"turned", 10, R"({"name": "Leaf", "rect": {"size": [10, 10], "rotation": [0, 0, 30]}, "components": [)" + red + "}]}", {0, 0, 0}, 2},
      {"rounded", 10, R"({"name": "Leaf", "rect": {"size": [10, 10]}, "components": [)" + red + R"(, "cornerRadius": 4}]})", {0, 0, 0}, 2},
      {"translucent", 10, R"({"name": "Leaf", "rect": {"size": [10, 10]}, "components": [{"type": "Image", "color": "#ff000080"}]})", {0, 0, 0}, 2},
      // 10000 times: a million pixels wide, within reach: drawn, filling the canvas.
      {"large but drawn", 1, R"({"name": "Leaf", "rect": {"size": [10, 10]}, "components": [)" + red + "}]}", {255, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    RuntimeSettings settings;
    settings.canvasSize = {100.0f, 100.0f};
    testing::World w({}, settings);
    w.scene("s", tower(c.depth, "[10000, 10000, 1]", c.leaf));
    ASSERT_TRUE(w.start("s")) << c.name << ": " << ::testing::PrintToString(w.errors());
    FrameCapturer capturer;
    std::vector<std::uint8_t> px;
    std::string error;
    ASSERT_TRUE(capturer.render(*w.rt, 100, 100, px, &error)) << c.name << ": " << error;
    EXPECT_EQ(pixelAt(px, 50, 50), c.centre) << c.name;
    EXPECT_EQ(pixelAt(px, 90, 90), c.centre) << c.name;
    EXPECT_EQ(pixelAt(px, 5, 5), (Rgb{0, 255, 0})) << c.name;
    EXPECT_EQ(capturer.renderer()->stats().quads, c.quads) << c.name;
  }
}

}  // namespace
}  // namespace fc
