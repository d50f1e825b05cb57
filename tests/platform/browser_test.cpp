// The browser backends' own logic (the calls into the page are replaced by fakes).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/log.h"
#include "platform/browser/browser_camera.h"
#include "platform/browser/browser_services.h"
#include "services_overlay_painter.h"

namespace fc::platform {
namespace {

TEST(BrowserCameraList, FacingComesFromTheBrowserThenTheLabelAndUnknownCountsAsFront) {
  struct Case {
    const char* entry;
    bool front;
  } cases[] = {
      {R"j({"label": "camera2 0", "id": "a", "facing": ["environment"]})j", false},
      {R"j({"label": "camera2 1", "id": "b", "facing": ["user"]})j", true},
      // the browser's answer wins over the label
      {R"j({"label": "Back camera", "id": "c", "facing": ["user"]})j", true},
      {R"j({"label": "camera2 0, facing back", "id": "d", "facing": []})j", false},
      {R"j({"label": "Rear Camera", "id": "e"})j", false},
      {R"j({"label": "Front Camera", "id": "f"})j", true},
      {R"j({"label": "Integrated Webcam (0bda:5520)", "id": "g"})j", true},
      {R"j({"label": "fake_device_0", "id": "h", "facing": "user"})j", true},
  };
  for (const Case& c : cases) {
    const auto list = parseBrowserCameraList(std::string("[") + c.entry + "]");
    ASSERT_EQ(list.size(), 1u) << c.entry;
    EXPECT_EQ(list[0].device.frontFacing, c.front) << c.entry;
  }
}

TEST(BrowserCameraList, NamesAreLabelsOrNumberedAndUniqueAndBadListsGiveNothing) {
  const auto list = parseBrowserCameraList(
      R"([{"label": "", "id": ""}, {"label": "Cam", "id": "x"}, {"label": "Cam", "id": "y"}, 7,
          {"label": 3, "id": ["z"]}])");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].device.name, "Camera 1");
  EXPECT_EQ(list[0].deviceId, "");
  EXPECT_EQ(list[1].device.name, "Cam");
  EXPECT_EQ(list[1].deviceId, "x");
  EXPECT_EQ(list[2].device.name, "Cam (2)");
  EXPECT_EQ(list[2].deviceId, "y");
  // wrong types read as empty: a numbered name, opened by facing
  EXPECT_EQ(list[3].device.name, "Camera 4");
  EXPECT_EQ(list[3].deviceId, "");

  for (const char* bad : {"", "{}", "[", "null", "\"cameras\""}) EXPECT_TRUE(parseBrowserCameraList(bad).empty()) << bad;
}

TEST(BrowserCameraPicture, AQuarterTurnCounterClockwisePutsTheTopRowInTheLeftColumn) {
  // 3 x 2 picture, each pixel's first byte is its index, read row by row.
  const int w = 3, h = 2;
  std::vector<std::uint8_t> in(w * h * 4);
  for (int i = 0; i < w * h; ++i)
    for (int c = 0; c < 4; ++c) in[i * 4 + c] = static_cast<std::uint8_t>(i * 10 + c);
  std::vector<std::uint8_t> out(in.size(), 0xEE);
  turnQuarterCounterClockwise(in.data(), w, h, out.data());
  // Turned: 2 wide, 3 high. Row 0 is the source's right column (2, 5), the last row its
  // left column (0, 3); every channel moves with its pixel.
  const int want[3][2] = {{2, 5}, {1, 4}, {0, 3}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out[(y * 2 + x) * 4 + c], want[y][x] * 10 + c) << "at " << x << "," << y << " channel " << c;
}

class BrowserServicesTest : public testing::Test {
 protected:
  BrowserServicesTest() {
    log.setTerminal(nullptr);
    log.setKeep(true);
    asks = 0;
    shared.clear();
    nativeAvailable = true;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : log.entries()) out.push_back(e.message);
    return out;
  }
  static void ask() { ++asks; }
  static bool native(const char* text, const char*) {
    if (!nativeAvailable) return false;
    shared.emplace_back(text);
    return true;
  }
  static bool clipboard(const char*, std::string&) { return true; }

  Log log;
  static inline int asks = 0;
  static inline std::vector<std::string> shared;
  static inline bool nativeAvailable = true;
};

TEST_F(BrowserServicesTest, TheCameraPromptOpensOnceAndTheAnswerIsLoggedAsTheUsers) {
  BrowserPermissions p(log, ask);
  const std::string cam(BrowserPermissions::kCamera);
  EXPECT_FALSE(p.isGranted(cam));
  p.request(cam);
  p.request(cam);  // the prompt is already open: not asked again
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(p.cameraState(), BrowserPermissionState::Pending);
  p.update(BrowserPermissionState::Pending);
  p.update(BrowserPermissionState::Granted);
  EXPECT_TRUE(p.isGranted(cam));
  p.request(cam);
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "permission " + cam + ": not granted",
                            "permission " + cam + " requested: the browser's prompt is open, waiting for the user's answer",
                            "permission " + cam + " requested: its prompt is already open",
                            "permission " + cam + ": allowed by the user",
                            "permission " + cam + ": granted",
                            "permission " + cam + " requested: already granted",
                        }));
}

TEST_F(BrowserServicesTest, ARefusalIsKeptAndOtherPermissionsAreNeverGranted) {
  BrowserPermissions p(log, ask);
  const std::string cam(BrowserPermissions::kCamera);
  p.request(cam);
  p.update(BrowserPermissionState::Denied);
  EXPECT_FALSE(p.isGranted(cam));
  p.request(cam);  // the browser shows no second prompt after a refusal
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(log.entries()[1].message, "permission " + cam + ": denied by the user");

  // A state the page knew before anyone asked is taken silently.
  BrowserPermissions known(log, ask);
  log.clearEntries();
  known.update(BrowserPermissionState::Granted);
  EXPECT_TRUE(log.entries().empty());

  known.request("android.permission.RECORD_AUDIO");
  EXPECT_FALSE(known.isGranted("android.permission.RECORD_AUDIO"));
  EXPECT_EQ(asks, 1);
}

TEST_F(BrowserServicesTest, ShareUsesTheBrowsersSheetAndFallsBackToTheOverlay) {
  BrowserShareSheet sheet(log, native, clipboard);
  sheet.share(ShareRequest{}.setText("https://example.org/app"));
  EXPECT_EQ(shared, std::vector<std::string>{"https://example.org/app"});
  EXPECT_EQ(sheet.systemShares(), 1);
  EXPECT_FALSE(sheet.overlay().visible());

  nativeAvailable = false;
  sheet.share(ShareRequest{}.setText("second"));
  EXPECT_EQ(sheet.systemShares(), 1);
  ASSERT_TRUE(sheet.overlay().visible());
  testing_support::TextRecorder painter;
  sheet.overlay().draw(painter, testing_support::kCanvas);
  EXPECT_TRUE(painter.drew("second"));
  EXPECT_TRUE(painter.centreOf("Copy").has_value());
}

}  // namespace
}  // namespace fc::platform
