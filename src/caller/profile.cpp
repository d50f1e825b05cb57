#include "caller/profile.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "caller/archive.h"
#include "engine/audio/clip.h"
#include "engine/content/document.h"
#include "engine/core/log.h"
#include "engine/runtime/assets.h"
#include "engine/ui/components.h"
#include "engine/video/video_file.h"

namespace fc::caller {

namespace fs = std::filesystem;

namespace {

// How the content boundary names a profile's folder in its errors.
constexpr const char* kOwner = "profile";

// In the browser a caller's sounds arrive after the menu's first frame (the page fetches them
// then, and a read before would fetch them on the spot): there the menu checks them only as
// files (readProfile) and the call that plays them reads their headers (openMedia).
#ifdef __EMSCRIPTEN__
constexpr bool kSoundHeadersReadAhead = false;
#else
constexpr bool kSoundHeadersReadAhead = true;
#endif

// A file name of the profile that stays inside its folder.
bool safeRelative(const std::string& name) {
  if (name.empty()) return false;
  const fs::path p(name);
  if (p.is_absolute()) return false;
  return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

// A folder of callers/ that is a profile being made, never one to list.
bool beingMade(const std::string& name) { return name.empty() || name[0] == '.' || name.ends_with(".partial"); }

// Whether dir holds an entry caller.json of any kind (a broken link too, to be reported).
bool hasProfileFile(const fs::path& dir) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(dir / kProfileFile, ec));
}

// The boundary's error for dir/name, said of the field's file: "file 'NAME' not found",
// "file 'NAME': symbolic links that loop"; other errors as they are.
std::string fileRefusal(const std::string& dir, const std::string& name, const std::string& why) {
  const std::string shown = (fs::path(dir) / name).string();
  if (why.rfind(shown + ": ", 0) != 0) return why;
  const std::string what = why.substr(shown.size());
  return what == ": file not found" ? "file '" + name + "' not found" : "file '" + name + "'" + what;
}

// Why dir/name is not a regular file of at most `maxBytes` inside the folder by its real path
// (or a folder there when allowed), as the profile's errors say it; "" when it is.
std::string fileProblem(const std::string& dir, const std::string& name, std::size_t maxBytes, bool folderAllowed) {
  std::string why;
  const std::string real = realContentPath(dir, name, &why, kOwner);
  std::error_code ec;
  if (!real.empty() && fs::is_directory(real, ec)) {
    if (folderAllowed) return {};
    why = (fs::path(dir) / name).string() + ": is a folder, not a file";
  } else if (!real.empty() && !openContentFile(dir, name, maxBytes, nullptr, &why, kOwner).empty()) {
    return {};
  }
  return fileRefusal(dir, name, why);
}

class Reader {
 public:
  Reader(const std::string& file, std::vector<std::string>& errors) : file_(file), errors_(errors) {}
  void fail(const std::string& field, const std::string& what) { errors_.push_back(file_ + ": " + field + ": " + what); }
  bool failed() const { return errors_.size() != before_; }

  // A string member; `required` ones must be present and non-empty.
  std::string text(const DocValue& obj, const char* key, const std::string& field, bool required, bool nullable) {
    const DocValue* v = obj.member(key);
    if (!v || (nullable && v->isNull())) {
      if (required) fail(field, "missing");
      return {};
    }
    if (!v->isString()) {
      fail(field, std::string("must be a string, not ") + docKindName(v->kind));
      return {};
    }
    if (required && v->text.find_first_not_of(" \t\r\n") == std::string::npos) fail(field, "is empty");
    return v->text;
  }

  // A text shown or spoken: as text(), and within `maxChars` characters of UTF-8 without
  // control characters (line breaks allowed when `lines`).
  std::string shown(const DocValue& obj, const char* key, const std::string& field, bool required, std::size_t maxChars,
                    bool lines) {
    std::string value = text(obj, key, field, required, false);
    if (std::string why = textProblem(value, maxChars, lines); !why.empty()) {
      fail(field, why);
      return {};
    }
    return value;
  }

