#include "engine/core/log.h"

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
  return jsonl_ != nullptr;
}

void appendJsonEscaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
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

void Log::write(LogLevel level, std::string_view message) {
  std::lock_guard guard(lock_->mutex);
  const std::int64_t frame = frame_ ? *frame_ : 0;
  const double time = time_ ? *time_ : 0.0;
  counts_[static_cast<int>(level)]++;
  if (terminal_) {
    const char* tag = level == LogLevel::Info ? "" : (level == LogLevel::Warning ? "warning: " : "error: ");
    std::fprintf(terminal_, "[%6lld %9.3f] %s%.*s\n", static_cast<long long>(frame), time, tag,
                 static_cast<int>(message.size()), message.data());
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
    std::fwrite(scratch_.data(), 1, scratch_.size(), jsonl_);
  }
  if (keep_ || observer_) {
    LogEntry entry{frame, time, level, std::string(message)};
    if (observer_) observer_(entry);
    if (keep_) entries_.push_back(std::move(entry));
  }
}

}  // namespace fc
