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
class Speech;
class PrimaryAdSdk;
class FallbackAdSdk;

// What behaviours see of the run's services: `platform::of(runtime())`. Whoever puts the run
// together installs it and fills it before the first scene loads; the objects behind the
// pointers are owned by the run (Runtime::services().own) or, in tests, by the test. An empty
// slot means the service is not available in this run. Main thread only.
struct Platform {
  static constexpr const char* kServiceName = "platform";
  CameraSystem* cameras = nullptr;
  Permissions* permissions = nullptr;
  ShareSheet* share = nullptr;
  UrlOpener* urls = nullptr;
  Speech* speech = nullptr;  // the device's voices, for lines given as words to speak
  PrimaryAdSdk* primaryAds = nullptr;
  FallbackAdSdk* fallbackAds = nullptr;
  std::string storePageUrl;
  // A secret: never logged or shown.
  std::string primarySdkKey;
};

// Registers an empty Platform with the run and returns it. Once a run.
// Lifetime: the Platform lives as long as the run's services.
Platform& install(Runtime& runtime);

// The run's Platform; a ServiceError when none was installed. Lifetime: as install's.
Platform& of(Runtime& runtime);

}  // namespace fc::platform
