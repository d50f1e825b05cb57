/*
 * Checks how the Webcam behaviour picks a camera, shows its texture and then fits and orients two
 * previews. A test describes fake cameras in a short device string, loads a generated JSON scene,
 * runs a number of frames and reads the scene's components back. Camera setup comes before the
 * scene is loaded, and frame counts matter because pictures arrive later than the start. Three
 * parameterised suites cover device choice, picture geometry and null references, while single
 * tests cover timing and teardown.
 */
#include "call/webcam.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "call_fixture.h"
#include "platform/camera/camera.h"

namespace fc {
namespace {

using call_testing::CallWorld;

// Both previews start scaled by 2 and turned by 10 degrees, and both fitters at 0.5, so
// a test can tell what the behaviour wrote.
std::string webcamScene(bool frontFacing, const std::set<std::string>& empty = {}) {
  // Builds one reference field of the Webcam component. ref("fit", "Preview") gives "fit": {"ref":
  // "Preview"}, or "fit": null when "fit" is in the set.
  const auto ref = [&](const char* field, const char* path) {
    return "\"" + std::string(field) + "\": " +
           (empty.contains(field) ? std::string("null") : "{\"ref\": \"" + std::string(path) + "\"}");
  };
  // Shared by both previews so that they start alike. The text leaves its object open, and the
  // scene below closes it after inserting it.
  const std::string preview =
      R"("rect": {"scale": [2, 2, 2], "rotation": [0, 0, 10]},
         "components": [{"type": "RawImage"}, {"type": "AspectRatioFitter", "aspectRatio": 0.5}])";
  return R"({"objects": [
    {"name": "Preview", )" + preview + R"(},
    {"name": "Popup", "components": [{"type": "RawImage"}], "children": [
      {"name": "PopupPreview", )" + preview + R"(}]},
    {"name": "Cam", "components": [{"type": "Webcam", "frontFacing": )" +
         (frontFacing ? "true" : "false") + ", " + ref("background", "Preview") + ", " +
         ref("backgroundpopup", "Popup/PopupPreview") + ", " + ref("fit", "Preview") + ", " +
         ref("fitpopup", "Popup/PopupPreview") + ", " + ref("Popup", "Popup") + R"(}]}
  ]})";
}

class WebcamTest : public CallWorld {
 protected:
  // A failed ASSERT_TRUE here returns from load() only; the calling test carries on.
  void load(bool frontFacing, const std::set<std::string>& empty = {}) {
    w.scene("call", webcamScene(frontFacing, empty));
    ASSERT_TRUE(w.start("call"));
  }
  Webcam& cam() { return *w.component<Webcam>("Cam"); }
  RawImage& image(const char* path) { return *w.component<RawImage>(path); }
  AspectRatioFitter& fitter(const char* path) { return *w.component<AspectRatioFitter>(path); }
  RectTransform& rect(const char* path) { return w.find(path)->transform(); }
  // True when the behaviour has written its scale and rotation over the scene's.
  bool oriented(const char* path) { return rect(path).localScale.x == 1.0f; }
  // Works only for cameras whose own ratio is not 0.5: a 360x720 picture would read as not fitted.
  bool fitted(const char* path) { return fitter(path).aspectRatio != 0.5f; }
};

struct ChoiceCase {
  std::string devices;
  bool frontFacing;
  std::string opened;  // "" when no camera may open
};

class WebcamDeviceChoice : public WebcamTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(WebcamDeviceChoice, OpensTheFirstCameraOfTheWantedFacingAtScreenSizeWithoutFallback) {
  const auto& c = GetParam();
  useCameras(c.devices);
  load(c.frontFacing);
  // Enough frames to get past the first picture, so a preview left untouched is not merely waiting
  // for one.
  w.frames(3);
  const platform::CameraTexture* tex = cam().texture();
  if (c.opened.empty()) {
    EXPECT_EQ(tex, nullptr);
    EXPECT_FALSE(cam().isCameraReady());
    EXPECT_EQ(cameras->openCount(), 0);
    EXPECT_FALSE(oriented("Preview"));
    EXPECT_FALSE(fitted("Preview"));
    EXPECT_EQ(image("Preview").texture, nullptr);
    // Finding no suitable camera is silent: neither an error nor any other log entry is expected.
    EXPECT_TRUE(w.rt->log().entries().empty());
    return;
  }
  // Fatal, because the lines below dereference the texture.
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->deviceName(), c.opened);
  EXPECT_EQ(tex->requestedWidth(), 1080);
  EXPECT_EQ(tex->requestedHeight(), 2340);
  EXPECT_TRUE(tex->isPlaying());
  EXPECT_TRUE(cam().isCameraReady());
  // Compares addresses: both images must share the one camera texture, not hold equal copies. In
  // the popup it goes to Popup's own RawImage, so PopupPreview's stays null.
  EXPECT_EQ(image("Preview").texture.get(), tex);
  EXPECT_EQ(image("Popup").texture.get(), tex);
  EXPECT_EQ(image("Popup/PopupPreview").texture, nullptr);
  EXPECT_TRUE(w.errors().empty());
}

