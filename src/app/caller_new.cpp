#include "app/caller_new.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <CLI/CLI.hpp>

#include "app/options.h"
#include "app/run_checks.h"
#include "app/stop_signals.h"
#include "engine/core/log.h"
#include "engine/runtime/assets.h"

namespace fc {

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: fakecall caller new DIR --name NAME --photo FILE [--video FILE]\n"
    "                           [--message \"ASK\" \"ANSWER\"]... [--greeting TEXT]\n"
    "                           [--ringtone FILE] [--ring-for SECONDS] [--voice ESPEAK_VOICE]\n"
    "                           [--label TEXT] [--language LANG] [--voice-gender male|female]\n"
    "                           [--no-video-sound] [--listen [--turn-pause SECONDS] [--goodbye TEXT]]\n";

const char* kHelp =
    "Writes the profile folder DIR (its name is the profile's id): caller.json, copies of the photo,\n"
    "the video and the ringtone (the bundled one by default), and the greeting and every answer\n"
    "spoken into WAV files. The folder appears whole or not at all.\n"
    "  --name NAME            shown on the call screens; at most 64 characters\n"
    "  --label TEXT           shown under the name (\"Mobile\", a number); at most 40 characters\n"
    "  --no-video-sound       the video plays without its own sound track\n"
    "  --message ASK ANSWER   1 to 8 (default one); an ask at most 200 characters, an answer 500\n"
    "  --greeting TEXT        spoken when the call is answered, at most 500 characters; \"\" for none\n"
    "  --ring-for SECONDS     1 to 600, digits with an optional fraction (default 30)\n"
    "  --listen               the caller answers when you stop speaking (the microphone is heard during\n"
    "                         the call, nothing heard is kept); three short listening signs are spoken too\n"
    "  --turn-pause SECONDS   with --listen: the pause that ends your turn, 0.3 to 3 (default 0.7)\n"
    "  --goodbye TEXT         with --listen: said when the answers are used up, then the call ends\n"
    "  --language LANG        the language the texts are spoken in, such as de or pt-BR (default: the\n"
    "                         locale's, from LC_ALL, LC_MESSAGES or LANG; English when espeak-ng lacks it)\n"
    "  --voice-gender male|female  a male or a female voice of that language (default female)\n"
    "  --voice ESPEAK_VOICE   the espeak-ng voice itself, such as en-us+m3, instead of the two above\n"
    "Texts are UTF-8 without control characters; an ask, an answer and the greeting may hold line breaks.\n";

// "" when `text` is UTF-8 of at most `maxChars` characters without control characters (line
// breaks allowed when `lines`); else why, starting with `label`.
std::string textRefusal(const std::string& label, std::string_view text, std::size_t maxChars, bool lines) {
  const std::string why = caller::textProblem(text, maxChars, lines);
  return why.empty() ? why : label + " " + why;
}

}  // namespace

std::array<std::string, 3> listeningSigns(const std::string& voice) {
  // The language of an espeak-ng voice name: "de+f3" and "de-at" are German.
  const std::string lang = voice.substr(0, voice.find_first_of("+-"));
  static const struct {
    const char* lang;
    std::array<const char*, 3> words;
  } kSigns[] = {
      {"en", {"mm-hmm", "yes", "right"}},   {"de", {"mhm", "ja", "genau"}},      {"fr", {"mm-hmm", "oui", "d'accord"}},
      {"es", {"ajá", "sí", "claro"}},       {"it", {"mhm", "sì", "certo"}},      {"pt", {"uhum", "sim", "claro"}},
      {"nl", {"mhm", "ja", "precies"}},     {"pl", {"mhm", "tak", "jasne"}},     {"sv", {"mm", "ja", "precis"}},
  };
  for (const auto& s : kSigns)
    if (lang == s.lang) return {s.words[0], s.words[1], s.words[2]};
  return {"mm", "mhm", "hmm"};  // hums are heard as listening in any language
}

