/*
 * Forwards call times, ringing, screen-off and saved-list events to the page's `fcSchedule`
 * object, each as one direct call that returns nothing. Without that object an event is dropped
 * silently, so callers cannot tell whether it arrived.
 */
#include "platform/browser/page_schedule.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, fc_page_call_due, (double ms, const char* name), {
  if (globalThis.fcSchedule) fcSchedule.due(ms, UTF8ToString(name));
});
// The flag crosses as an int; `!!on` makes it a real script boolean.
EM_JS(void, fc_page_ringing, (int on), { if (globalThis.fcSchedule) fcSchedule.ringing(!!on); });
EM_JS(void, fc_page_screen_off, (int on), { if (globalThis.fcSchedule) fcSchedule.screenOff(!!on); });
EM_JS(void, fc_page_calls_saved, (const char* file), {
  if (globalThis.fcSchedule) fcSchedule.callsSaved(UTF8ToString(file));
});
// clang-format on

namespace fc::platform {

void pageCallDue(double ms, const std::string& name) { fc_page_call_due(ms, name.c_str()); }
void pageRinging(bool on) { fc_page_ringing(on ? 1 : 0); }
void pageScreenOff(bool on) { fc_page_screen_off(on ? 1 : 0); }
void pageCallsSaved(const std::string& file) { fc_page_calls_saved(file.c_str()); }

}  // namespace fc::platform
