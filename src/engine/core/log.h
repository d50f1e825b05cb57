#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fc {

enum class LogLevel { Info, Warning, Error };
std::string_view toString(LogLevel level);

struct LogEntry {
  std::int64_t frame = 0;
  double time = 0.0;
  LogLevel level = LogLevel::Info;
  std::string message;
};

// The one log of a run. Lines carry the frame and time of the clock that owns the log.
// Main thread for app lines; services on other threads post through the main queue
// or call `write` under their own ordering (the log itself is locked, so it is safe).
class Log {
 public:
  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void info(std::string_view message) { write(LogLevel::Info, message); }
  void warning(std::string_view message) { write(LogLevel::Warning, message); }
  void error(std::string_view message) { write(LogLevel::Error, message); }
  void write(LogLevel level, std::string_view message);

  // The frame and time that lines carry from now on; the clock's owner sets them as each
  // frame begins. Lines written on any thread read them safely.
  void setNow(std::int64_t frame, double time);
  // Human-readable lines on this stream (stderr by default; nullptr for none).
  // Lifetime: the stream must stay open while the log writes to it; setTerminal(nullptr) ends it.
  void setTerminal(std::FILE* out) { terminal_ = out; }
  // Only lines of this level and above reach the terminal (every line still reaches the
  // JSON Lines file, the kept entries and the observer).
  void setTerminalLevel(LogLevel least) { terminalLevel_ = least; }
  // A status line stands on the terminal (window mode): each log line first clears it.
  void setTerminalStatusLine(bool on) { statusLine_ = on; }
  // JSON Lines: {"frame":..,"time":..,"level":..,"message":..}. Returns false if the
  // file cannot be opened. Each line reaches the file whole or not at all, however the
  // process ends: one write(2) per line, nothing buffered, and a line that a full disk cut
  // is taken back out. After the first line that could not be written no more are written,
  // so the file is always a true beginning of the log.
  bool openJsonl(const std::string& path);
  // Closes the JSON Lines file. False with a message naming the file if any line of it
  // could not be written (a full disk), now or before.
  bool closeJsonl(std::string* error);
  // Keep every entry in memory (tests and the demo read them back).
  void setKeep(bool keep) { keep_ = keep; }
  // Lifetime: the list lives as long as the log; an entry in it stays put only until the next
  // line or clearEntries().
  const std::vector<LogEntry>& entries() const { return entries_; }
  void clearEntries() { entries_.clear(); }
  // Extra observer of every line (called under the log's lock; keep it short).
  // Lifetime: it and what it captures are kept until the next setObserver (setObserver({})
  // ends it) or the log's end, and called on whichever thread writes a line.
  void setObserver(std::function<void(const LogEntry&)> observer) { observer_ = std::move(observer); }

  // Counts since the log was created, for summaries.
  std::size_t count(LogLevel level) const { return counts_[static_cast<int>(level)]; }

 private:
  std::int64_t frame_ = 0;  // both under the log's lock
  double time_ = 0.0;
  std::FILE* terminal_ = stderr;
  LogLevel terminalLevel_ = LogLevel::Info;
  bool statusLine_ = false;
  void writeJsonlLine();  // scratch_, under the lock
  int jsonlFd_ = -1;
  long long jsonlBytes_ = 0;  // the whole lines written so far
  std::string jsonlPath_;
  int jsonlErrno_ = 0;
  bool keep_ = false;
  std::vector<LogEntry> entries_;
  std::function<void(const LogEntry&)> observer_;
  std::size_t counts_[3] = {0, 0, 0};
  std::string scratch_;
  struct Lock;
  Lock* lock_;
};

// The length (1 to 4) of the valid UTF-8 sequence at text[i], with its code point in `cp`;
// 0 when the byte there does not start one (overlong forms and surrogates are not valid).
std::size_t utf8Length(std::string_view text, std::size_t i, std::uint32_t& cp);

// JSON string escaping for log lines and reports. The result is always valid UTF-8: a byte
// that is not part of a valid UTF-8 sequence becomes U+FFFD.
void appendJsonEscaped(std::string& out, std::string_view text);
// A message as it may reach a terminal: control characters (C0, DEL, C1) and invalid UTF-8
// bytes are written as \xHH or \uHHHH, so no text can drive the terminal.
void appendTerminalSafe(std::string& out, std::string_view text);

// Every line a command prints to a terminal (stdout or stderr) goes out through here (or
// through a Log): each line of `text` made safe by appendTerminalSafe, the '\n' that end
// lines kept, in one write.
void printTerminal(std::FILE* out, std::string_view text);
// printf-style formatting, then printTerminal.
void printfTerminal(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// For a signal handler that ends the process (async-signal-safe): ends it by `sig`'s default
// action now, or, while a thread is writing a line of a JSON Lines log, as soon as that
// line is whole.
void endProcessBetweenLines(int sig);

}  // namespace fc
