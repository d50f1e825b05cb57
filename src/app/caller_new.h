#pragma once
#include <string>
#include <vector>

namespace fc {

// `fakecall caller new DIR --name NAME --photo FILE [--video FILE] [--message ASK ANSWER]...
//  [--greeting TEXT] [--ringtone FILE] [--ring-for SECONDS] [--voice ESPEAK_VOICE]`:
// writes a complete profile folder; answers and the greeting are spoken into WAV files.
// The folder appears whole or not at all. Exit code.
int callerNewCommand(const std::vector<std::string>& args);

}  // namespace fc
