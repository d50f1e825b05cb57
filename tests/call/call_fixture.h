#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/camera/synthetic_camera.h"
#include "platform/platform.h"
#include "support/world.h"

namespace fc::call_testing {

// A world whose cameras come from a synthetic device list; the cameras deliver pictures
// at the start of every frame, as the app does.
class CallWorld : public ::testing::Test {
 protected:
  CallWorld() {
    w.rt->setScreenSize(1080, 2340);
    platform::install(*w.rt);
    w.rt->addPreFrameHook([this] {
      if (cameras) cameras->tick(w.rt->clock().time);
    });
  }
  ~CallWorld() override {
    w.rt.reset();  // the scene goes before the cameras it uses
  }
  void useCameras(std::string_view setting) {
    auto list = platform::parseSyntheticCameras(setting);
    ASSERT_EQ(list.error, "");
    cameras = std::make_unique<platform::SyntheticCameraSystem>(std::move(list.devices));
    platform::of(*w.rt).cameras = cameras.get();
  }

  std::unique_ptr<platform::SyntheticCameraSystem> cameras;
  testing::World w;
};

}  // namespace fc::call_testing
