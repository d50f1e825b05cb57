#pragma once
// What the page does around a scheduled call and a ringing one (web/schedule.js, its
// `fcSchedule`), web build only: the notification at the due time while the page is hidden,
// the vibration with the ring, the page's own controls hidden under the screen-off view, and
// the call list copied into the origin's storage after each write.
#include <string>

namespace fc::platform {

// A call from `name` is due in `ms` milliseconds; a negative `ms`: none is scheduled.
void pageCallDue(double ms, const std::string& name);
void pageRinging(bool on);
void pageScreenOff(bool on);
// The app wrote the call list, or the chosen caller beside it, to `file` (of the app's file
// system).
void pageCallsSaved(const std::string& file);

}  // namespace fc::platform