namespace {

// Digits with an optional fraction ("30", "2.5"); no sign, spaces, exponent or hex.
bool plainDecimal(std::string_view v, double& out) {
  const std::size_t dot = v.find('.');
  const auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 20 && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(v.substr(0, dot)) || (dot != std::string_view::npos && !digits(v.substr(dot + 1)))) return false;
  return std::from_chars(v.data(), v.data() + v.size(), out).ec == std::errc{};
}

// The folder as its messages name it: as given, without trailing slashes.
std::string shownFolder(const std::string& dir) {
  std::string s = dir;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string folderRefusal(const std::string& dir) {
  const std::string name = fs::path(shownFolder(dir)).filename().string();
  if (name.empty() || name == "." || name == ".." || name == "/")
    return "'" + dir + "' names no new folder; give the profile folder a name";
  if (std::string why = textRefusal("the folder name", name, name.size(), false); !why.empty()) return why;
  if (name.size() > kMaxFolderNameBytes)
    return "the folder name has " + std::to_string(name.size()) + " bytes; at most " +
           std::to_string(kMaxFolderNameBytes);
  if (name.front() == '.') return "the folder name '" + name + "' starts with '.'; such folders are skipped as hidden";
  if (name.ends_with(".partial"))
    return "the folder name '" + name + "' ends in '.partial'; such folders are skipped as unfinished";
  return {};
}

std::string extensionRefusal(const std::string& option, const std::string& file) {
  const std::string ext = copiedExtension(file);
  if (ext.empty() || (ext.size() <= 11 && ext.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 1) ==
                                              std::string::npos))
    return {};
  return option + ": the file name ends in '" + ext + "'; a plain extension such as .png or .mp4 is expected";
}

std::string voiceRefusal(const std::string& voice) {
  if (!voice.empty() && voice.size() <= 40 &&
      voice.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_+./-") ==
          std::string::npos)
    return {};
  return "--voice takes an espeak-ng voice name such as en-us+m3, not '" + voice + "'";
}

// The last of `args` that is one of `names`: the option a CLI11 count error is about (an
// option without its values can only be the last one that takes values).
std::string lastOf(const std::vector<std::string>& args, std::initializer_list<const char*> names) {
  for (auto it = args.rbegin(); it != args.rend(); ++it)
    for (const char* n : names)
      if (*it == n) return n;
  return {};
}

// The options after the folder, parsed by CLI11 into c: every value as typed, checked after
// (--ring-for here, the rest by argumentRefusal). A value is the next argument whatever it
// looks like ("--name -x-" names "-x-"), as CLI11 takes the values an option needs.
bool readOptions(const std::vector<std::string>& args, CallerNewArgs& c, std::string& error) {
  CLI::App app{"", "fakecall caller new"};
  app.set_help_flag();
  app.allow_extras();
  // Given twice, a text takes its last value; every --ring-for is checked and every
  // --message kept.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  bool help = false;
  std::vector<std::string> ringFor, turnPause, messages;
  app.add_flag("-h,--help", help);
  app.add_option("--name", c.name);
  app.add_option("--label", c.label);
  app.add_flag_function("--no-video-sound", [&c](std::int64_t) { c.videoSound = false; });
  app.add_flag("--listen", c.listen);
  app.add_option("--goodbye", c.goodbye);
  app.add_option("--turn-pause", turnPause)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--photo", c.photo);
  app.add_option("--video", c.video);
  app.add_option("--ringtone", c.ringtone);
  app.add_option("--greeting", c.greeting);
  CLI::Option* voice = app.add_option("--voice", c.voice.name);
  app.add_option("--language", c.language);
  app.add_option("--voice-gender", c.gender);
  app.add_option("--ring-for", ringFor)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--message", messages)
      ->type_size(2)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    app.parse(std::vector<std::string>(rest.rbegin(), rest.rend()));
  } catch (const CLI::ParseError&) {
    const std::string option =
        lastOf(rest, {"--name", "--label", "--goodbye", "--turn-pause", "--photo", "--video", "--ringtone", "--greeting",
                      "--voice", "--language", "--voice-gender", "--ring-for", "--message"});
    if (option == "--message") return error = "--message needs two texts: the ask and the answer", false;
    return error = (option.empty() ? std::string("the options") : option) + " needs a value", false;
  }
  if (help) return c.help = true;
  if (!app.remaining().empty()) return error = "unknown option '" + app.remaining().front() + "'", false;
  c.voiceGiven = voice->count() > 0;
  for (const std::string& v : turnPause)
    if (!plainDecimal(v, c.turnPause) || !(c.turnPause >= 0.3 - 1e-9 && c.turnPause <= 3.0 + 1e-9))
      return error = "--turn-pause takes seconds from 0.3 to 3, not '" + v + "'", false;
  for (const std::string& v : ringFor)
    if (!plainDecimal(v, c.ringFor) || !(c.ringFor >= caller::kMinRingFor && c.ringFor <= caller::kMaxRingFor))
      return error = "--ring-for takes seconds from 1 to 600, not '" + v + "'", false;
  if (messages.size() % 2 != 0) return error = "--message needs two texts: the ask and the answer", false;
  for (std::size_t i = 0; i + 1 < messages.size(); i += 2) c.messages.emplace_back(messages[i], messages[i + 1]);
  return true;
}

