#pragma once
// Caller profiles: a folder `callers/<id>/` of a content folder (or anywhere) holding
// caller.json and the files it names:
//   { "name": "Emma", "label": "Mobile", "photo": "photo.png", "video": "video.webm" | "frames/",
//     "ringtone": "ring.wav", "greeting": "hello.wav", "ringFor": 30,
//     "messages": [ { "ask": "Where are you?", "answer": "At the station.", "voice": "a1.wav" | null } ] }
// File names are relative to the profile folder and never leave it: a profile is read as
// untrusted, through the content boundary (engine/runtime/assets.h) with the profile folder as
// its content folder, within the caps below and those of pictures, sounds and videos.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fc {
class ImageAsset;
namespace audio {
class AudioClip;
}
}  // namespace fc

namespace fc::caller {

inline constexpr std::size_t kMaxMessages = 8;
// A frames folder: at most 600 PNG frames (50 s at 12 frames a second), and its frames with the
// photo at most kMaxContentImagePixels (64 Mi pixels, 256 MiB decoded), checked from their
// headers before any is decoded.
inline constexpr std::size_t kMaxFrames = 600;
inline constexpr float kDefaultRingFor = 30.0f;
inline constexpr float kDefaultVideoFps = 12.0f;
inline constexpr const char* kProfileFile = "caller.json";
// A label under the name ("Mobile", "+44 20 7946 0958"): one line under the name of the
// incoming screen at its font size, with room for a number written with spaces and a word.
inline constexpr std::size_t kMaxLabelChars = 40;
// Caps on the texts, in characters (code points). A name fits one line of the incoming
// screen; an ask fits a tappable bubble in a few lines; an answer or a greeting of 500
// characters is about 35 s of speech, longer than any answer a call waits for.
inline constexpr std::size_t kMaxNameChars = 64;
inline constexpr std::size_t kMaxAskChars = 200;
inline constexpr std::size_t kMaxSpokenChars = 500;
// How long a call rings before it is missed, in seconds.
inline constexpr float kMinRingFor = 1.0f;
inline constexpr float kMaxRingFor = 600.0f;
// An id (the profile folder's name) made from a name: at most this many characters.
inline constexpr std::size_t kMaxIdChars = 40;

// The rules of a caller as one table, for whatever checks a caller before the reader does
// (the page's form reads it through its module): every cap above and those of the files,
// the fields caller.json must have, and the ring time's range. A JSON object:
// {"nameChars": 64, ..., "required": ["name", "photo", "messages"], "ringFor": {"min": 1,
// "max": 600, "default": 30}}.
std::string rulesJson();
// A listening caller: the pause that ends the user's turn, and its listening signs.
inline constexpr float kDefaultTurnPause = 0.7f;
inline constexpr float kMinTurnPause = 0.3f;
inline constexpr float kMaxTurnPause = 3.0f;
inline constexpr std::size_t kMaxFillers = 3;

struct Message {
  std::string ask;
  std::string answer;
  std::string voice;  // file in the profile folder; empty when the answer has no voice
  // "speak": {"lang": "en-GB", "voice": "NAME"}: the answer spoken by the device's own
  // voices when it appears (the browser's in the page; on a computer espeak-ng's, made once
  // and kept in the speech cache); a `voice` file plays instead where there is one.
  // speakLang is empty without it.
  std::string speakLang;
  std::string speakVoice;  // a voice's name; empty: the platform's voice for speakLang
};

struct Profile {
  std::string id;    // the folder's name
  std::string dir;   // the folder
  std::string file;  // dir/caller.json, as errors name it
  std::string name;
  std::string label;  // shown under the name; empty: none
  std::string photo;
  std::string video;     // a video file, or a folder of numbered PNG frames ("frames/")
  float videoFps = kDefaultVideoFps;  // PNG frames only
  bool videoSound = true;  // false: the video file's sound track is not played
  std::string ringtone;  // may be empty: no ringtone
  std::string greeting;  // may be empty: no greeting
  // "greetingSpeak": {"text", "lang", "voice"}: a greeting spoken by the device's voices when
  // the call is answered, as a message's "speak" (the desktop plays only `greeting`).
  std::string greetingText, greetingLang, greetingVoice;
  float ringFor = kDefaultRingFor;
  std::vector<Message> messages;
  // A note for whoever reads the file (`caller new` says which voice spoke); never shown.
  std::string note;
  // "listen": the caller answers when the user stops speaking (see src/listen), after a
  // pause of turnPause seconds; "fillers": its short listening signs; "goodbye": its closing
  // line when the answers are used up ({"text", "voice"}), after which it ends the call.
  bool listen = false;
  float turnPause = kDefaultTurnPause;
  std::vector<std::string> fillers;
  bool hasGoodbye = false;
  std::string goodbyeText, goodbye;

