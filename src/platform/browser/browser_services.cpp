/*
 * Tracks the browser's camera permission and passes share requests on. request moves the state
 * from Prompt to Pending and starts the question, and update brings the answer back. Sharing tries
 * the browser's own sheet first and falls back to the drawn one.
 */
#include "platform/browser/browser_services.h"

#include "engine/core/log.h"

namespace fc::platform {

bool BrowserPermissions::isGranted(std::string_view name) {
  const bool granted = name == kCamera && camera_ == BrowserPermissionState::Granted;
  log_.info("permission " + std::string(name) + (granted ? ": granted" : ": not granted"));
  return granted;
}

void BrowserPermissions::request(std::string_view name) {
  const std::string key(name);
  auto record = [&](const char* outcome) { log_.info("permission " + key + " requested: " + outcome); };
  if (name != kCamera) return record("not a browser permission, not granted");
  switch (camera_) {
    case BrowserPermissionState::Granted: return record("already granted");
    case BrowserPermissionState::Pending: return record("its prompt is already open");
    case BrowserPermissionState::Denied:
      // The browser remembers a refusal and shows no prompt again; its site settings can.
      return record("refused earlier (the browser's site settings can allow it)");
    case BrowserPermissionState::Prompt:
      // Set before asking, so that an answer arriving during ask_ already finds a request pending.
      camera_ = BrowserPermissionState::Pending;
      record("the browser's prompt is open, waiting for the user's answer");
      if (ask_) ask_();
      return;
  }
}

// Pending is entered only through request, so it is ignored here. Changes that no request was
// waiting for are taken over without a log line. A return from Pending to Prompt is silent too,
// and lets the next request ask again.
void BrowserPermissions::update(BrowserPermissionState state) {
  if (state == camera_ || state == BrowserPermissionState::Pending) return;
  const bool asked = camera_ == BrowserPermissionState::Pending;
  camera_ = state;
  if (!asked) return;
  if (state == BrowserPermissionState::Granted)
    log_.info("permission " + std::string(kCamera) + ": allowed by the user");
  else if (state == BrowserPermissionState::Denied)
    log_.info("permission " + std::string(kCamera) + ": denied by the user");
}

// The title falls back to the subject, then to empty text. If there is no native function or it
// returns false, sheet_ gets the untouched request.
void BrowserShareSheet::share(const ShareRequest& request) {
  const std::string text = request.text.value_or("");
  const std::string title = request.title.value_or(request.subject.value_or(""));
  if (native_ && native_(text.c_str(), title.c_str())) {
    ++systemShares_;
    log_.info("share sheet: the browser's share sheet with '" + text + "'");
    return;
  }
  sheet_.share(request);
}

}  // namespace fc::platform
