#pragma once
#include <string>

namespace fc {
class Runtime;
}

namespace fc::platform {

class CameraSystem;
class Permissions;
class ShareSheet;
class UrlOpener;
class PrimaryAdSdk;
class FallbackAdSdk;

// The services of one run, as behaviours reach them: `services(runtime())`. The app fills
// it before the first scene loads; the objects behind the pointers are owned by the run
// (Runtime::services().own) or, in tests, by the test. An empty slot means the service is
// not available in this run. Main thread only.
struct Services {
  CameraSystem* cameras = nullptr;
  Permissions* permissions = nullptr;
  ShareSheet* share = nullptr;
  UrlOpener* urls = nullptr;
  PrimaryAdSdk* primaryAds = nullptr;
  FallbackAdSdk* fallbackAds = nullptr;
  std::string storePageUrl;
};

// The run's services (made empty on first use).
Services& services(Runtime& runtime);

}  // namespace fc::platform
