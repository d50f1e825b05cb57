#pragma once
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/overlay.h"

namespace fc {
class Log;
}

namespace fc::platform {

// Runtime permissions by their platform name ("android.permission.CAMERA"). Main thread only.
class Permissions {
 public:
  virtual ~Permissions() = default;
  virtual bool isGranted(std::string_view name) = 0;
  // Returns at once; the user's answer, if any, comes later and is not reported back.
  virtual void request(std::string_view name) = 0;
};

// How requests are answered without a person at hand: ask leaves a dialog open until
// answer() settles it; grant and deny answer at once.
enum class PermissionPolicy { Ask, Grant, Deny };
std::optional<PermissionPolicy> parsePermissionPolicy(std::string_view text);

// "android.permission.RECORD_AUDIO" -> "Record audio".
std::string readablePermissionName(std::string_view name);

struct PermissionEvent {
  enum class Kind { Query, Request, Answer };
  Kind kind;
  std::string name;
  bool granted;  // Query: the answer given; Request: granted when it returned; Answer: allowed
  friend bool operator==(const PermissionEvent&, const PermissionEvent&) = default;
};

// Keeps answers in memory for its own lifetime, as the system keeps them for a process,
// records every query, request and answer in order, and logs each. A request for a
// permission already granted, or whose dialog is already open, shows nothing new.
class HeadlessPermissions : public Permissions {
 public:
  // Lifetime: `log` must outlive the permissions.
  HeadlessPermissions(Log& log, PermissionPolicy policy);

  bool isGranted(std::string_view name) override;
  void request(std::string_view name) override;

  // Settles the oldest open dialog. Returns false (and logs a warning) when none is open.
  bool answer(bool allow);
  // The permission whose dialog is shown now, if any. Lifetime: until that dialog is answered.
  const std::string* openDialog() const { return dialogs_.empty() ? nullptr : &dialogs_.front(); }
  const std::vector<PermissionEvent>& events() const { return events_; }
  PermissionPolicy policy() const { return policy_; }

 private:
  Log& log_;
  PermissionPolicy policy_;
  std::map<std::string, bool, std::less<>> answers_;
  std::deque<std::string> dialogs_;
  std::vector<PermissionEvent> events_;
};

// The same, with the open dialog drawn over the app: the permission's readable name and
// Allow and Deny buttons. While it is shown it takes every tap; the app keeps running.
class WindowPermissions final : public HeadlessPermissions, public Overlay {
 public:
  // Lifetime: `log` must outlive the permissions.
  explicit WindowPermissions(Log& log, PermissionPolicy policy = PermissionPolicy::Ask)
      : HeadlessPermissions(log, policy) {}

  bool visible() const override { return openDialog() != nullptr; }
  void draw(Painter& painter, Vec2 canvasSize) override;
  bool tap(Vec2 p, Vec2 canvasSize) override;
  // Dismissing the dialog denies, as on the phone.
  bool back() override { return visible() && answer(false); }
};

}  // namespace fc::platform
