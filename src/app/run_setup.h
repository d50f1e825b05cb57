#pragma once
// One way to put a run together, for every entry point: the desktop window, headless runs and
// the demo (App) and the page (WebApp). It registers the run's services that behaviours reach
// (platform::Platform, the pointer), makes the ad network from its profile with the SDK key,
// reads the store page, ticks the cameras each frame and opens the sound output. An entry point brings only what is its own: its cameras,
// dialogs, share sheet, address opener and voices, and whether it plays sound.
#include <memory>
#include <string>

namespace fc {
class Runtime;
class SceneCatalog;
}  // namespace fc
namespace fc::platform {
class CameraSystem;
class Permissions;
class SandboxAdNetwork;
class ShareSheet;
class UrlOpener;
class Speech;
}  // namespace fc::platform

namespace fc {

// A setting of the run: the environment variable FAKECALL_<NAME> (storePageUrl ->
// FAKECALL_STORE_PAGE_URL) where it is set and not empty, else the settings file's value.
std::string runSetting(const SceneCatalog& catalog, const std::string& key);

// What the entry point brings. The services must already be owned by the runtime
// (Runtime::services().own), so they live as long as the run.
struct RunPieces {
  std::unique_ptr<platform::CameraSystem> cameras;  // the run takes it over
  platform::Permissions* permissions = nullptr;
  platform::ShareSheet* share = nullptr;
  platform::UrlOpener* urls = nullptr;
  platform::Speech* speech = nullptr;
  std::string adsProfile;  // a profile name or file; empty: the setting adsProfile, else "default"
  std::string contentDir;  // where a profile name is looked up
};

// Puts the run together, once a run. On failure returns null with the reason in `error` (the
// ad profile that cannot be read); the caller names what it came from.
// Lifetime: the network is owned by the run; the pieces' pointers must live as long as it.
platform::SandboxAdNetwork* assembleRun(Runtime& runtime, RunPieces pieces, std::string* error);

// Opens the sound output and feeds it from the run's mixer every frame; where there is none,
// one warning and the sound is mixed unheard. The device is owned by the run.
void openSoundOutput(Runtime& runtime);

}  // namespace fc