  // A file member: a safe relative name of a regular file of at most `maxBytes` inside the
  // folder by its real path (or a folder there when allowed).
  std::string file(const DocValue& obj, const char* key, const std::string& field, const std::string& dir,
                   bool required, std::size_t maxBytes, bool folderAllowed = false) {
    return fileName(text(obj, key, field, required, true), field, dir, maxBytes, folderAllowed);
  }
  std::string fileName(std::string name, const std::string& field, const std::string& dir, std::size_t maxBytes,
                       bool folderAllowed = false) {
    if (name.empty()) return {};
    if (!safeRelative(name)) {
      fail(field, "'" + name + "' must be a file name inside the profile folder");
      return {};
    }
    if (std::string why = fileProblem(dir, name, maxBytes, folderAllowed); !why.empty()) {
      fail(field, why);
      return {};
    }
    return name;
  }

  // A true-or-false member; `out` keeps its default when the member is absent.
  void flag(const DocValue& obj, const char* key, bool& out) {
    const DocValue* v = obj.member(key);
    if (!v) return;
    if (v->kind != DocValue::Kind::Bool) return fail(key, std::string("must be true or false, not ") + docKindName(v->kind));
    out = v->boolean;
  }

  // A number member from lo to hi; `out` keeps its default when the member is absent.
  void number(const DocValue& obj, const char* key, float& out, float lo, float hi) {
    const DocValue* v = obj.member(key);
    if (!v) return;
    if (!v->isNumber() || !std::isfinite(v->number) || v->number < lo || v->number > hi) {
      fail(key, "must be a number from " + std::to_string(static_cast<int>(lo)) + " to " +
                    std::to_string(static_cast<int>(hi)));
      return;
    }
    out = static_cast<float>(v->number);
  }

