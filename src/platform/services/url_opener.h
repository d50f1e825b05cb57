#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace fc {
class Log;
}

namespace fc::platform {

// Hands an address to the program that handles it. Returns at once; nothing comes back.
// Main thread only.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open(std::string_view url) = 0;
};

// Why `url` must not be opened, or "" when it may: only http, https and market addresses
// (scheme in any case) are handed on, and never one holding a NUL character, which would
// cut the address short on its way to the system.
std::string urlRefusal(std::string_view url);

// Checks each address, logs it and keeps it: opened() in order, refused() in order. It
// opens nothing itself.
class HeadlessUrlOpener : public UrlOpener {
 public:
  // Lifetime: `log` must outlive the opener.
  explicit HeadlessUrlOpener(Log& log) : log_(log) {}
  void open(std::string_view url) final;
  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<std::string>& refused() const { return refused_; }

 protected:
  // Hands a checked address on; returns false and fills `error` when that fails.
  virtual bool launch(const std::string&, std::string&) { return true; }

 private:
  Log& log_;
  std::vector<std::string> opened_;
  std::vector<std::string> refused_;
};

// Launches a checked address as one argument, with no shell in between.
using UrlLauncher = bool (*)(const char* url, std::string& error);
bool sdlUrlLauncher(const char* url, std::string& error);

// The same, and every checked address is handed to the desktop (SDL_OpenURL by default).
class WindowUrlOpener final : public HeadlessUrlOpener {
 public:
  // Lifetime: `log` must outlive the opener.
  explicit WindowUrlOpener(Log& log, UrlLauncher launcher = sdlUrlLauncher)
      : HeadlessUrlOpener(log), launcher_(launcher) {}

 protected:
  bool launch(const std::string& url, std::string& error) override {
    return launcher_(url.c_str(), error);
  }

 private:
  UrlLauncher launcher_;
};

}  // namespace fc::platform