// With "front,back:name=rear,back" and frontFacing false, the front camera is skipped and the
// first back one, "rear", wins over the later one. "front,front" with false opens nothing,
// although two cameras exist.
INSTANTIATE_TEST_SUITE_P(
    Devices, WebcamDeviceChoice,
    ::testing::Values(ChoiceCase{"back,front", true, "Front Camera"},
                      ChoiceCase{"back,front", false, "Back Camera"},
                      ChoiceCase{"front:name=first,front:name=second", true, "first"},
                      ChoiceCase{"front,back:name=rear,back", false, "rear"},
                      ChoiceCase{"front,front", false, ""}, ChoiceCase{"back", true, ""},
                      ChoiceCase{"none", true, ""}));

// Differs from the "none" device case in that useCameras is not called at all, so the cameras
// pointer is left unread here.
TEST_F(WebcamTest, NoCameraServiceOpensNothing) {
  load(true);
  w.frames(2);
  EXPECT_FALSE(cam().isCameraReady());
  EXPECT_TRUE(w.rt->log().entries().empty());
}

// What one device string must produce: ratio is delivered width over height, scaleY is -1 for a
// mirrored picture, and z is the negated rotation.
struct PictureCase {
  std::string device;
  float ratio;
  float scaleY;
  float z;
};

class WebcamPicture : public WebcamTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(WebcamPicture, FitsFlipsAndTurnsBothPreviews) {
  useCameras(GetParam().device);
  load(true);
  w.frames(2);  // the first picture arrives at the start of the second frame
  for (const char* path : {"Preview", "Popup/PopupPreview"}) {
    SCOPED_TRACE(path);
    // Exact float equality, so the behaviour must arrive at the same float as the division in the
    // table.
    EXPECT_EQ(fitter(path).aspectRatio, GetParam().ratio);
    EXPECT_EQ(rect(path).localScale, (Vec3{1.0f, GetParam().scaleY, 1.0f}));
    EXPECT_EQ(rect(path).localEulerAngles, (Vec3{0.0f, 0.0f, GetParam().z}));
  }
}

// A quarter turn does not swap the sides: 1280x720 at rot=90 still gives 1280/720. Angles are not
// wrapped either, so rot=270 is written as -270 and not as 90.
INSTANTIATE_TEST_SUITE_P(
    Pictures, WebcamPicture,
    ::testing::Values(PictureCase{"front:1280x720:rot=90", 1280.0f / 720.0f, 1.0f, -90.0f},
                      PictureCase{"front:1280x720:rot=270:mirror", 1280.0f / 720.0f, -1.0f, -270.0f},
                      PictureCase{"front:640x480", 640.0f / 480.0f, 1.0f, 0.0f},
                      PictureCase{"front:480x640:rot=180:mirror", 0.75f, -1.0f, -180.0f}));

TEST_F(WebcamTest, BeforeTheFirstPictureOnlyTheOrientationIsWritten) {
  useCameras("front:1280x720:rot=90:mirror");
  load(true);
  w.frames(1);  // started this frame; no picture yet, the size reads 0 by 0
  ASSERT_TRUE(cam().isCameraReady());
  EXPECT_EQ(cam().texture()->width(), 0);
  // With a size of 0 by 0 there is no ratio to compute, so the scene's 0.5 must survive.
  EXPECT_EQ(fitter("Preview").aspectRatio, 0.5f);
  EXPECT_EQ(fitter("Popup/PopupPreview").aspectRatio, 0.5f);
  EXPECT_EQ(rect("Preview").localScale, (Vec3{1.0f, -1.0f, 1.0f}));
  EXPECT_EQ(rect("Popup/PopupPreview").localEulerAngles, (Vec3{0.0f, 0.0f, -90.0f}));
  w.frames(1);
  EXPECT_EQ(fitter("Preview").aspectRatio, 1280.0f / 720.0f);
}