 private:
  std::string file_;
  std::vector<std::string>& errors_;
  std::size_t before_ = errors_.size();
};

// An optional text spoken by the device's voices, `key` of `holder`: {"lang": text, "voice":
// text or null}, and its "text" when `text` is given (else the text is the message's answer).
void readSpeak(const DocValue& holder, const char* key, const std::string& at, Reader& r, std::string* text,
               std::string& lang, std::string& voice) {
  const DocValue* v = holder.member(key);
  if (!v || v->isNull()) return;
  if (!v->isObject()) return r.fail(at, std::string("must be an object, not ") + docKindName(v->kind));
  const char* known = text ? "text, lang, voice" : "lang, voice";
  for (const auto& member : v->members)
    if (member.first != "lang" && member.first != "voice" && !(text && member.first == "text"))
      r.fail(at + "." + member.first, std::string("unknown field (known: ") + known + ")");
  if (text) *text = r.shown(*v, "text", at + ".text", true, kMaxSpokenChars, true);
  lang = r.text(*v, "lang", at + ".lang", true, false);
  voice = r.text(*v, "voice", at + ".voice", false, true);
}

void readMessages(const DocValue& doc, const std::string& dir, Reader& r, std::vector<Message>& out) {
  const DocValue* msgs = doc.member("messages");
  if (!msgs) {
    r.fail("messages", "missing");
  } else if (!msgs->isArray()) {
    r.fail("messages", std::string("must be a list, not ") + docKindName(msgs->kind));
  } else if (msgs->items.empty()) {
    r.fail("messages", "is empty: give at least one {\"ask\", \"answer\"}");
  } else if (msgs->items.size() > kMaxMessages) {
    r.fail("messages", std::to_string(msgs->items.size()) + " messages; at most " + std::to_string(kMaxMessages) +
                           " fit on the call screen");
  } else {
    for (std::size_t i = 0; i < msgs->items.size(); ++i) {
      const DocValue& m = msgs->items[i];
      const std::string at = "messages[" + std::to_string(i) + "]";
      if (!m.isObject()) {
        r.fail(at, std::string("must be an object, not ") + docKindName(m.kind));
        continue;
      }
      Message msg;
      msg.ask = r.shown(m, "ask", at + ".ask", true, kMaxAskChars, true);
      msg.answer = r.shown(m, "answer", at + ".answer", true, kMaxSpokenChars, true);
      msg.voice = r.file(m, "voice", at + ".voice", dir, false, kMaxClipFileBytes);
      readSpeak(m, "speak", at + ".speak", r, nullptr, msg.speakLang, msg.speakVoice);
      out.push_back(std::move(msg));
    }
  }
}

// What a listening caller says besides its answers: "fillers", up to kMaxFillers sound files
// of a short listening sign, and "goodbye": {"text", "voice": file or null}, its closing line.
void readListening(const DocValue& doc, const std::string& dir, Reader& r, Profile& p) {
  r.flag(doc, "listen", p.listen);
  if (const DocValue* v = doc.member("turnPause")) {
    if (!v->isNumber() || !std::isfinite(v->number) || v->number < static_cast<double>(kMinTurnPause) - 1e-6 ||
        v->number > static_cast<double>(kMaxTurnPause) + 1e-6)
      r.fail("turnPause", "must be a number of seconds from 0.3 to 3");
    else
      p.turnPause = static_cast<float>(v->number);
  }
  if (const DocValue* f = doc.member("fillers")) {
    if (!f->isArray()) {
      r.fail("fillers", std::string("must be a list of sound files, not ") + docKindName(f->kind));
    } else if (f->items.size() > kMaxFillers) {
      r.fail("fillers", std::to_string(f->items.size()) + " sounds; at most " + std::to_string(kMaxFillers));
    } else {
      for (std::size_t i = 0; i < f->items.size(); ++i) {
        const std::string at = "fillers[" + std::to_string(i) + "]";
        if (f->items[i].kind != DocValue::Kind::String) {
          r.fail(at, std::string("must be a sound file's name, not ") + docKindName(f->items[i].kind));
          continue;
        }
        if (std::string name = r.fileName(f->items[i].text, at, dir, kMaxClipFileBytes); !name.empty())
          p.fillers.push_back(std::move(name));
      }
    }
  }
  if (const DocValue* g = doc.member("goodbye"); g && g->kind != DocValue::Kind::Null) {
    if (!g->isObject()) {
      r.fail("goodbye", std::string("must be an object {\"text\", \"voice\"}, not ") + docKindName(g->kind));
      return;
    }
    for (const auto& member : g->members)
      if (member.first != "text" && member.first != "voice")
        r.fail("goodbye." + member.first, "unknown field (known: text, voice)");
    p.goodbyeText = r.text(*g, "text", "goodbye.text", true, false);
    p.goodbye = r.file(*g, "voice", "goodbye.voice", dir, false, kMaxClipFileBytes);
    p.hasGoodbye = !p.goodbyeText.empty();
  }
}

// The optional "label": a one-line text within kMaxLabelChars; absent, null or blank is none.
std::string readLabel(const DocValue& doc, Reader& r) {
  std::string label = r.text(doc, "label", "label", false, true);
  if (label.find_first_not_of(" \t") == std::string::npos) return {};
  if (std::string why = textProblem(label, kMaxLabelChars, false); !why.empty()) {
    r.fail("label", why);
    return {};
  }
  return label;
}

// One pass over a profile's media: checked from their headers, or decoded. The profile
// folder is the content folder of its files, with the content's caps for all of them together.
// With `recheck`, each file is first checked as readProfile checks it (it may have gone since),
// so that a file refused then gives the error `check` gives.
class MediaPass {
 public:
  MediaPass(const Profile& p, std::vector<std::string>& errors, bool decode, bool recheck = false)
      : p_(p), files_(p.dir, kOwner), errors_(errors), decode_(decode), recheck_(recheck) {}

  // False, with the error, when `recheck` and the file is refused.
  bool present(const std::string& name, const std::string& field, std::size_t maxBytes, bool folderAllowed = false) {
    if (!recheck_) return true;
    const std::string why = fileProblem(p_.dir, name, maxBytes, folderAllowed);
    if (!why.empty()) fail(field, why);
    return why.empty();
  }

