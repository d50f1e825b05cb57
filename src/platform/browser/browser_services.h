#pragma once
// The services of a run in the browser: the camera permission is the browser's own prompt,
// the share sheet is the browser's (Web Share) with our overlay and a clipboard copy where
// the browser has none, addresses open in a new tab. The calls into the page are function
// pointers, so the logic runs (and is tested) without a browser.
#include <string>
#include <string_view>

#include "platform/services/permissions.h"
#include "platform/services/share_sheet.h"
#include "platform/services/url_opener.h"

namespace fc {
class Log;
}

namespace fc::platform {

// The state of a browser permission as the page reads it.
enum class BrowserPermissionState { Prompt, Pending, Granted, Denied };

// The camera permission, asked through the browser's prompt (getUserMedia). Other
// permissions do not exist in a browser: never granted, and a request only logs. Every
// query, request and answer is logged as the desktop's dialog logs it.
class BrowserPermissions final : public Permissions {
 public:
  using Asker = void (*)();  // opens the browser's camera prompt; the answer comes later
  // Lifetime: `log` must outlive the permissions.
  BrowserPermissions(Log& log, Asker askCamera) : log_(log), ask_(askCamera) {}

  bool isGranted(std::string_view name) override;
  void request(std::string_view name) override;
  // Main thread, once per frame: the page's current answer. A change from Pending (or
  // Prompt) to Granted or Denied is logged as the user's answer.
  void update(BrowserPermissionState state);
  BrowserPermissionState cameraState() const { return camera_; }

  static constexpr std::string_view kCamera = "android.permission.CAMERA";

 private:
  Log& log_;
  Asker ask_;
  BrowserPermissionState camera_ = BrowserPermissionState::Prompt;
};

// Hands the text to the browser's share sheet; false where the browser has none.
using SystemShare = bool (*)(const char* text, const char* title);

// The browser's share sheet when it has one; otherwise our share overlay, whose "Copy"
// puts the text on the clipboard through `clipboard`. Add overlay() to the runtime.
class BrowserShareSheet final : public ShareSheet {
 public:
  // Lifetime: `log` must outlive the sheet.
  BrowserShareSheet(Log& log, SystemShare native, ClipboardWriter clipboard)
      : native_(native), sheet_(log, clipboard), log_(log) {}
  void share(const ShareRequest& request) override;
  // Lifetime: part of this sheet; the runtime must not draw or tap it once the sheet is gone.
  WindowShareSheet& overlay() { return sheet_; }
  int systemShares() const { return systemShares_; }

 private:
  SystemShare native_;
  WindowShareSheet sheet_;
  Log& log_;
  int systemShares_ = 0;
};

}  // namespace fc::platform
