/*
 * Stores the list of past calls as a JSON file, words its entries for display and supplies the
 * clocks the call flow reads. readHistory() checks and parses the file, then readList() checks the
 * version and passes the newest entries to readEntry(); one bad entry empties the result and
 * yields a warning with its place. writeHistory() produces the same fields, so a change to the
 * format must be made on both sides. The functions share no state: paths, lists and messages go
 * through their parameters.
 */
#include "caller/history.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/clock_text.h"
#include "engine/content/document.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/json_position.h"

namespace fc::caller {

namespace fs = std::filesystem;

namespace {

// Indexed by the value of CallOutcome, so the order must follow the enum: Declined is 2 and gives
// "declined". The words are both shown in the menu and stored in the file, so renaming one makes
// files that hold the old word unreadable.
constexpr const char* kOutcomes[] = {"answered", "missed", "declined"};
constexpr std::size_t kMaxHistoryBytes = 256 * 1024;  // 50 entries take about 6 KiB
constexpr const char* kAfresh = "; the call list starts afresh";

const char* outcomeName(CallOutcome o) { return kOutcomes[static_cast<int>(o)]; }

class SystemClock final : public CallClock {
 public:
  double seconds() const override {
    // The steady clock's origin is arbitrary, so only differences between two readings mean
    // anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  std::int64_t epoch() const override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  // Asks for the offset at the given moment, not now, so daylight saving is that of the call's own
  // time. If the conversion fails, UTC is assumed.
  int utcOffset(std::int64_t epoch) const override {
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<int>(local.tm_gmtoff);
  }
};

class RunClock final : public CallClock {
 public:
  RunClock(const Clock& clock, std::int64_t start) : clock_(clock), start_(start) {}
  double seconds() const override { return clock_.time; }
  // Whole seconds only: a start of 1000 and a run time of 2.9 give 1002.
  std::int64_t epoch() const override { return start_ + static_cast<std::int64_t>(std::floor(clock_.time)); }
  // A fixed zero keeps the machine's time zone out of the entries, so a run's list reads the same
  // everywhere.
  int utcOffset(std::int64_t) const override { return 0; }