  void fail(const std::string& field, const std::string& what) { errors_.push_back(p_.file + ": " + field + ": " + what); }

  // The photo, decoded when `decode`, else checked from its header.
  void photo(bool decode) {
    if (!present(p_.photo, "photo", kMaxImageFileBytes)) return;
    std::string err;
    if (decode) {
      m.photo = files_.image(p_.photo, &err);
      if (m.photo) photoPixels_ = static_cast<std::uint64_t>(m.photo->width()) * m.photo->height();
    } else if (std::uint64_t w = 0, h = 0; files_.checkImage(p_.photo, w, h, &err)) {
      photoPixels_ = w * h;
      return;
    }
    if (!m.photo) fail("photo", err);
  }

  // The frames folder or the video file, probed when `probe`, else only named.
  void video(bool probe) {
    if (p_.video.empty() || !present(p_.video, "video", kMaxVideoFileBytes, true)) return;
    std::error_code ec;
    const std::string real = realContentPath(p_.dir, p_.video, nullptr, kOwner);
    if (!real.empty() && fs::is_directory(real, ec))
      frames();
    else if (probe)
      probeVideo();
    else
      m.videoFile = p_.path(p_.video);
  }

  void sounds() {
    m.ringtone = sound(p_.ringtone, "ringtone");
    m.greeting = sound(p_.greeting, "greeting");
    for (std::size_t i = 0; i < p_.messages.size(); ++i)
      m.voices.push_back(sound(p_.messages[i].voice, "messages[" + std::to_string(i) + "].voice"));
    for (std::size_t i = 0; i < p_.fillers.size(); ++i)
      if (auto clip = sound(p_.fillers[i], "fillers[" + std::to_string(i) + "]")) m.fillers.push_back(std::move(clip));
    m.goodbye = sound(p_.goodbye, "goodbye.voice");
  }

  Media m;

 private:
  // The numbered PNG frames of the folder p.video: counted, then every header read and the
  // pixels summed with the photo's, and only then decoded.
  void frames();
  // A video file: through the boundary, then probed by its real path (errors name it as the
  // profile does).
  void probeVideo();
  std::shared_ptr<const audio::AudioClip> sound(const std::string& name, const std::string& field);

  const Profile& p_;
  Assets files_;
  std::vector<std::string>& errors_;
  bool decode_;
  bool recheck_;
  std::uint64_t photoPixels_ = 0;
};

void MediaPass::frames() {
  std::string err;
  const std::string real = realContentPath(p_.dir, p_.video, &err, kOwner);
  if (real.empty()) return fail("video", fileRefusal(p_.dir, p_.video, err));
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".png") continue;
    if (names.size() == kMaxFrames)
      return fail("video", "folder '" + p_.video + "' holds more than the cap of " + std::to_string(kMaxFrames) +
                               " PNG frames");
    names.push_back(it->path().filename().string());
  }
  if (ec) return fail("video", "folder '" + p_.video + "' cannot be read (" + ec.message() + ")");
  if (names.empty()) return fail("video", "folder '" + p_.video + "' holds no PNG frames");
  std::sort(names.begin(), names.end());
  for (auto& n : names) n = (fs::path(p_.video) / n).string();
  std::uint64_t pixels = photoPixels_;
  for (const std::string& n : names) {
    std::uint64_t w = 0, h = 0;
    if (!contentImageSize(p_.dir, n, w, h, &err, kOwner)) return fail("video", err);
    pixels += w * h;
    if (pixels > kMaxContentImagePixels)
      return fail("video", "the frames of folder '" + p_.video + "' and the photo add up to more than the cap of " +
                               std::to_string(kMaxContentImagePixels) + " pixels (8192x8192), reached at '" + n + "'");
  }
  if (!decode_) return;
  for (const std::string& n : names) {
    auto img = files_.image(n, &err);
    if (!img) return fail("video", err);
    m.frames.push_back(std::move(img));
  }
}

