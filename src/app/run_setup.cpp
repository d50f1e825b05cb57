/*
 * Wires a runtime up with the services a run needs. assembleRun loads the ad profile, installs the
 * platform and the pointer, hands over the cameras and the borrowed services, connects the ad
 * network and has the cameras ticked before each frame. openSoundOutput is a separate step that
 * feeds a sound device from the runtime's mixer.
 */
#include "app/run_setup.h"

#include <cctype>
#include <cstdlib>
#include <utility>

#include "engine/input/long_press.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "platform/ads/ad_profile.h"
#include "platform/ads/ad_settings.h"
#include "platform/ads/sandbox_ad_network.h"
#include "platform/ads/sandbox_wiring.h"
#include "platform/audio/audio_device.h"
#include "platform/camera/camera.h"
#include "platform/platform.h"

namespace fc {

std::string runSetting(const SceneCatalog& catalog, const std::string& key) {
  std::string env = "FAKECALL_";
  for (char c : key) {
    // Each capital gets an underscore in front: adsProfile becomes FAKECALL_ADS_PROFILE. The casts
    // matter because isupper and toupper are undefined for negative char values.
    if (std::isupper(static_cast<unsigned char>(c))) env += '_';
    env += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (const char* v = std::getenv(env.c_str()); v && *v) return v;
  return catalog.value(key);
}

platform::SandboxAdNetwork* assembleRun(Runtime& runtime, RunPieces pieces, std::string* error) {
  const std::string name = pieces.adsProfile.empty() ? runSetting(runtime.catalog(), "adsProfile") : pieces.adsProfile;
  // Comes before anything is installed, so a profile that cannot be read leaves the runtime as it
  // was.
  auto profile = platform::loadAdProfile(name.empty() ? "default" : name, pieces.contentDir, error);
  if (!profile) return nullptr;
  ServiceSet& owned = runtime.services();
  platform::Platform& out = platform::install(runtime);
  installPointer(runtime);
  out.cameras = &owned.own(std::move(pieces.cameras));
  out.permissions = pieces.permissions;
  out.share = pieces.share;
  out.urls = pieces.urls;
  out.speech = pieces.speech;
  auto& ads = owned.own(std::make_unique<platform::SandboxAdNetwork>(std::move(*profile), runtime.log()));
  // The key passed in comes straight from the settings, not through runSetting as the store page
  // does below.
  out.primarySdkKey = platform::resolvePrimarySdkKey(runtime.catalog().value("primarySdkKey"));
  platform::connectSandboxAds(runtime, ads);
  out.storePageUrl = runSetting(runtime.catalog(), "storePageUrl");
  platform::CameraSystem* cameras = out.cameras;
  // The hook keeps its own copy of the pointer, so replacing out.cameras later would not change
  // which cameras are ticked.
  runtime.addPreFrameHook([&runtime, cameras] { cameras->tick(runtime.clock().time); });
  return &ads;
}

void openSoundOutput(Runtime& runtime) {
  auto& device = runtime.services().own(std::make_unique<platform::AudioDevice>());
  std::string err;
  // The runtime owns the device even when open fails, and the pump's reference to it relies on
  // that ownership.
  if (device.open(&err))
    runtime.setAudioPump([&runtime, &device](float) { device.pump(runtime.audio()); });
  else
    runtime.log().warning("no sound output (" + err + "); the sound is mixed but not played");
}

}  // namespace fc
