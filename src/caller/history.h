#pragma once
// The call list kept between launches (a small JSON file, written whole through a temporary
// file and a rename), and the clock the call flow reads: a scheduled call is due at a time
// of this clock, and a call's entry gives the time of day it came in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fc {
struct Clock;
}

namespace fc::caller {

enum class CallOutcome { Answered, Missed, Declined };

struct CallRecord {
  std::string name;
  std::int64_t at = 0;    // when it came in: seconds since 1970-01-01 UTC
  int utcOffset = 0;      // the local time's offset from UTC then, seconds east
  double seconds = 0.0;   // how long it was answered
  CallOutcome outcome = CallOutcome::Answered;
};

// The list keeps the newest calls only.
inline constexpr std::size_t kMaxKeptCalls = 50;
// The file's format; a file of a later one is ignored (a newer app wrote it).
inline constexpr int kHistoryVersion = 1;

// One entry of the menu's list: "Emma · 14:32 · answered · 01:05", "Emma · 14:32 · missed".
// The time of day is the local time it came in; the length is written as the call clock
// writes it (formatCallClock), so the list repeats what the call screen showed.
std::string callLine(const CallRecord& r);

// The clock of the call flow. Deterministic runs use the run's own clock, so they never read
// the real time of day; the others the platform's.
class CallClock {
 public:
  virtual ~CallClock() = default;
  // Steady seconds (never stepped back by a change of the time of day): the countdown's.
  virtual double seconds() const = 0;
  // Seconds since 1970-01-01 UTC.
  virtual std::int64_t epoch() const = 0;
  // The local time's offset from UTC at `epoch`, seconds east.
  virtual int utcOffset(std::int64_t epoch) const = 0;
};

// The machine's clocks: the steady clock, the time of day and its time zone (in the browser,
// the page's performance.now() and Date.now()).
std::unique_ptr<CallClock> systemCallClock();
// The run's clock (which must outlive it): seconds are the run's time, the time of day is
// `startEpoch` plus the run's whole seconds, in UTC.
std::unique_ptr<CallClock> runCallClock(const Clock& clock, std::int64_t startEpoch = 0);

// Where the list is kept, from the setting "history": "off" keeps nothing; a path keeps it
// there; unset, "" or "default" keeps it under the user's state folder
// ($XDG_STATE_HOME/fakecall/calls.json, else ~/.local/state/fakecall/calls.json), except
// in headless runs (which keep nothing unless asked, "default" asking). "" = keep nothing.
std::string historyPath(const std::string& setting, bool headless);

// The kept list, oldest first (at most kMaxKeptCalls, the newest). A missing file is an
// empty list; a file that is not a list of this format, or of a newer version, is an empty
// list and `warning` says why, naming the file and the place in it.
std::vector<CallRecord> readHistory(const std::string& path, std::string& warning);
// Writes the list whole (its folder made when missing): into a temporary file next to it,
// then renamed over it, so the file is always the old list or the new one. False with the
// reason in `error`.
bool writeHistory(const std::string& path, const std::vector<CallRecord>& calls, std::string& error);

}  // namespace fc::caller
