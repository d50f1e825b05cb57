#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "caller/profile.h"
#include "engine/content/document.h"
#include "platform/speech/speech.h"

namespace fc {

// `fakecall caller new DIR --name NAME --photo FILE [--video FILE] [--message ASK ANSWER]...
//  [--greeting TEXT] [--ringtone FILE] [--ring-for SECONDS] [--voice ESPEAK_VOICE] [--label TEXT]
//  [--language LANG] [--voice-gender male|female] [--no-video-sound]`:
// writes a complete profile folder; answers and the greeting are spoken into WAV files, by
// the voice --voice names, else by one of the language (the user's locale's by default) and
// gender asked for.
// The folder is built as the hidden `.DIR.partial` beside DIR and renamed when whole; SIGINT,
// SIGTERM or SIGHUP on the way remove it and end with 128 + the signal. A leftover one (the
// process was killed) is named and kept. Exit code: 0 written (or help shown), 2 for a bad
// argument, 1 for anything else.
int callerNewCommand(const std::vector<std::string>& args);

// Caps on the texts, in characters (code points): the profile reader's (caller/profile.h).
inline constexpr std::size_t kMaxCallerNameChars = caller::kMaxNameChars;
using caller::kMaxAskChars;
using caller::kMaxSpokenChars;
// The folder's name is the profile's id: room for `.NAME.partial` under the 255-byte limit
// of a file name.
inline constexpr std::size_t kMaxFolderNameBytes = 128;

struct CallerNewArgs {
  bool help = false;  // --help or -h: nothing else is checked
  std::string dir, name, label, photo, video, ringtone, greeting = "Hi! Can you see me?";
  double ringFor = caller::kDefaultRingFor;
  bool videoSound = true;  // --no-video-sound: false
  std::vector<std::pair<std::string, std::string>> messages;  // ask, answer
  platform::SpeechVoice voice;
  bool voiceGiven = false;   // --voice: the voice itself, not chosen
  std::string language;      // --language as given; empty: the user's locale's
  std::string gender;        // --voice-gender as given: "male", "female" or empty (female)
  bool listen = false;       // --listen: the profile's "listen", with its listening signs spoken
  double turnPause = 0.7;     // --turn-pause, seconds
  std::string goodbye;       // --goodbye: the closing line
};

// The three short listening signs spoken for a listening caller in the language of an
// espeak-ng voice ("mm-hmm", "yes", "right" in English); hums in a language without a list.
std::array<std::string, 3> listeningSigns(const std::string& voice);

// Reads and checks the arguments without touching any file: every text UTF-8, without
// control characters and within its cap, the folder's name usable, numbers plain decimals
// in range. False with one message naming the option.
bool parseCallerNewArgs(const std::vector<std::string>& args, CallerNewArgs& out, std::string& error);

// Why the voice options cannot be taken, by their form alone ("" when they can): --voice with
// --language or --voice-gender, a gender other than male or female, a language code not of
// letters, digits, '-' and '_'.
std::string voiceOptionsRefusal(const CallerNewArgs& c);

// How choosing the voice went: chosen, a language espeak-ng lacks (a usage error), or
// espeak-ng unusable.
enum class VoiceChoice { Chosen, NoSuchLanguage, NoSynthesiser };
// Sets c.voice.name from --language (or the user's locale, or English when espeak-ng lacks
// the locale's language: `notice` then says so) and --voice-gender, unless --voice named it.
// Reads espeak-ng's voices; writes nothing.
VoiceChoice chooseVoice(CallerNewArgs& c, std::string& error, std::string& notice);

// Why `dir` cannot be a new profile folder by its name (its last part is the profile's id):
// empty, '.' or '..', not UTF-8 text or holding control characters, over
// kMaxFolderNameBytes, hidden or ending in '.partial'. "" when it can.
std::string profileFolderRefusal(const std::string& dir);

// The extension a copied file keeps (".png" of "Me.PNG"): lower case; "" without one.
std::string copiedExtension(const std::string& file);

// caller.json for checked arguments, naming the copied files (empty: none) and answerN.wav.
DocValue callerDocument(const CallerNewArgs& c, const std::string& photo, const std::string& video,
                        const std::string& ringtone);

}  // namespace fc