void MediaPass::probeVideo() {
  std::string err;
  const std::string real = openContentFile(p_.dir, p_.video, kMaxVideoFileBytes, nullptr, &err, kOwner);
  if (real.empty()) return fail("video", err);
  if (!VideoFile::probe(real, &err))
    return fail("video", err.rfind(real, 0) == 0 ? p_.path(p_.video) + err.substr(real.size()) : err);
  m.videoFile = p_.path(p_.video);
}

std::shared_ptr<const audio::AudioClip> MediaPass::sound(const std::string& name, const std::string& field) {
  if (name.empty() || !present(name, field, kMaxClipFileBytes)) return nullptr;
  std::string e;
  std::shared_ptr<const audio::AudioClip> c;
  if (decode_ ? (c = files_.clip(name, &e)) != nullptr : files_.checkClip(name, &e)) return c;
  // The decoder names the file by its real path; the profile names it by its own.
  const std::string real = realContentPath(p_.dir, name, nullptr, kOwner);
  if (const auto at = real.empty() ? std::string::npos : e.find(real); at != std::string::npos)
    e.replace(at, real.size(), p_.path(name));
  fail(field, e);
  return nullptr;
}

}  // namespace

std::string textProblem(std::string_view text, std::size_t maxChars, bool lines) {
  const auto hex = [](std::uint32_t v, int digits) {
    std::string h;
    for (int i = digits - 1; i >= 0; --i) h += "0123456789ABCDEF"[(v >> (4 * i)) & 15];
    return h;
  };
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++chars) {
    std::uint32_t cp = 0;
    const std::size_t n = utf8Length(text, i, cp);
    if (n == 0)
      return "is not UTF-8 text (byte 0x" + hex(static_cast<unsigned char>(text[i]), 2) + " at byte " +
             std::to_string(i + 1) + ")";
    if ((cp < 0x20 && !(lines && cp == '\n')) || (cp >= 0x7f && cp < 0xa0))
      return "holds a control character (U+" + hex(cp, 4) + " at character " + std::to_string(chars + 1) + ")";
    i += n;
  }
  if (chars > maxChars) return "has " + std::to_string(chars) + " characters; at most " + std::to_string(maxChars);
  return {};
}

std::string Profile::path(const std::string& relative) const { return (fs::path(dir) / relative).string(); }

std::optional<Profile> readProfile(const std::string& dir, std::vector<std::string>& errors) {
  Profile p;
  p.dir = dir;
  p.file = (fs::path(dir) / kProfileFile).string();
  p.id = fs::path(dir).lexically_normal().filename().string();
  if (p.id.empty()) p.id = fs::path(dir).lexically_normal().parent_path().filename().string();
  std::string err, text;
  std::optional<DocValue> doc;
  if (!openContentFile(dir, kProfileFile, kMaxDocumentBytes, &text, &err, kOwner).empty())
    doc = parseDocument(text, p.file, &err);
  if (!doc) {
    errors.push_back(err);
    return std::nullopt;
  }
  Reader r(p.file, errors);
  if (!doc->isObject()) {
    r.fail("(top level)", std::string("must be an object, not ") + docKindName(doc->kind));
    return std::nullopt;
  }
  static const char* const known[] = {"name",     "label",         "photo",   "video",    "videoFps", "videoSound",
                                      "ringtone", "greeting", "greetingSpeak", "ringFor", "messages", "note",
                                      "listen",   "turnPause",     "fillers", "goodbye"};
  // Not a structured binding: the web build's compiler cannot capture one in a lambda.
  for (const auto& member : doc->members) {
    const std::string& key = member.first;
    if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return key == k; }) == std::end(known))
      r.fail(key, "unknown field (known: name, label, photo, video, videoFps, videoSound, ringtone, greeting, "
                    "greetingSpeak, ringFor, messages, note, listen, turnPause, fillers, goodbye)");
  }
  p.name = r.shown(*doc, "name", "name", true, kMaxNameChars, false);
  p.label = readLabel(*doc, r);
  p.photo = r.file(*doc, "photo", "photo", dir, true, kMaxImageFileBytes);
  p.video = r.file(*doc, "video", "video", dir, false, kMaxVideoFileBytes, true);
  p.ringtone = r.file(*doc, "ringtone", "ringtone", dir, false, kMaxClipFileBytes);
  p.greeting = r.file(*doc, "greeting", "greeting", dir, false, kMaxClipFileBytes);
  readSpeak(*doc, "greetingSpeak", "greetingSpeak", r, &p.greetingText, p.greetingLang, p.greetingVoice);
  r.number(*doc, "ringFor", p.ringFor, kMinRingFor, kMaxRingFor);
  r.number(*doc, "videoFps", p.videoFps, 1.0f, 120.0f);
  r.flag(*doc, "videoSound", p.videoSound);
  readMessages(*doc, dir, r, p.messages);
  p.note = r.text(*doc, "note", "note", false, true);
  readListening(*doc, dir, r, p);
  if (r.failed()) return std::nullopt;
  return p;
}

