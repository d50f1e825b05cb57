/*
 * Screens an address by its scheme before handing it to launch, which the window variant directs
 * to the desktop. An address ends in the refused list, in the opened list, or, when launching
 * fails, only in the log.
 */
#include "platform/services/url_opener.h"

#include <SDL.h>

#include <cctype>

#include "engine/core/log.h"

namespace fc::platform {

std::string urlRefusal(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return "it holds a NUL character";
  const auto colon = url.find(':');
  // A colon in first place leaves an empty scheme, which counts as none.
  if (colon == std::string_view::npos || colon == 0) return "it has no scheme";
  std::string scheme;
  // Only this copy is lowered, so HTTPS passes and the address itself goes on unchanged.
  for (char c : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http" || scheme == "https" || scheme == "market") return "";
  return "its scheme '" + std::string(url.substr(0, colon)) + "' is not http, https or market";
}

void HeadlessUrlOpener::open(std::string_view url) {
  std::string address(url);
  if (std::string why = urlRefusal(url); !why.empty()) {
    log_.error("address not opened: '" + address + "': " + why);
    refused_.push_back(std::move(address));
    return;
  }
  std::string error;
  if (!launch(address, error)) {
    log_.error("address '" + address + "' could not be opened: " + error);
    return;
  }
  log_.info("address opened: " + address);
  // Moved last, after the launch and the log line have read it.
  opened_.push_back(std::move(address));
}

bool sdlUrlLauncher(const char* url, std::string& error) {
  if (SDL_OpenURL(url) == 0) return true;
  error = SDL_GetError();
  return false;
}

}  // namespace fc::platform