  // dir/relative.
  std::string path(const std::string& relative) const;
};

// Reads and checks dir/caller.json: the fields' types, a non-empty name, 1 to 8 messages
// with non-empty texts, ringFor and videoFps in their ranges, and that every named file is a
// regular file (a folder for a frames video) inside the folder, by its real path, within its
// size cap. Appends "FILE: FIELD: what" errors and returns nullopt on any. Never throws for
// anything on the disk (loops, FIFOs, missing folders).
std::optional<Profile> readProfile(const std::string& dir, std::vector<std::string>& errors);

// Everything a call with this caller shows and plays, decoded.
struct Media {
  std::shared_ptr<const ImageAsset> photo;  // null from openMedia
  std::vector<std::shared_ptr<const ImageAsset>> frames;  // PNG frames form
  std::string videoFile;                                  // video file form (decoded while playing)
  std::shared_ptr<const audio::AudioClip> ringtone, greeting;
  std::vector<std::shared_ptr<const audio::AudioClip>> voices;  // one per message, null without
  std::vector<std::shared_ptr<const audio::AudioClip>> fillers;  // those that decode
  std::shared_ptr<const audio::AudioClip> goodbye;
};

// Decodes the photo, the frames or probes the video file (its header and container only),
// and the sounds, through the same boundary and caps: what `fakecall check` makes of a
// profile. Appends "FILE: FIELD: what" errors and returns nullopt on any.
std::optional<Media> loadMedia(const Profile& p, std::vector<std::string>& errors);

// Every check loadMedia makes before it decodes, with the same errors: the photo's and the
// frames' sizes from their headers, the sounds' formats and lengths from theirs, and the caps
// of them all together; a video file only as a file (inside the folder, regular, its size
// cap), as probing it needs the video decoder. Decodes nothing. False on any.
bool checkMedia(const Profile& p, std::vector<std::string>& errors);

// What a call with this caller plays, decoded when it starts: as loadMedia, with the same
// errors, but whatever decodes is kept (a missing sound is null), the photo is only checked
// from its header (openPhoto decodes it for the frames that show it) and the video file is
// probed (its caps) and named for its player, or left out with its error. Each file is first checked again as readProfile checks it,
// so that one gone since gives the error `check` gives.
Media openMedia(const Profile& p, std::vector<std::string>& errors);
// The photo alone, decoded as loadMedia does it (nullptr and its error on a failure).
std::shared_ptr<const ImageAsset> openPhoto(const Profile& p, std::vector<std::string>& errors);

// Why `text` cannot be a one-line (or, with `lines`, a many-line) text of at most `maxChars`
// characters: "is not UTF-8 text (byte 0xFF at byte 4)", "holds a control character (U+001B at
// character 5)" or "has 41 characters; at most 40". "" when it can.
std::string textProblem(std::string_view text, std::size_t maxChars, bool lines);

// The id a caller of this name is kept as, from its letters and digits: Latin letters folded
// to plain lower case ASCII ("Jürgen Müller" is "jurgen-muller", "Łódź" "lodz", "Straße"
// "strasse"), Greek and Cyrillic letters lower-cased and kept, letters of other scripts
// kept as they are (UTF-8), everything else a single '-' between them; at most kMaxIdChars
// characters; "caller" when nothing is left. Then the first of ID, ID-2, ID-3, ... that
// `taken` says is free.
std::string callerId(std::string_view name, const std::function<bool(const std::string&)>& taken);

// The profile folders of a content folder: callers/*/ holding a caller.json (whatever it is:
// a broken one is listed, to be reported), by id. A folder whose name starts with a dot or
// ends in ".partial" is a profile being made and is never listed.
std::vector<std::string> profileDirs(const std::string& contentDir);

// Whether `dir` is a folder holding a caller.json (a profile folder, not a content folder).
bool isProfileDir(const std::string& dir);

// The folder a --caller value names: a profile id of the content, else a folder with a
// caller.json. Empty when neither exists.
std::string resolveProfileDir(const std::string& contentDir, const std::string& idOrDir);

}  // namespace fc::caller