std::optional<Media> loadMedia(const Profile& p, std::vector<std::string>& errors) {
  const std::size_t before = errors.size();
  MediaPass pass(p, errors, true);
  pass.photo(true);
  pass.video(true);
  pass.sounds();
  if (errors.size() != before) return std::nullopt;
  return std::move(pass.m);
}

bool checkMedia(const Profile& p, std::vector<std::string>& errors) {
  const std::size_t before = errors.size();
  MediaPass pass(p, errors, false);
  pass.photo(false);
  // A video file is only checked as a file here: its probe needs the video decoder, which a
  // menu never loads; the call that plays it probes it (openMedia).
  pass.video(false);
  if (kSoundHeadersReadAhead) pass.sounds();
  return errors.size() == before;
}

Media openMedia(const Profile& p, std::vector<std::string>& errors) {
  MediaPass pass(p, errors, true, true);
  pass.photo(false);  // its fits are made from a decode of their own (openPhoto)
  pass.video(true);
  pass.sounds();
  return std::move(pass.m);
}

std::shared_ptr<const ImageAsset> openPhoto(const Profile& p, std::vector<std::string>& errors) {
  MediaPass pass(p, errors, true, true);
  pass.photo(true);
  return pass.m.photo;
}

std::string rulesJson() {
  const auto n = [](auto v) { return std::to_string(static_cast<std::uint64_t>(v)); };
  const auto seconds = [](float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return std::string(buf);
  };
  return std::string("{") + "\"nameChars\": " + n(kMaxNameChars) + ", \"labelChars\": " + n(kMaxLabelChars) +
         ", \"askChars\": " + n(kMaxAskChars) + ", \"answerChars\": " + n(kMaxSpokenChars) +
         ", \"greetingChars\": " + n(kMaxSpokenChars) + ", \"messages\": " + n(kMaxMessages) +
         ", \"photoBytes\": " + n(kMaxImageFileBytes) + ", \"photoSide\": " + n(kMaxImageSide) +
         ", \"videoBytes\": " + n(kMaxVideoFileBytes) + ", \"soundBytes\": " + n(kMaxClipFileBytes) +
         ", \"zipBytes\": " + n(kMaxArchiveBytes) +
         ", \"required\": [\"name\", \"photo\", \"messages\"]" + ", \"ringFor\": {\"min\": " + n(kMinRingFor) +
         ", \"max\": " + n(kMaxRingFor) + ", \"default\": " + n(kDefaultRingFor) + "}" +
         // A listening caller's pause, in seconds, and its signs.
         ", \"turnPause\": {\"min\": " + seconds(kMinTurnPause) + ", \"max\": " + seconds(kMaxTurnPause) +
         ", \"default\": " + seconds(kDefaultTurnPause) + "}, \"fillers\": " + n(kMaxFillers) + "}";
}

