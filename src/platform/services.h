#pragma once
#include <string>

namespace fc::platform {

class CameraSystem;
class Permissions;
class ShareSheet;
class UrlOpener;
class PrimaryAdSdk;
class FallbackAdSdk;

// The services of this process. The app fills it before the first scene loads and clears
// it after the last one ends; behaviours reach services only through it, on the main
// thread. The services themselves are owned by whoever filled it. An empty slot means
// the service is not available in this run.
struct Services {
  CameraSystem* cameras = nullptr;
  Permissions* permissions = nullptr;
  ShareSheet* share = nullptr;
  UrlOpener* urls = nullptr;
  PrimaryAdSdk* primaryAds = nullptr;
  FallbackAdSdk* fallbackAds = nullptr;
  std::string storePageUrl;
};

inline Services& services() {
  static Services instance;
  return instance;
}

}  // namespace fc::platform