// The first frame brings no picture, so frames 2 and 3 deliver pictures 1 and 2. Frame 4 delivers
// the third, the first at 600x800, and 600/800 is 0.75.
TEST_F(WebcamTest, FittersFollowADeliveredSizeChangeOnTheNextFrame) {
  useCameras("front:1280x720:change=2:600x800:fps=60");
  load(true);
  w.frames(3);  // pictures 1 and 2 at 1280x720, one a frame
  EXPECT_EQ(fitter("Preview").aspectRatio, 1280.0f / 720.0f);
  w.frames(1);
  EXPECT_EQ(fitter("Preview").aspectRatio, 0.75f);
  EXPECT_EQ(fitter("Popup/PopupPreview").aspectRatio, 0.75f);
}

struct MissingCase {
  std::string field;
  bool cameraOpen;
  bool mainFitted, mainOriented, popupFitted, popupOriented;
  bool popupShowsCamera;
  // 0 means the error is logged once and not repeated; 1 means it returns on every further frame.
  int errorsPerFrame;
};

class WebcamMissingReference : public WebcamTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(WebcamMissingReference, SkipsTheRestOfThatStepInTheDocumentedOrder) {
  const auto& c = GetParam();
  useCameras("front:1280x720:rot=90");
  load(true, {c.field});
  w.frames(2);
  EXPECT_EQ(cameras->openCount(), c.cameraOpen ? 1 : 0);
  EXPECT_EQ(fitted("Preview"), c.mainFitted);
  EXPECT_EQ(oriented("Preview"), c.mainOriented);
  EXPECT_EQ(fitted("Popup/PopupPreview"), c.popupFitted);
  EXPECT_EQ(oriented("Popup/PopupPreview"), c.popupOriented);
  EXPECT_EQ(image("Popup").texture != nullptr, c.popupShowsCamera);
  const auto errors = w.errors();
  ASSERT_FALSE(errors.empty());
  // The first error must name the missing field in single quotes, such as 'fit'.
  EXPECT_NE(errors.front().find("'" + c.field + "'"), std::string::npos) << errors.front();
  const std::size_t before = errors.size();
  w.frames(3);
  EXPECT_EQ(w.errors().size(), before + 3u * c.errorsPerFrame);
}

// The rows pin the order: main fit, main orientation, popup fit, popup orientation. Without "fit"
// all four are lost, without "fitpopup" the last two, without "backgroundpopup" only the last. A
// null "background" keeps the camera from opening, and a null "Popup" costs only the popup's
// picture. Field names double as test names, so they must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Fields, WebcamMissingReference,
    ::testing::Values(MissingCase{"background", false, false, false, false, false, false, 0},
                      MissingCase{"Popup", true, true, true, true, true, false, 0},
                      MissingCase{"fit", true, false, false, false, false, true, 1},
                      MissingCase{"fitpopup", true, true, true, false, false, true, 1},
                      MissingCase{"backgroundpopup", true, true, true, true, false, true, 1}),
    [](const ::testing::TestParamInfo<MissingCase>& p) { return p.param.field; });

TEST_F(WebcamTest, PopupWithoutRawImageStillLeavesTheMainPreviewLive) {
  useCameras("front");
  // Both preview roles point at the same object, and "Popup" refers to one that exists but has no
  // RawImage.
  w.scene("call", R"({"objects": [
    {"name": "Preview", "components": [{"type": "RawImage"}, {"type": "AspectRatioFitter"}]},
    {"name": "Bare"},
    {"name": "Cam", "components": [{"type": "Webcam", "frontFacing": true,
      "background": {"ref": "Preview"}, "backgroundpopup": {"ref": "Preview"},
      "fit": {"ref": "Preview"}, "fitpopup": {"ref": "Preview"}, "Popup": {"ref": "Bare"}}]}]})");
  ASSERT_TRUE(w.start("call"));
  w.frames(2);
  EXPECT_TRUE(cam().isCameraReady());
  EXPECT_EQ(fitter("Preview").aspectRatio, 1280.0f / 720.0f);
  // One error after two frames: the missing RawImage is not reported again each frame.
  EXPECT_EQ(w.errors().size(), 1u);
}

TEST_F(WebcamTest, LeavingTheSceneStopsTheCameraEvenWhileSomethingStillHoldsItsTexture) {
  useCameras("front");
  load(true);
  w.scene("menu", R"({"objects": []})");
  w.frames(2);
  // As a renderer's upload cache might: a strong reference that outlives the scene.
  std::shared_ptr<Texture> held = image("Preview").texture;
  // Proves the camera was open, so the 0 below can only come from leaving the scene.
  ASSERT_EQ(cameras->openCount(), 1);
  w.rt->loadScene("menu");
  w.frames(1);
  EXPECT_EQ(cameras->openCount(), 0);
  EXPECT_FALSE(static_cast<platform::CameraTexture&>(*held).isPlaying());
  // The test's own reference is the last one, so the old scene has let go of the texture as well
  // as stopped it.
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace fc
