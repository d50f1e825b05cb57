#pragma once
// The browser backends with their calls into the page (web build only).
#include <memory>

#include "platform/browser/browser_services.h"

namespace fc::platform {

// Lifetime: `log` must outlive what each of these makes.
std::unique_ptr<BrowserPermissions> makeBrowserPermissions(Log& log);
// What the page knows of the camera permission now.
BrowserPermissionState pageCameraPermission();
std::unique_ptr<BrowserShareSheet> makeBrowserShareSheet(Log& log);
// Checked addresses (the desktop's scheme rules) open in a new tab.
std::unique_ptr<WindowUrlOpener> makeBrowserUrlOpener(Log& log);

}  // namespace fc::platform
