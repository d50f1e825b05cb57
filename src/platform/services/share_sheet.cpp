/*
 * Records and logs each share request, and in the window variant also keeps the latest one as the
 * sheet on screen. That kept request is the whole state of the sheet: draw and tap do nothing
 * without it, and both buttons and back end by clearing it.
 */
#include "platform/services/share_sheet.h"

#include <SDL.h>

#include "engine/core/log.h"
#include "platform/services/dialog_layout.h"

namespace fc::platform {

namespace {

// A request with text hi and two files reads: share sheet shown with text "hi", 2 file(s).
std::string describe(const ShareRequest& r) {
  std::string out = "share sheet shown with";
  bool any = false;
  const auto field = [&](const char* what, const std::optional<std::string>& v) {
    // A field that is set but empty is still listed, as a pair of quotes; only an unset one is
    // left out.
    if (!v) return;
    out += any ? ", " : " ";
    out += what;
    out += " \"" + *v + "\"";
    any = true;
  };
  field("text", r.text);
  field("subject", r.subject);
  field("title", r.title);
  field("target", r.target);
  if (!r.files.empty()) {
    out += any ? ", " : " ";
    out += std::to_string(r.files.size()) + " file(s)";
    any = true;
  }
  if (!any) out += " an empty request";
  return out;
}

// One layout for draw and tap, so taps land on the buttons as drawn.
detail::DialogLayout shareLayout(Vec2 canvas) { return detail::DialogLayout::centred(canvas, 0.36f); }

}  // namespace

void HeadlessShareSheet::share(const ShareRequest& request) {
  requests_.push_back(request);
  log_.info(describe(request));
}

bool sdlClipboardWriter(const char* text, std::string& error) {
  if (SDL_SetClipboardText(text) == 0) return true;
  error = SDL_GetError();
  return false;
}

void WindowShareSheet::share(const ShareRequest& request) {
  HeadlessShareSheet::share(request);
  shown_ = request;
}

void WindowShareSheet::draw(Painter& painter, Vec2 canvasSize) {
  if (!shown_) return;
  const auto l = shareLayout(canvasSize);
  painter.fillRect({0, 0, canvasSize.x, canvasSize.y}, detail::kShade);
  painter.fillRect(l.box, detail::kPanel);
  painter.text(l.message, shown_->text.value_or(""), l.textSize, detail::kInk, TextAlign::Center);
  detail::drawButton(painter, l.left, "Copy", l.textSize);
  detail::drawButton(painter, l.right, "Close", l.textSize);
}

bool WindowShareSheet::tap(Vec2 p, Vec2 canvasSize) {
  if (!shown_) return false;
  const auto l = shareLayout(canvasSize);
  if (l.left.contains(p)) {
    std::string error;
    // The temporary string lives until the call returns, so the pointer is good only during it. A
    // request without text copies an empty string.
    if (clipboard_(shown_->text.value_or("").c_str(), error))
      log_.info("share sheet: text copied to the clipboard");
    else
      log_.error("share sheet: could not copy the text to the clipboard: " + error);
    // The sheet closes even when the copy failed; the log alone tells of it.
    shown_.reset();
  } else if (l.right.contains(p)) {
    back();
  }
  return true;
}

bool WindowShareSheet::back() {
  if (!shown_) return false;
  log_.info("share sheet closed");
  shown_.reset();
  return true;
}

}  // namespace fc::platform
