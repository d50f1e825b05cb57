#include "app/caller_new.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/options.h"
#include "caller/profile.h"
#include "engine/content/document.h"
#include "engine/runtime/assets.h"
#include "platform/speech/speech.h"

namespace fc {

namespace fs = std::filesystem;

namespace {

struct NewCaller {
  std::string dir, name, photo, video, ringtone, greeting = "Hi! Can you see me?";
  double ringFor = caller::kDefaultRingFor;
  std::vector<std::pair<std::string, std::string>> messages;
  platform::SpeechVoice voice;
};

const char* kUsage =
    "usage: fakecall caller new DIR --name NAME --photo FILE [--video FILE]\n"
    "                           [--message \"ASK\" \"ANSWER\"]... [--greeting TEXT]\n"
    "                           [--ringtone FILE] [--ring-for SECONDS] [--voice ESPEAK_VOICE]\n";

bool parse(const std::vector<std::string>& args, NewCaller& c, std::string& error) {
  if (args.empty() || args[0].starts_with("--")) return error = "the profile folder comes first", false;
  c.dir = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto take = [&](std::string& out) {
      if (i + 1 >= args.size()) return error = a + " needs a value", false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--name") {
      if (!take(c.name)) return false;
    } else if (a == "--photo") {
      if (!take(c.photo)) return false;
    } else if (a == "--video") {
      if (!take(c.video)) return false;
    } else if (a == "--ringtone") {
      if (!take(c.ringtone)) return false;
    } else if (a == "--greeting") {
      if (!take(c.greeting)) return false;
    } else if (a == "--voice") {
      if (!take(c.voice.name)) return false;
    } else if (a == "--ring-for") {
      if (!take(v)) return false;
      char* end = nullptr;
      c.ringFor = std::strtod(v.c_str(), &end);
      if (*end || !(c.ringFor >= 1.0 && c.ringFor <= 600.0))
        return error = "--ring-for takes seconds from 1 to 600, not '" + v + "'", false;
    } else if (a == "--message") {
      if (i + 2 >= args.size()) return error = "--message needs two texts: the ask and the answer", false;
      c.messages.emplace_back(args[i + 1], args[i + 2]);
      i += 2;
    } else {
      return error = "unknown option '" + a + "'", false;
    }
  }
  if (c.name.find_first_not_of(" \t") == std::string::npos) return error = "--name is required", false;
  if (c.photo.empty()) return error = "--photo is required", false;
  if (c.messages.empty()) c.messages.emplace_back("Where are you?", "On my way, see you soon!");
  if (c.messages.size() > caller::kMaxMessages)
    return error = std::to_string(c.messages.size()) + " messages; at most " + std::to_string(caller::kMaxMessages) +
                   " fit on the call screen",
           false;
  for (auto& [ask, answer] : c.messages)
    if (ask.empty() || answer.empty()) return error = "a --message needs a non-empty ask and answer", false;
  return true;
}

// Copies `from` into `dir` as base + its extension; returns the file name.
std::string copyInto(const std::string& from, const fs::path& dir, const std::string& base, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) {
    error = from + ": file not found";
    return {};
  }
  std::string ext = fs::path(from).extension().string();
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string name = base + ext;
  fs::copy_file(from, dir / name, ec);
  if (ec) {
    error = from + ": cannot be copied (" + ec.message() + ")";
    return {};
  }
  return name;
}

int fail(const std::string& e, const fs::path& partial = {}) {
  std::fprintf(stderr, "fakecall caller new: %s\n", e.c_str());
  std::error_code ec;
  if (!partial.empty()) fs::remove_all(partial, ec);
  return 1;
}

}  // namespace

int callerNewCommand(const std::vector<std::string>& args) {
  const auto t0 = std::chrono::steady_clock::now();
  NewCaller c;
  std::string error;
  if (!parse(args, c, error)) {
    std::fprintf(stderr, "fakecall caller new: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  std::error_code ec;
  const fs::path dir = fs::path(c.dir);
  if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec)))
    return fail(c.dir + ": already exists; choose a new folder");
  if (!loadImageFile(c.photo, c.photo, &error)) return fail(error);
  // Built beside the target and renamed at the end, so a failure leaves nothing behind.
  const fs::path partial = dir.parent_path() / (dir.filename().string() + ".partial");
  fs::remove_all(partial, ec);
  fs::create_directories(partial, ec);
  if (ec) return fail(partial.string() + ": cannot be created (" + ec.message() + ")");

  DocValue doc = DocValue::object();
  doc.set("name", DocValue::string(c.name));
  const std::string photo = copyInto(c.photo, partial, "photo", error);
  if (photo.empty()) return fail(error, partial);
  doc.set("photo", DocValue::string(photo));
  if (!c.video.empty()) {
    const std::string video = copyInto(c.video, partial, "video", error);
    if (video.empty()) return fail(error, partial);
    doc.set("video", DocValue::string(video));
  }
  std::string ringtone = c.ringtone;
  if (ringtone.empty()) {  // the bundled ringtone, when there is one
    const fs::path bundled = fs::path(defaultContentDir()) / "sounds" / "ringtone.wav";
    if (fs::is_regular_file(bundled, ec)) ringtone = bundled.string();
  }
  if (!ringtone.empty()) {
    const std::string r = copyInto(ringtone, partial, "ringtone", error);
    if (r.empty()) return fail(error, partial);
    doc.set("ringtone", DocValue::string(r));
  }
  if (!c.greeting.empty()) {
    if (!platform::speakToWav(c.greeting, (partial / "greeting.wav").string(), c.voice, &error)) return fail(error, partial);
    doc.set("greeting", DocValue::string("greeting.wav"));
  }
  doc.set("ringFor", DocValue::num(c.ringFor));
  DocValue messages = DocValue::array();
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    const std::string wav = "answer" + std::to_string(i + 1) + ".wav";
    if (!platform::speakToWav(c.messages[i].second, (partial / wav).string(), c.voice, &error)) return fail(error, partial);
    DocValue m = DocValue::object();
    m.set("ask", DocValue::string(c.messages[i].first));
    m.set("answer", DocValue::string(c.messages[i].second));
    m.set("voice", DocValue::string(wav));
    messages.items.push_back(std::move(m));
  }
  doc.set("messages", std::move(messages));
  {
    std::FILE* f = std::fopen((partial / caller::kProfileFile).c_str(), "wb");
    const std::string text = writeDocument(doc);
    const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) return fail("cannot write " + (partial / caller::kProfileFile).string(), partial);
    if (!ok) return fail("cannot write " + (partial / caller::kProfileFile).string(), partial);
  }
  // The written profile must read back as valid, media included (an undecodable video).
  std::vector<std::string> errors;
  auto p = caller::readProfile(partial.string(), errors);
  if (p) caller::loadMedia(*p, errors);
  if (!errors.empty()) return fail(errors[0], partial);
  if (fs::exists(dir, ec)) fs::remove(dir, ec);  // the empty folder it may replace
  fs::rename(partial, dir, ec);
  if (ec) return fail(c.dir + ": cannot be created (" + ec.message() + ")", partial);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s: caller %s with %zu message%s written in %.0f ms; run it with: fakecall run --caller %s\n",
              c.dir.c_str(), c.name.c_str(), c.messages.size(), c.messages.size() == 1 ? "" : "s", ms, c.dir.c_str());
  return 0;
}

}  // namespace fc
