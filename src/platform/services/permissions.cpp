/*
 * Answers permission requests from a map of remembered answers, which a policy or the user's reply
 * to a dialog fills. A request either settles at once or queues its name; answer takes the front
 * of that queue, stores the result and records it. The window variant draws the same front entry
 * and turns taps into calls of answer, so it holds no state of its own.
 */
#include "platform/services/permissions.h"

#include <algorithm>
#include <cctype>

#include "engine/core/log.h"
#include "platform/services/dialog_layout.h"

namespace fc::platform {

std::optional<PermissionPolicy> parsePermissionPolicy(std::string_view text) {
  if (text == "ask") return PermissionPolicy::Ask;
  if (text == "grant") return PermissionPolicy::Grant;
  if (text == "deny") return PermissionPolicy::Deny;
  return std::nullopt;
}

std::string readablePermissionName(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Only the first character is made upper case, as out is empty just then. The unsigned value
    // keeps toupper and tolower defined for bytes above 127.
    out += c == '_' ? ' ' : static_cast<char>(out.empty() ? std::toupper(u) : std::tolower(u));
  }
  return out;
}

HeadlessPermissions::HeadlessPermissions(Log& log, PermissionPolicy policy)
    : log_(log), policy_(policy) {}

bool HeadlessPermissions::isGranted(std::string_view name) {
  const auto it = answers_.find(name);
  // A name never answered and a name denied both read as not granted.
  const bool granted = it != answers_.end() && it->second;
  events_.push_back({PermissionEvent::Kind::Query, std::string(name), granted});
  log_.info("permission " + std::string(name) + (granted ? ": granted" : ": not granted"));
  return granted;
}

void HeadlessPermissions::request(std::string_view name) {
  const std::string key(name);
  const auto it = answers_.find(name);
  const auto record = [&](bool granted, std::string_view outcome) {
    events_.push_back({PermissionEvent::Kind::Request, key, granted});
    log_.info("permission " + key + " requested: " + std::string(outcome));
  };
  // An earlier grant wins over the policy. An earlier denial falls through, so under Ask the user
  // can be asked again.
  if (it != answers_.end() && it->second) return record(true, "already granted");
  switch (policy_) {
    case PermissionPolicy::Grant:
      answers_[key] = true;
      return record(true, "granted (policy grant)");
    case PermissionPolicy::Deny:
      answers_[key] = false;
      return record(false, "denied (policy deny)");
    case PermissionPolicy::Ask:
      // One queue entry per name, so a single answer settles every request made for it meanwhile.
      if (std::find(dialogs_.begin(), dialogs_.end(), key) != dialogs_.end())
        return record(false, "its dialog is already open");
      dialogs_.push_back(key);
      return record(false, "dialog open, waiting for the user's answer");
  }
}

bool HeadlessPermissions::answer(bool allow) {
  if (dialogs_.empty()) {
    log_.warning("permission answer: no permission dialog is open; the answer is ignored");
    return false;
  }
  // Taken out before the pop, which destroys the element that openDialog points to.
  std::string name = std::move(dialogs_.front());
  dialogs_.pop_front();
  answers_[name] = allow;
  log_.info("permission " + name + (allow ? ": allowed by the user" : ": denied by the user"));
  // The name is moved away here, so the map and the log line must have used it already.
  events_.push_back({PermissionEvent::Kind::Answer, std::move(name), allow});
  return true;
}

namespace {
// Shared by draw and tap, so the areas that react are the buttons as drawn. A canvas of 1000 by
// 1000 gives a box 860 wide and 300 high at (70, 350).
detail::DialogLayout permissionLayout(Vec2 canvas) {
  return detail::DialogLayout::centred(canvas, 0.3f);
}
}  // namespace

void WindowPermissions::draw(Painter& painter, Vec2 canvasSize) {
  const std::string* name = openDialog();
  if (!name) return;
  const auto l = permissionLayout(canvasSize);
  painter.fillRect({0, 0, canvasSize.x, canvasSize.y}, detail::kShade);
  painter.fillRect(l.box, detail::kPanel);
  painter.text(l.message, "Allow the app to use: " + readablePermissionName(*name) + "?",
               l.textSize, detail::kInk, TextAlign::Center);
  detail::drawButton(painter, l.left, "Deny", l.textSize);
  detail::drawButton(painter, l.right, "Allow", l.textSize);
}

bool WindowPermissions::tap(Vec2 p, Vec2 canvasSize) {
  if (!visible()) return false;
  const auto l = permissionLayout(canvasSize);
  if (l.right.contains(p)) answer(true);
  else if (l.left.contains(p)) answer(false);
  // A tap beside the buttons is taken too, and leaves the dialog open.
  return true;
}

}  // namespace fc::platform
