#pragma once
// The page's voices: the browser's speech synthesis, told each line as it shows.
#include <memory>

#include "platform/speech/speech_service.h"

namespace fc::platform {

// Speaks through the page (fcWeb.speak); makes no sounds. Browser build only.
std::unique_ptr<Speech> makePageSpeech();

}  // namespace fc::platform