// Every check that needs no file, in the order a user reads the command line.
std::string argumentRefusal(const CallerNewArgs& c) {
  if (std::string why = folderRefusal(c.dir); !why.empty()) return why;
  if (c.name.find_first_not_of(" \t") == std::string::npos) return "--name is required";
  if (std::string why = textRefusal("--name", c.name, kMaxCallerNameChars, false); !why.empty()) return why;
  if (std::string why = textRefusal("--label", c.label, caller::kMaxLabelChars, false); !why.empty()) return why;
  if (c.photo.empty()) return "--photo is required";
  for (const auto& [option, file] : {std::pair{"--photo", &c.photo}, {"--video", &c.video}, {"--ringtone", &c.ringtone}})
    if (std::string why = extensionRefusal(option, *file); !why.empty()) return why;
  if (std::string why = textRefusal("--greeting", c.greeting, kMaxSpokenChars, true); !why.empty()) return why;
  if (std::string why = textRefusal("--goodbye", c.goodbye, kMaxSpokenChars, true); !why.empty()) return why;
  if (!c.listen && (!c.goodbye.empty() || c.turnPause != 0.7))
    return "--goodbye and --turn-pause are for a listening caller: add --listen";
  if (std::string why = voiceRefusal(c.voice.name); !why.empty()) return why;
  if (std::string why = voiceOptionsRefusal(c); !why.empty()) return why;
  if (c.messages.size() > caller::kMaxMessages)
    return std::to_string(c.messages.size()) + " messages; at most " + std::to_string(caller::kMaxMessages) +
           " fit on the call screen";
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    const auto& [ask, answer] = c.messages[i];
    if (ask.empty() || answer.empty()) return "a --message needs a non-empty ask and answer";
    const std::string which = " of --message " + std::to_string(i + 1);
    if (std::string why = textRefusal("the ask" + which, ask, kMaxAskChars, true); !why.empty()) return why;
    if (std::string why = textRefusal("the answer" + which, answer, kMaxSpokenChars, true); !why.empty()) return why;
  }
  return {};
}

}  // namespace

std::string profileFolderRefusal(const std::string& dir) { return folderRefusal(dir); }

std::string copiedExtension(const std::string& file) {
  std::string ext = fs::path(file).extension().string();
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ext;
}

bool parseCallerNewArgs(const std::vector<std::string>& args, CallerNewArgs& c, std::string& error) {
  c = CallerNewArgs{};
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return c.help = true;
  if (args.empty() || args[0].starts_with("--")) return error = "the profile folder comes first", false;
  c.dir = args[0];
  if (!readOptions(args, c, error)) return false;
  if (c.help) return true;
  if (c.messages.empty()) c.messages.emplace_back("Where are you?", "On my way, see you soon!");
  error = argumentRefusal(c);
  return error.empty();
}

