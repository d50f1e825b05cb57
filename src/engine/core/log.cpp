#include "engine/core/log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace fc {

struct Log::Lock {
  std::mutex mutex;
};

std::string_view toString(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

Log::Log() : lock_(new Lock) { scratch_.reserve(256); }

Log::~Log() {
  if (jsonlFd_ >= 0) ::close(jsonlFd_);
  delete lock_;
}

bool Log::openJsonl(const std::string& path) {
  std::lock_guard guard(lock_->mutex);
  if (jsonlFd_ >= 0) ::close(jsonlFd_);
  jsonlFd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  jsonlBytes_ = 0;
  jsonlPath_ = path;
  jsonlErrno_ = 0;
  return jsonlFd_ >= 0;
}

bool Log::closeJsonl(std::string* error) {
  std::lock_guard guard(lock_->mutex);
  if (jsonlFd_ >= 0) {
    if (::close(jsonlFd_) != 0 && !jsonlErrno_) jsonlErrno_ = errno ? errno : EIO;
    jsonlFd_ = -1;
  }
  if (jsonlErrno_ && error) *error = jsonlPath_ + ": the log could not be written (" + std::strerror(jsonlErrno_) + ")";
  return jsonlErrno_ == 0;
}

namespace {

// A signal that is to end the process while a line is being written waits for the line:
// the writer counts itself in before it writes and, on its way out, ends the process for
// a signal that came meanwhile. Sequentially consistent, so either the handler sees the
// writer in, or the writer sees the signal before it writes a byte.
std::atomic<int> gLinesInFlight{0};
std::atomic<int> gEndSignal{0};

void endNow(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // A handler runs with its signal blocked, and another thread may block it for good.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
}

class LineInFlight {
 public:
  LineInFlight() {
    gLinesInFlight.fetch_add(1);
    if (const int sig = gEndSignal.load()) endNow(sig);
  }
  ~LineInFlight() {
    if (gLinesInFlight.fetch_sub(1) == 1)
      if (const int sig = gEndSignal.load()) endNow(sig);
  }
  LineInFlight(const LineInFlight&) = delete;
  LineInFlight& operator=(const LineInFlight&) = delete;
};

}  // namespace

void endProcessBetweenLines(int sig) {
  gEndSignal.store(sig);
  if (gLinesInFlight.load() == 0) endNow(sig);
}

void Log::writeJsonlLine() {
  if (jsonlFd_ < 0 || jsonlErrno_) return;
  const LineInFlight inFlight;
  std::size_t done = 0;
  while (done < scratch_.size()) {
    const ssize_t n = ::write(jsonlFd_, scratch_.data() + done, scratch_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      jsonlErrno_ = n < 0 && errno ? errno : ENOSPC;
      // A cut line is taken back; a pipe or a device cannot, and says so by failing.
      if (done > 0 && ::ftruncate(jsonlFd_, jsonlBytes_) != 0) {
      }
      return;
    }
  }
  jsonlBytes_ += static_cast<long long>(done);
}

std::size_t utf8Length(std::string_view text, std::size_t i, std::uint32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t n;
  std::uint32_t min;
  if (c >= 0xc2 && c <= 0xdf) n = 2, cp = c & 0x1f, min = 0x80;
  else if (c >= 0xe0 && c <= 0xef) n = 3, cp = c & 0x0f, min = 0x800;
  else if (c >= 0xf0 && c <= 0xf4) n = 4, cp = c & 0x07, min = 0x10000;
  else return 0;
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

void appendTerminalSafe(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = utf8Length(text, i, cp);
    if (n == 0) {
      const auto u = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
      ++i;
      continue;
    }
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0)) {
      out += cp < 0x80 ? "\\x" : "\\u00";
      out += hex[(cp >> 4) & 15];
      out += hex[cp & 15];
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
}

void printTerminal(std::FILE* out, std::string_view text) {
  std::string safe;
  safe.reserve(text.size() + 16);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    appendTerminalSafe(safe, text.substr(start, end - start));
    if (end < text.size()) safe += '\n';
    start = end + 1;
  }
  std::fwrite(safe.data(), 1, safe.size(), out);
}

void printfTerminal(std::FILE* out, const char* format, ...) {
  char small[512];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (n >= static_cast<int>(sizeof small)) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  } else if (n > 0) {
    text.assign(small, static_cast<std::size_t>(n));
  }
  va_end(again);
  printTerminal(out, text);
}

void appendJsonEscaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      std::uint32_t cp = 0;
      const std::size_t n = utf8Length(text, i, cp);
      if (n == 0) {
        out += "\\ufffd";
      } else {
        out.append(text.substr(i, n));
        i += n - 1;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
}

void Log::setNow(std::int64_t frame, double time) {
  std::lock_guard guard(lock_->mutex);
  frame_ = frame;
  time_ = time;
}

void Log::write(LogLevel level, std::string_view message) {
  std::lock_guard guard(lock_->mutex);
  const std::int64_t frame = frame_;
  const double time = time_;
  counts_[static_cast<int>(level)]++;
  if (terminal_ && level >= terminalLevel_) {
    if (statusLine_) std::fputs("\r\033[K", terminal_);
    const char* tag = level == LogLevel::Info ? "" : (level == LogLevel::Warning ? "warning: " : "error: ");
    char head[64];
    std::snprintf(head, sizeof head, "[%6lld %9.3f] %s", static_cast<long long>(frame), time, tag);
    scratch_.assign(head);
    appendTerminalSafe(scratch_, message);
    scratch_ += '\n';
    std::fwrite(scratch_.data(), 1, scratch_.size(), terminal_);
  }
  if (jsonlFd_ >= 0 && !jsonlErrno_) {
    scratch_.clear();
    char head[96];
    std::snprintf(head, sizeof head, "{\"frame\":%lld,\"time\":%.6f,\"level\":\"",
                  static_cast<long long>(frame), time);
    scratch_ += head;
    scratch_ += toString(level);
    scratch_ += "\",\"message\":\"";
    appendJsonEscaped(scratch_, message);
    scratch_ += "\"}\n";
    writeJsonlLine();
  }
  if (keep_ || observer_) {
    LogEntry entry{frame, time, level, std::string(message)};
    if (observer_) observer_(entry);
    if (keep_) entries_.push_back(std::move(entry));
  }
}

}  // namespace fc
