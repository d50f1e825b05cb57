#include "engine/core/log.h"

#include <cerrno>
#include <cstring>
#include <mutex>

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
  if (jsonl_) std::fclose(jsonl_);
  delete lock_;
}

bool Log::openJsonl(const std::string& path) {
  std::lock_guard guard(lock_->mutex);
  if (jsonl_) std::fclose(jsonl_);
  jsonl_ = std::fopen(path.c_str(), "w");
  jsonlPath_ = path;
  jsonlErrno_ = 0;
  return jsonl_ != nullptr;
}

bool Log::closeJsonl(std::string* error) {
  std::lock_guard guard(lock_->mutex);
  if (jsonl_) {
    if (std::fflush(jsonl_) != 0 && !jsonlErrno_) jsonlErrno_ = errno ? errno : EIO;
    if (std::ferror(jsonl_) && !jsonlErrno_) jsonlErrno_ = EIO;
    if (std::fclose(jsonl_) != 0 && !jsonlErrno_) jsonlErrno_ = errno ? errno : EIO;
    jsonl_ = nullptr;
  }
  if (jsonlErrno_ && error) *error = jsonlPath_ + ": the log could not be written (" + std::strerror(jsonlErrno_) + ")";
  return jsonlErrno_ == 0;
}

namespace {

// The length of the valid UTF-8 sequence at text[i] (1 to 4), or 0 for an invalid byte.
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

}  // namespace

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
  if (jsonl_) {
    scratch_.clear();
    char head[96];
    std::snprintf(head, sizeof head, "{\"frame\":%lld,\"time\":%.6f,\"level\":\"",
                  static_cast<long long>(frame), time);
    scratch_ += head;
    scratch_ += toString(level);
    scratch_ += "\",\"message\":\"";
    appendJsonEscaped(scratch_, message);
    scratch_ += "\"}\n";
    if (std::fwrite(scratch_.data(), 1, scratch_.size(), jsonl_) != scratch_.size() && !jsonlErrno_)
      jsonlErrno_ = errno ? errno : EIO;
  }
  if (keep_ || observer_) {
    LogEntry entry{frame, time, level, std::string(message)};
    if (observer_) observer_(entry);
    if (keep_) entries_.push_back(std::move(entry));
  }
}

}  // namespace fc
