// The browser side of the services: calls into the page's script (web/app.js, `fcWeb`).
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/browser/browser_services.h"
#include "platform/browser/browser_web.h"

// clang-format off
EM_JS(void, fc_ask_camera, (), { if (globalThis.fcWeb) fcWeb.askCamera(); });
// 0 prompt, 1 pending, 2 granted, 3 denied (a number: it is read every frame).
EM_JS(int, fc_camera_permission, (), {
  return ["prompt", "pending", "granted", "denied"].indexOf(globalThis.fcWeb ? fcWeb.cameraPermission() : "prompt");
});
// UTF8ToString copies the text into a script string, so the pointers need to live only for the
// call. The page's answer is judged as soon as it returns: a Promise would count as true, since
// every object is truthy in script.
EM_JS(int, fc_system_share, (const char* text, const char* title), {
  return globalThis.fcWeb && fcWeb.share(UTF8ToString(text), UTF8ToString(title)) ? 1 : 0;
});
EM_JS(int, fc_copy_text, (const char* text), {
  return globalThis.fcWeb && fcWeb.copyText(UTF8ToString(text)) ? 1 : 0;
});
EM_JS(int, fc_open_address, (const char* url), {
  return globalThis.fcWeb && fcWeb.openAddress(UTF8ToString(url)) ? 1 : 0;
});
// clang-format on

namespace fc::platform {

namespace {
void askCamera() { fc_ask_camera(); }
// Turns the script's 1 or 0 into the bool that the SystemShare pointer type asks for.
bool systemShare(const char* text, const char* title) { return fc_system_share(text, title) != 0; }
// `error` is written only on failure; after a success it keeps whatever it held before.
bool copyText(const char* text, std::string& error) {
  if (fc_copy_text(text)) return true;
  error = "the browser gives no clipboard to this page";
  return false;
}
bool openAddress(const char* url, std::string& error) {
  if (fc_open_address(url)) return true;
  error = "the browser blocked the new tab";
  return false;
}
}  // namespace

std::unique_ptr<BrowserPermissions> makeBrowserPermissions(Log& log) {
  return std::make_unique<BrowserPermissions>(log, askCamera);
}

// The numbers are positions in the word list inside fc_camera_permission, so the two must change
// together. A word missing from that list gives -1 from indexOf and falls to the default, Prompt,
// as 0 does.
BrowserPermissionState pageCameraPermission() {
  switch (fc_camera_permission()) {
    case 1: return BrowserPermissionState::Pending;
    case 2: return BrowserPermissionState::Granted;
    case 3: return BrowserPermissionState::Denied;
    default: return BrowserPermissionState::Prompt;
  }
}

std::unique_ptr<BrowserShareSheet> makeBrowserShareSheet(Log& log) {
  return std::make_unique<BrowserShareSheet>(log, systemShare, copyText);
}

std::unique_ptr<WindowUrlOpener> makeBrowserUrlOpener(Log& log) {
  return std::make_unique<WindowUrlOpener>(log, openAddress);
}

}  // namespace fc::platform