 private:
  const Clock& clock_;
  std::int64_t start_;
};

// "FILE: line L, column C: what; the call list starts afresh", at the value of `path`.
std::string problem(const std::string& file, const std::string& text, const std::vector<std::string>& path,
                    const std::string& what) {
  // The position is searched in the raw text by a path of keys and indices, such as "calls", "3",
  // "at".
  const TextPosition p = findJsonValue(text, path);
  return file + ": line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ": " + what + kAfresh;
}

// One entry of the file, or the reason it is not one.
bool readEntry(const DocValue& v, CallRecord& r, std::string& what, std::string& field) {
  // `field` stays empty here, so the warning points at the entry itself rather than at a member.
  if (!v.isObject()) return what = "an entry must be an object, not " + std::string(docKindName(v.kind)), false;
  const DocValue* name = v.member("name");
  const DocValue* at = v.member("at");
  const DocValue* offset = v.member("utcOffset");
  const DocValue* outcome = v.member("outcome");
  const DocValue* seconds = v.member("seconds");
  if (!name || !name->isString()) return field = "name", what = "name must be a string", false;
  // The limit of 1e15 stays below 2^53, so each accepted whole number is exact as a double and
  // fits the 64-bit integer it is cast to.
  if (!at || !at->isNumber() || at->number != std::floor(at->number) || std::fabs(at->number) > 1e15)
    return field = "at", what = "at must be a whole number of seconds since 1970", false;
  if (offset && (!offset->isNumber() || std::fabs(offset->number) > 86400.0))
    return field = "utcOffset", what = "utcOffset must be a number of seconds within a day", false;
  // May be absent, as writeHistory() leaves it out for unanswered calls. The negated comparison
  // also turns away NaN, which a plain "less than 0" would let through.
  if (seconds && (!seconds->isNumber() || !(seconds->number >= 0.0) || seconds->number > 1e9))
    return field = "seconds", what = "seconds must be a number, at least 0", false;
  r.name = name->text;
  r.at = static_cast<std::int64_t>(at->number);
  r.utcOffset = offset ? static_cast<int>(offset->number) : 0;
  r.seconds = seconds ? seconds->number : 0.0;
  // A missing outcome, or one that is not a string, matches nothing and ends in the error below.
  for (int i = 0; i < 3; ++i)
    if (outcome && outcome->isString() && outcome->text == kOutcomes[i]) {
      r.outcome = static_cast<CallOutcome>(i);
      return true;
    }
  return field = "outcome", what = "outcome must be \"answered\", \"missed\" or \"declined\"", false;
}

// The list of a parsed file, or empty with the warning.
std::vector<CallRecord> readList(const DocValue& doc, const std::string& path, const std::string& text,
                                 std::string& warning) {
  const DocValue* version = doc.isObject() ? doc.member("version") : nullptr;
  if (!version || !version->isNumber() || version->number < 1 || version->number != std::floor(version->number)) {
    warning = problem(path, text, {"version"}, "not a call list (no \"version\" number)");
    return {};
  }
  // Versions from 1 up to the current one go on to be read; a later one is refused, as its entries
  // may mean something else.
  if (version->number > kHistoryVersion) {
    char v[32];
    std::snprintf(v, sizeof v, "%.0f", version->number);
    warning = problem(path, text, {"version"}, std::string("version ") + v + " is newer than this app reads (" +
                                                   std::to_string(kHistoryVersion) + ")");
    return {};
  }
  const DocValue* calls = doc.member("calls");
  if (!calls || !calls->isArray()) {
    warning = problem(path, text, {"calls"}, "\"calls\" must be an array");
    return {};
  }
  std::vector<CallRecord> out;
  // Skips the oldest entries beyond the limit: of 60 the loop takes 10 to 59, and the first ten
  // are not even checked. The index stays the file's own, so a warning names the right entry.
  const std::size_t first = calls->items.size() > kMaxKeptCalls ? calls->items.size() - kMaxKeptCalls : 0;
  for (std::size_t i = first; i < calls->items.size(); ++i) {
    CallRecord r;
    std::string what, field;
    if (!readEntry(calls->items[i], r, what, field)) {
      std::vector<std::string> at{"calls", std::to_string(i)};
      if (!field.empty()) at.push_back(field);
      warning = problem(path, text, at, "calls[" + std::to_string(i) + "]: " + what);
      // Entries already read are dropped too, so the caller gets a whole list or none.
      return {};
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

std::string callLine(const CallRecord& r) {
  const std::int64_t local = r.at + r.utcOffset;
  // The remainder of a negative number is negative in C++, so a day is added before the second
  // remainder. At 1000 with an offset of -3600, local is -2600, which becomes 83800 seconds, or
  // minute 1396: 23:16.
  const std::int64_t minute = ((local % 86400) + 86400) % 86400 / 60;
  char day[8];
  std::snprintf(day, sizeof day, "%02d:%02d", static_cast<int>(minute / 60), static_cast<int>(minute % 60));
  std::string line = r.name + " \xc2\xb7 " + day + " \xc2\xb7 " + outcomeName(r.outcome);
  // Only an answered call has a length to show.
  if (r.outcome == CallOutcome::Answered) {
    char clock[48];
    const std::size_t n = formatCallClock(static_cast<float>(r.seconds), clock);
    line += " \xc2\xb7 " + std::string(clock, n);
  }
  return line;
}

std::unique_ptr<CallClock> systemCallClock() { return std::make_unique<SystemClock>(); }

std::unique_ptr<CallClock> runCallClock(const Clock& clock, std::int64_t startEpoch) {
  return std::make_unique<RunClock>(clock, startEpoch);
}

// The order of the tests matters: an explicit path counts even in a headless run, and only an
// empty setting is dropped there, so "default" goes on to the user's folders. With neither
// variable holding an absolute path, nothing is kept.
std::string historyPath(const std::string& setting, bool headless) {
  if (setting == "off") return {};
  if (!setting.empty() && setting != "default") return setting;
  if (setting.empty() && headless) return {};
  // The folder's variable counts only when it is an absolute path, as the convention says.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
    return (fs::path(state) / "fakecall" / "calls.json").string();
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return (fs::path(home) / ".local" / "state" / "fakecall" / "calls.json").string();
  return {};
}

std::vector<CallRecord> readHistory(const std::string& path, std::string& warning) {
  warning.clear();
  std::error_code ec;
  // No warning here, since a first launch has no file yet. A path that cannot be examined also
  // counts as missing.
  if (!fs::exists(path, ec)) return {};
  // The size is asked of a regular file only; other kinds get 0 and are turned away by the next
  // test.
  const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
  // Tested before reading, so an oversized file is never loaded into memory.
  if (ec || !fs::is_regular_file(path, ec) || size > kMaxHistoryBytes) {
    warning = path + ": not a call list (a regular file of at most " + std::to_string(kMaxHistoryBytes) + " bytes)" +
              kAfresh;
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    warning = path + ": cannot be read" + kAfresh;
    return {};
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string error;
  const std::optional<DocValue> doc = parseDocument(text, path, &error);
  if (!doc) {
    warning = error + kAfresh;
    return {};
  }
  return readList(*doc, path, text, warning);
}

bool writeHistory(const std::string& path, const std::vector<CallRecord>& calls, std::string& error) {
  DocValue list = DocValue::array();
  for (const CallRecord& r : calls) {
    DocValue e = DocValue::object();
    e.set("name", DocValue::string(r.name));
    e.set("at", DocValue::num(static_cast<double>(r.at)));
    e.set("utcOffset", DocValue::num(r.utcOffset));
    e.set("outcome", DocValue::string(outcomeName(r.outcome)));
    // Left out for the other outcomes; reading turns the absence back into 0.
    if (r.outcome == CallOutcome::Answered) e.set("seconds", DocValue::num(r.seconds));
    list.items.push_back(std::move(e));
  }
  DocValue doc = DocValue::object();
  doc.set("version", DocValue::num(kHistoryVersion));
  doc.set("calls", std::move(list));
  const std::string text = writeDocument(doc);

  std::error_code ec;
  const fs::path file(path);
  // A failure here is not reported by itself: it shows when the temporary file cannot be opened.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  // Lies in the same folder, as a rename can replace the list in one step only within one file
  // system.
  const std::string temp = path + ".tmp";
  {
    // The inner block closes the stream before the rename below.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // Tested after the flush, so that buffered data that could not be written, as on a full disk,
    // is noticed while the old list is still in place.
    if (!out) {
      error = temp + ": cannot be written";
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    // The message is built before the removal, which overwrites ec with its own result.
    error = path + ": cannot be replaced (" + ec.message() + ")";
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace fc::caller