namespace {

// What a letter of a name is in an id: a Latin letter folded to plain ASCII, Greek and
// Cyrillic lower-cased; "" for what only separates words, "\x01" for what is dropped (marks
// that only decorate the letter before them), else the letter as it is.
constexpr const char* kLatin1[] = {  // U+00C0 to U+00FF
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i", "d", "n", "o", "o", "o", "o",
    "o", "",  "o", "u", "u", "u", "u",  "y", "th", "ss", "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e",
    "i", "i", "i", "i", "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "y"};
constexpr const char* kLatinA[] = {  // U+0100 to U+017F
    "a",  "a",  "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d", "d", "d", "e", "e", "e", "e",
    "e",  "e",  "e", "e", "e", "e", "g", "g", "g", "g", "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i",
    "i",  "i",  "i", "i", "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l", "l",
    "l",  "l",  "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o", "o", "o", "oe", "oe", "r", "r",
    "r",  "r",  "r", "r", "s", "s", "s", "s", "s", "s", "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u",
    "u",  "u",  "u", "u", "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s"};
static_assert(std::size(kLatin1) == 0x40 && std::size(kLatinA) == 0x80);
constexpr const char* kDropped = "\x01";

bool within(std::uint32_t cp, std::uint32_t lo, std::uint32_t hi) { return cp >= lo && cp <= hi; }

std::string utf8Of(std::uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Punctuation, symbols, spaces and the like of the scripts kept as letters.
bool separates(std::uint32_t cp) {
  static constexpr std::uint32_t ranges[][2] = {
      {0x80, 0xBF},       {0xD7, 0xD7},       {0xF7, 0xF7},       {0x2B9, 0x2FF},     {0x374, 0x375},
      {0x37E, 0x37E},     {0x384, 0x385},     {0x387, 0x387},     {0x482, 0x482},     {0x55A, 0x55F},
      {0x589, 0x58A},     {0x5BE, 0x5BE},     {0x5C0, 0x5C0},     {0x5C3, 0x5C3},     {0x5C6, 0x5C6},
      {0x5F3, 0x5F4},     {0x600, 0x60F},     {0x61B, 0x61F},     {0x66A, 0x66D},     {0x6D4, 0x6D4},
      {0x964, 0x965},     {0x970, 0x970},     {0xE3F, 0xE3F},     {0xE4F, 0xE4F},     {0xE5A, 0xE5B},
      {0x2000, 0x2BFF},   {0x2E00, 0x2E7F},   {0x3000, 0x3004},   {0x3008, 0x3020},   {0x3030, 0x3030},
      {0x303D, 0x303D},   {0x30FB, 0x30FB},   {0xD800, 0xF8FF},   {0xFD3E, 0xFD3F},   {0xFE10, 0xFE1F},
      {0xFE30, 0xFE6F},   {0xFEFF, 0xFEFF},   {0xFF00, 0xFF0F},   {0xFF1A, 0xFF20},   {0xFF3B, 0xFF40},
      {0xFF5B, 0xFF65},   {0xFFF0, 0xFFFF},   {0x1F000, 0x1FAFF}, {0xE0000, 0x10FFFF}};
  return std::any_of(std::begin(ranges), std::end(ranges), [&](const auto& r) { return within(cp, r[0], r[1]); });
}

std::string idLetter(std::uint32_t cp) {
  if (within(cp, 'a', 'z') || within(cp, '0', '9')) return std::string(1, static_cast<char>(cp));
  if (within(cp, 'A', 'Z')) return std::string(1, static_cast<char>(cp - 'A' + 'a'));
  if (cp < 0x80) return {};
  if (within(cp, 0xC0, 0xFF)) return kLatin1[cp - 0xC0];
  if (within(cp, 0x100, 0x17F)) return kLatinA[cp - 0x100];
  if (within(cp, 0x218, 0x219)) return "s";  // Romanian
  if (within(cp, 0x21A, 0x21B)) return "t";
  if (within(cp, 0x1A0, 0x1A1)) return "o";  // Vietnamese
  if (within(cp, 0x1AF, 0x1B0)) return "u";
  if (within(cp, 0x1EA0, 0x1EF9)) {  // Vietnamese letters with two marks
    if (cp <= 0x1EB7) return "a";
    if (cp <= 0x1EC7) return "e";
    if (cp <= 0x1ECB) return "i";
    if (cp <= 0x1EE3) return "o";
    if (cp <= 0x1EF1) return "u";
    return "y";
  }
  // Marks written after a Latin letter (a name typed in its decomposed form), and the
  // selectors that only pick a glyph.
  if (within(cp, 0x300, 0x36F) || within(cp, 0x1AB0, 0x1AFF) || within(cp, 0x1DC0, 0x1DFF) ||
      within(cp, 0x20D0, 0x20FF) || within(cp, 0xFE00, 0xFE0F) || within(cp, 0xFE20, 0xFE2F) || cp == 0x200D)
    return kDropped;
  if (within(cp, 0xFF10, 0xFF19)) return std::string(1, static_cast<char>(cp - 0xFF10 + '0'));  // full width
  if (within(cp, 0xFF21, 0xFF3A)) return std::string(1, static_cast<char>(cp - 0xFF21 + 'a'));
  if (within(cp, 0xFF41, 0xFF5A)) return std::string(1, static_cast<char>(cp - 0xFF41 + 'a'));
  if (separates(cp)) return {};
  // Greek and Cyrillic capitals in lower case.
  if (within(cp, 0x391, 0x3A9) && cp != 0x3A2) return utf8Of(cp + 0x20);
  if (cp == 0x386) return utf8Of(0x3AC);
  if (within(cp, 0x388, 0x38A)) return utf8Of(cp + 0x25);
  if (cp == 0x38C) return utf8Of(0x3CC);
  if (within(cp, 0x38E, 0x38F)) return utf8Of(cp + 0x3F);
  if (within(cp, 0x410, 0x42F)) return utf8Of(cp + 0x20);
  if (within(cp, 0x400, 0x40F)) return utf8Of(cp + 0x50);
  return utf8Of(cp);
}

// An id's room: kMaxIdChars characters, and few enough bytes that `.ID-NN.partial` fits a
// folder name anywhere.
constexpr std::size_t kMaxIdBytes = 100;

}  // namespace

std::string callerId(std::string_view name, const std::function<bool(const std::string&)>& taken) {
  std::string base;
  std::size_t chars = 0;
  bool gap = false;
  for (std::size_t i = 0; i < name.size();) {
    std::uint32_t cp = 0;
    std::size_t n = utf8Length(name, i, cp);
    if (n == 0) n = 1, cp = 0xFFFD;  // not UTF-8: a byte that separates
    i += n;
    const std::string letter = idLetter(cp == 0xFFFD ? 0x2000 : cp);
    if (letter == kDropped) continue;
    if (letter.empty()) {
      gap = !base.empty();
      continue;
    }
    const std::size_t letterChars = static_cast<std::size_t>(
        std::count_if(letter.begin(), letter.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    const std::size_t sep = gap ? 1 : 0;
    if (chars + sep + letterChars > kMaxIdChars || base.size() + sep + letter.size() > kMaxIdBytes) break;
    if (gap) base += '-';
    base += letter;
    chars += sep + letterChars;
    gap = false;
  }
  while (!base.empty() && base.back() == '-') base.pop_back();
  if (base.empty()) base = "caller";
  std::string id = base;
  for (int n = 2; taken(id); ++n) id = base + "-" + std::to_string(n);
  return id;
}

std::vector<std::string> profileDirs(const std::string& contentDir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(contentDir) / "callers", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!beingMade(it->path().filename().string()) && it->is_directory(kind) && hasProfileFile(it->path()))
      out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool isProfileDir(const std::string& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_directory(dir, ec) && hasProfileFile(dir);
}

std::string resolveProfileDir(const std::string& contentDir, const std::string& idOrDir) {
  if (idOrDir.empty()) return {};
  const bool plainId = idOrDir.find('/') == std::string::npos && idOrDir != "." && idOrDir != "..";
  if (plainId) {
    const fs::path byId = fs::path(contentDir) / "callers" / idOrDir;
    if (isProfileDir(byId.string())) return byId.string();
  }
  if (isProfileDir(idOrDir)) return idOrDir;
  return {};
}

}  // namespace fc::caller