DocValue callerDocument(const CallerNewArgs& c, const std::string& photo, const std::string& video,
                        const std::string& ringtone) {
  DocValue doc = DocValue::object();
  doc.set("name", DocValue::string(c.name));
  if (c.label.find_first_not_of(" \t") != std::string::npos) doc.set("label", DocValue::string(c.label));
  doc.set("photo", DocValue::string(photo));
  if (!video.empty()) doc.set("video", DocValue::string(video));
  if (!c.videoSound) {
    DocValue off;
    off.kind = DocValue::Kind::Bool;
    doc.set("videoSound", std::move(off));
  }
  if (!ringtone.empty()) doc.set("ringtone", DocValue::string(ringtone));
  if (!c.greeting.empty()) doc.set("greeting", DocValue::string("greeting.wav"));
  doc.set("ringFor", DocValue::num(c.ringFor));
  DocValue messages = DocValue::array();
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    DocValue m = DocValue::object();
    m.set("ask", DocValue::string(c.messages[i].first));
    m.set("answer", DocValue::string(c.messages[i].second));
    m.set("voice", DocValue::string("answer" + std::to_string(i + 1) + ".wav"));
    messages.items.push_back(std::move(m));
  }
  doc.set("messages", std::move(messages));
  if (c.listen) {
    DocValue on;
    on.kind = DocValue::Kind::Bool;
    on.boolean = true;
    doc.set("listen", std::move(on));
    doc.set("turnPause", DocValue::num(c.turnPause));
    DocValue fillers = DocValue::array();
    for (int i = 1; i <= 3; ++i) fillers.items.push_back(DocValue::string("filler" + std::to_string(i) + ".wav"));
    doc.set("fillers", std::move(fillers));
    if (!c.goodbye.empty()) {
      DocValue bye = DocValue::object();
      bye.set("text", DocValue::string(c.goodbye));
      bye.set("voice", DocValue::string("goodbye.wav"));
      doc.set("goodbye", std::move(bye));
    }
  }
  doc.set("note", DocValue::string(std::string(c.greeting.empty() ? "Answers" : "Greeting and answers") +
                                   " spoken by espeak-ng, voice " + c.voice.name));
  return doc;
}

// ---- the command: the hidden partial folder, the signals that stop it, the copies

namespace {

// The signal that asked to stop, 0 while none (app/stop_signals.h).
std::atomic<int>& gStop = commandStop();

void say(std::FILE* to, const std::string& text) {
  std::string safe;
  appendTerminalSafe(safe, text);
  std::fprintf(to, "%s\n", safe.c_str());
}

// The folder the user named, the hidden one it is built in beside it, and the parent folders
// this command made (removed again when nothing is written).
struct Target {
  std::string shown;  // DIR as given: every message names this, never the partial folder
  fs::path final, partial;
  std::vector<fs::path> madeParents;  // deepest first
  bool madePartial = false;

