// Captures of a run: DIR/NAME.png at the run's size, and names that stay inside DIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>


#include "app/capture.h"
#include "engine/runtime/assets.h"
#include "engine/ui/components.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc {
namespace {

// Checks the name rule by itself, then the writer: one frame of a small world is captured into a
// temporary folder and read back through the image loader, and a second capture under a climbing
// name must fail and add no file to the list.
TEST(CaptureNames, OnlyPlainFileNamesAreAccepted) {
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"menu", true},        {"answered_call-2.v1", true}, {"", false},        {"../menu", false},
               {"a/b", false},        {".hidden", false},           {"..", false},      {"with space", false},
               {"C:\\x", false},      {"caf\xc3\xa9", false}};
  for (const auto& c : cases) EXPECT_EQ(isCaptureName(c.name), c.ok) << c.name;
  // The letter a is accepted in the names above, so only the length of 101 can cause this refusal.
  EXPECT_FALSE(isCaptureName(std::string(101, 'a')));
}

TEST(CaptureWriter, WritesTheFrameAtTheRunSizeAndRefusesNamesLeavingTheFolder) {
  testing::World w;
  // The red image stretches over the whole canvas, so the very first pixel has a known colour.
  w.scene("s", R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "components": [{"type": "Image", "color": "#ff0000"}]}]})");
  ASSERT_TRUE(w.start("s"));
  const testing::TempFolder root("fc-capture");
  const auto dir = root / "shots";  // made by the first capture
  CaptureWriter captures(dir.string(), 54, 96);
  std::string error;
  ASSERT_TRUE(captures.capture(*w.rt, "first", &error)) << error;
  // Stops the test here if the list is empty, since the next line indexes it.
  ASSERT_EQ(captures.files().size(), 1u);
  EXPECT_EQ(captures.files()[0], (dir / "first.png").string());
  auto img = loadImageFile((dir / "first.png").string(), "first", &error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->width(), 54);
  EXPECT_EQ(img->height(), 96);
  EXPECT_EQ(img->pixels()[0], 255);  // red
  EXPECT_EQ(img->pixels()[1], 0);

  EXPECT_FALSE(captures.capture(*w.rt, "../escaped", &error));
  EXPECT_NE(error.find("../escaped"), std::string::npos) << error;
  // From root/shots the name would resolve to root/escaped.png, still inside the temporary folder
  // if the refusal ever broke.
  EXPECT_FALSE(std::filesystem::exists(root / "escaped.png"));
  EXPECT_EQ(captures.files().size(), 1u);
}

}  // namespace
}  // namespace fc
