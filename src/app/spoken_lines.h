#pragma once
// What `check` and `caller list` say of a caller's lines given as words to speak (a greeting
// or answers "Spoken by the phone"): which they are, and the espeak-ng voice that speaks each
// on this computer.
#include <atomic>
#include <cstdio>
#include <string>

#include "caller/profile.h"

namespace fc {

// ", spoken: greeting, answers 1, 3" for the caller list; "" when no line is given as words.
std::string spokenListing(const caller::Profile& p);

// For `check`: one line to `out` naming the spoken lines and their voices ("FILE: spoken by
// espeak-ng: greeting (de-DE, voice de+f3), answer 1 (en-GB, voice en+f3)"), and a warning to
// `err` for each that this computer cannot speak (it stays silent here; the page may still
// speak it). Returns the count of warnings.
int reportSpokenLines(const caller::Profile& p, std::FILE* out, std::FILE* err);

// Speaks the caller's lines given as words into the desktop's speech cache (the setting
// speechCache, FAKECALL_SPEECH_CACHE, else the user's cache), so that its first call finds them
// made: what `caller import` does once the caller is in place. A line that cannot be spoken is
// a warning to `err`; `stop` as speakToWav's. Returns the count of warnings.
int speakAhead(const std::string& profileDir, const std::atomic<int>* stop, std::FILE* err);

}  // namespace fc
