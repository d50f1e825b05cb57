#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/overlay.h"

namespace fc {
class Log;
}

namespace fc::platform {

// What to share. A default-constructed request is empty: no text, subject, title, files
// or target app.
struct ShareRequest {
  std::optional<std::string> text;
  std::optional<std::string> subject;
  std::optional<std::string> title;
  std::vector<std::string> files;
  std::optional<std::string> target;

  ShareRequest& setText(std::string value) {
    text = std::move(value);
    return *this;
  }
  friend bool operator==(const ShareRequest&, const ShareRequest&) = default;
};

// Shows the system's share sheet. Returns at once; the outcome is not reported. Main
// thread only.
class ShareSheet {
 public:
  virtual ~ShareSheet() = default;
  virtual void share(const ShareRequest& request) = 0;
};

// Keeps a copy of every request in order and logs each.
class HeadlessShareSheet : public ShareSheet {
 public:
  // Lifetime: `log` must outlive the sheet.
  explicit HeadlessShareSheet(Log& log) : log_(log) {}
  void share(const ShareRequest& request) override;
  const std::vector<ShareRequest>& requests() const { return requests_; }

 protected:
  Log& log_;

 private:
  std::vector<ShareRequest> requests_;
};

// Puts text on the clipboard; returns false and fills `error` when it cannot.
using ClipboardWriter = bool (*)(const char* text, std::string& error);
bool sdlClipboardWriter(const char* text, std::string& error);

// The same, and the latest request is shown over the app with its text and the controls
// "Copy" (puts the text on the clipboard and closes) and "Close". A new request replaces
// the one shown. While shown it takes every tap.
class WindowShareSheet final : public HeadlessShareSheet, public Overlay {
 public:
  // Lifetime: `log` must outlive the sheet.
  explicit WindowShareSheet(Log& log, ClipboardWriter clipboard = sdlClipboardWriter)
      : HeadlessShareSheet(log), clipboard_(clipboard) {}

  void share(const ShareRequest& request) override;
  bool visible() const override { return shown_.has_value(); }
  void draw(Painter& painter, Vec2 canvasSize) override;
  bool tap(Vec2 p, Vec2 canvasSize) override;
  // As "Close".
  bool back() override;

 private:
  ClipboardWriter clipboard_;
  std::optional<ShareRequest> shown_;
};

}  // namespace fc::platform