  // A message about the partial folder, in the user's words.
  std::string userWords(std::string message) const {
    const std::string p = partial.string();
    for (std::size_t at = message.find(p); at != std::string::npos; at = message.find(p, at + shown.size()))
      message.replace(at, p.size(), shown);
    return message;
  }
  std::string file(const std::string& name) const { return shown + "/" + name; }
};

Target targetOf(const std::string& dir) {
  Target t;
  t.shown = shownFolder(dir);
  t.final = fs::path(t.shown);
  t.partial = t.final.parent_path() / ("." + t.final.filename().string() + ".partial");
  return t;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string errnoText(int e) { return std::strerror(e); }

// Writes all of `size` bytes, going on after a signal that does not stop the command.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR && !gStop) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies `from` into the partial folder as `name`. A source that cannot be read is named as
// given; a copy that cannot be written (a full disk) is named in the user's folder.
bool copyInto(const std::string& from, const Target& t, const std::string& name, std::string& error) {
  Fd in{::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};  // a FIFO never blocks
  struct stat st {};
  if (in.fd < 0) return error = from + (errno == ENOENT ? ": file not found" : ": cannot open (" + errnoText(errno) + ")"), false;
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return error = from + (S_ISDIR(st.st_mode) ? ": is a folder, not a file" : ": is not a regular file"), false;
  Fd out{::open((t.partial / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
  if (out.fd < 0) return error = t.file(name) + ": cannot be written (" + errnoText(errno) + ")", false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR && !gStop) continue;
    if (n < 0) return error = from + ": cannot be read (" + errnoText(errno) + ")", false;
    if (n == 0) break;
    if (!writeAll(out.fd, buffer.data(), static_cast<std::size_t>(n)))
      return error = t.file(name) + ": cannot be written (" + errnoText(errno) + ")", false;
  }
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return error = t.file(name) + ": cannot be written (" + errnoText(errno) + ")", false;
  return true;
}

bool writeProfileFile(const DocValue& doc, const Target& t, std::string& error) {
  const std::string text = writeDocument(doc);
  Fd out{::open((t.partial / caller::kProfileFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
  bool ok = out.fd >= 0 && writeAll(out.fd, text.data(), text.size());
  const int fd = out.fd;
  out.fd = -1;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) error = t.file(caller::kProfileFile) + ": cannot be written (" + errnoText(errno) + ")";
  return ok;
}

// The name a copy takes ("photo.jpg"), or "" when there is no file to copy.
std::string copyOrNone(const std::string& from, const std::string& base, const Target& t, std::string& error,
                       bool& ok) {
  if (from.empty() || !ok) return {};
  const std::string name = base + copiedExtension(from);
  ok = copyInto(from, t, name, error) && !gStop;
  return name;
}

// Everything written into the partial folder, then read back the way a run reads it.
bool build(const CallerNewArgs& c, const Target& t, std::string& error) {
  std::string ringtone = c.ringtone;
  std::error_code ec;
  if (ringtone.empty()) {  // the bundled ringtone, when there is one
    const fs::path bundled = fs::path(defaultContentDir()) / "sounds" / "ringtone.wav";
    if (fs::is_regular_file(bundled, ec)) ringtone = bundled.string();
  }
  bool ok = true;
  const std::string photo = copyOrNone(c.photo, "photo", t, error, ok);
  const std::string video = copyOrNone(c.video, "video", t, error, ok);
  const std::string ring = copyOrNone(ringtone, "ringtone", t, error, ok);
  if (!ok) return false;
  const auto speak = [&](const std::string& text, const std::string& wav) {
    if (platform::speakToWav(text, (t.partial / wav).string(), c.voice, &error, &gStop) && !gStop) return true;
    error = t.userWords(error);
    return false;
  };
  if (!c.greeting.empty() && !speak(c.greeting, "greeting.wav")) return false;
  for (std::size_t i = 0; i < c.messages.size(); ++i)
    if (!speak(c.messages[i].second, "answer" + std::to_string(i + 1) + ".wav")) return false;
  if (c.listen) {
    const auto words = listeningSigns(c.voice.name);
    for (std::size_t i = 0; i < words.size(); ++i)
      if (!speak(words[i], "filler" + std::to_string(i + 1) + ".wav")) return false;
    if (!c.goodbye.empty() && !speak(c.goodbye, "goodbye.wav")) return false;
  }
  if (!writeProfileFile(callerDocument(c, photo, video, ring), t, error)) return false;
  // The written profile must read back as valid, media included (an undecodable video).
  std::vector<std::string> errors;
  auto p = caller::readProfile(t.partial.string(), errors);
  if (p) caller::loadMedia(*p, errors);
  if (!errors.empty()) error = t.userWords(errors[0]);
  return errors.empty() && !gStop;
}

// Checks what is on disk before anything is written (the folder is new or empty, no partial
// folder is left from a killed try, the photo decodes), then makes the partial folder.
bool prepare(const CallerNewArgs& c, Target& t, std::string& error) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(t.final, ec);
  if (fs::exists(st) && !(fs::is_directory(st) && fs::is_empty(t.final, ec) && !ec))
    return error = t.shown + ": already exists; choose a new folder", false;
  const auto leftover = [&] {
    error = t.shown + ": the unfinished folder of an earlier try that was killed is in the way: " +
            t.partial.string() + " (nothing was deleted; keep what you need from it, remove it, and try again)";
    return false;
  };
  if (fs::exists(fs::symlink_status(t.partial, ec))) return leftover();
  if (!loadImageFile(c.photo, c.photo, &error)) return false;
  for (fs::path p = t.final.parent_path(); !p.empty() && p != p.parent_path() && !fs::exists(p, ec);
       p = p.parent_path())
    t.madeParents.push_back(p);
  if (!t.madeParents.empty() && !fs::create_directories(t.final.parent_path(), ec))
    return error = t.shown + ": cannot be created (" + ec.message() + ")", false;
  if (::mkdir(t.partial.c_str(), 0755) != 0)
    return errno == EEXIST ? leftover() : (error = t.shown + ": cannot be created (" + errnoText(errno) + ")", false);
  t.madePartial = true;
  return true;
}

// Removes what this command made: the partial folder, then the parent folders it made.
void cleanUp(const Target& t) {
  std::error_code ec;
  if (t.madePartial) fs::remove_all(t.partial, ec);
  for (const fs::path& p : t.madeParents) fs::remove(p, ec);  // only while empty
}

// The one step that makes the profile appear. False with gStop set when a signal came first.
bool commit(const Target& t, StopSignals& signals, std::string& error) {
  signals.hold();
  if (gStop) return false;
  if (::rename(t.partial.c_str(), t.final.c_str()) == 0) return true;
  const int e = errno;
  error = t.shown + (e == EEXIST || e == ENOTEMPTY || e == ENOTDIR ? ": already exists; choose a new folder"
                                                                     : ": cannot be created (" + errnoText(e) + ")");
  return false;
}

}  // namespace

int callerNewCommand(const std::vector<std::string>& args) {
  const auto t0 = std::chrono::steady_clock::now();
  CallerNewArgs c;
  std::string error;
  const auto usageError = [&] {
    std::string safe;
    appendTerminalSafe(safe, "fakecall caller new: " + error);
    std::fprintf(stderr, "%s\n%s", safe.c_str(), kUsage);
    return 2;
  };
  if (!parseCallerNewArgs(args, c, error)) return usageError();
  if (c.help) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  std::string notice;
  switch (chooseVoice(c, error, notice)) {
    case VoiceChoice::NoSuchLanguage: return usageError();
    case VoiceChoice::NoSynthesiser: return say(stderr, "fakecall caller new: " + error), 1;
    case VoiceChoice::Chosen: break;
  }
  if (!notice.empty()) say(stderr, "fakecall caller new: " + notice);
  StopSignals signals;
  Target t = targetOf(c.dir);
  if (!(prepare(c, t, error) && !gStop && build(c, t, error) && commit(t, signals, error))) {
    cleanUp(t);
    if (const int sig = gStop) {
      say(stderr, std::string("fakecall caller new: stopped by ") + signalName(sig) + "; " + t.shown +
                      " was not written");
      return 128 + sig;
    }
    say(stderr, "fakecall caller new: " + error);
    return 1;
  }
  signals.release();  // a signal now comes too late to undo a whole profile
  warnUndrawableTexts(t.final.string());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::string dir, name;
  appendTerminalSafe(dir, c.dir);
  appendTerminalSafe(name, c.name);
  std::printf("%s: caller %s with %zu message%s written in %.0f ms; run it with: fakecall run --caller %s\n",
              dir.c_str(), name.c_str(), c.messages.size(), c.messages.size() == 1 ? "" : "s", ms, dir.c_str());
  return 0;
}

}  // namespace fc
