#include "caller/profile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/audio/clip.h"
#include "engine/content/document.h"
#include "engine/runtime/assets.h"
#include "engine/ui/components.h"
#include "engine/video/video_file.h"

namespace fc::caller {

namespace fs = std::filesystem;

namespace {

// A file name of the profile that stays inside its folder.
bool safeRelative(const std::string& name) {
  if (name.empty()) return false;
  const fs::path p(name);
  if (p.is_absolute()) return false;
  return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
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

  // A file member: a safe relative name of an existing file (or folder when allowed).
  std::string file(const DocValue& obj, const char* key, const std::string& field, const std::string& dir,
                   bool required, bool folderAllowed) {
    std::string name = text(obj, key, field, required, true);
    if (name.empty()) return {};
    if (!safeRelative(name)) {
      fail(field, "'" + name + "' must be a file name inside the profile folder");
      return {};
    }
    std::error_code ec;
    const fs::path p = fs::path(dir) / name;
    if (fs::is_directory(p, ec) ? !folderAllowed : !fs::is_regular_file(p, ec)) {
      fail(field, "file '" + name + "' not found");
      return {};
    }
    return name;
  }

 private:
  std::string file_;
  std::vector<std::string>& errors_;
  std::size_t before_ = errors_.size();
};

}  // namespace

std::string Profile::path(const std::string& relative) const { return (fs::path(dir) / relative).string(); }

std::optional<Profile> readProfile(const std::string& dir, std::vector<std::string>& errors) {
  Profile p;
  p.dir = dir;
  p.file = (fs::path(dir) / kProfileFile).string();
  p.id = fs::path(dir).lexically_normal().filename().string();
  if (p.id.empty()) p.id = fs::path(dir).lexically_normal().parent_path().filename().string();
  std::string err;
  auto doc = readDocument(p.file, &err);
  if (!doc) {
    errors.push_back(err);
    return std::nullopt;
  }
  Reader r(p.file, errors);
  if (!doc->isObject()) {
    r.fail("(top level)", std::string("must be an object, not ") + docKindName(doc->kind));
    return std::nullopt;
  }
  static const char* const known[] = {"name", "photo", "video", "videoFps", "ringtone", "greeting", "ringFor", "messages"};
  // Not a structured binding: the web build's compiler cannot capture one in a lambda.
  for (const auto& member : doc->members) {
    const std::string& key = member.first;
    if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return key == k; }) == std::end(known))
      r.fail(key, "unknown field (known: name, photo, video, videoFps, ringtone, greeting, ringFor, messages)");
  }
  p.name = r.text(*doc, "name", "name", true, false);
  p.photo = r.file(*doc, "photo", "photo", dir, true, false);
  p.video = r.file(*doc, "video", "video", dir, false, true);
  p.ringtone = r.file(*doc, "ringtone", "ringtone", dir, false, false);
  p.greeting = r.file(*doc, "greeting", "greeting", dir, false, false);
  auto number = [&](const char* key, float& out, float lo, float hi) {
    const DocValue* v = doc->member(key);
    if (!v) return;
    if (!v->isNumber() || !std::isfinite(v->number) || v->number < lo || v->number > hi) {
      r.fail(key, "must be a number from " + std::to_string(static_cast<int>(lo)) + " to " +
                      std::to_string(static_cast<int>(hi)));
      return;
    }
    out = static_cast<float>(v->number);
  };
  number("ringFor", p.ringFor, 1.0f, 600.0f);
  number("videoFps", p.videoFps, 1.0f, 120.0f);
  const DocValue* msgs = doc->member("messages");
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
      msg.ask = r.text(m, "ask", at + ".ask", true, false);
      msg.answer = r.text(m, "answer", at + ".answer", true, false);
      msg.voice = r.file(m, "voice", at + ".voice", dir, false, false);
      p.messages.push_back(std::move(msg));
    }
  }
  if (r.failed()) return std::nullopt;
  return p;
}

std::optional<Media> loadMedia(const Profile& p, std::vector<std::string>& errors) {
  const std::size_t before = errors.size();
  auto fail = [&](const std::string& field, const std::string& what) { errors.push_back(p.file + ": " + field + ": " + what); };
  Media m;
  std::string err;
  m.photo = loadImageFile(p.path(p.photo), p.photo, &err);
  if (!m.photo) fail("photo", err);
  if (!p.video.empty()) {
    std::error_code ec;
    const fs::path v = fs::path(p.dir) / p.video;
    if (fs::is_directory(v, ec)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(v, ec))
        if (e.is_regular_file() && e.path().extension() == ".png") files.push_back(e.path());
      std::sort(files.begin(), files.end());
      if (files.empty()) fail("video", "folder '" + p.video + "' holds no PNG frames");
      for (const auto& f : files) {
        err.clear();
        auto img = loadImageFile(f.string(), f.filename().string(), &err);
        if (!img) {
          fail("video", err);
          break;
        }
        m.frames.push_back(std::move(img));
      }
    } else if (err.clear(); !VideoFile::probe(v.string(), &err)) {
      fail("video", err);
    } else {
      m.videoFile = v.string();
    }
  }
  auto sound = [&](const std::string& name, const std::string& field) -> std::shared_ptr<const audio::AudioClip> {
    if (name.empty()) return nullptr;
    std::string e;
    auto c = audio::AudioClip::load(p.path(name), &e);
    if (!c) fail(field, e);
    return c;
  };
  m.ringtone = sound(p.ringtone, "ringtone");
  m.greeting = sound(p.greeting, "greeting");
  for (std::size_t i = 0; i < p.messages.size(); ++i)
    m.voices.push_back(sound(p.messages[i].voice, "messages[" + std::to_string(i) + "].voice"));
  if (errors.size() != before) return std::nullopt;
  return m;
}

std::vector<std::string> profileDirs(const std::string& contentDir) {
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path root = fs::path(contentDir) / "callers";
  if (!fs::is_directory(root, ec)) return out;
  for (const auto& e : fs::directory_iterator(root, ec))
    if (e.is_directory() && fs::exists(e.path() / kProfileFile)) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string resolveProfileDir(const std::string& contentDir, const std::string& idOrDir) {
  if (idOrDir.empty()) return {};
  std::error_code ec;
  const bool plainId = idOrDir.find('/') == std::string::npos && idOrDir != "." && idOrDir != "..";
  if (plainId) {
    const fs::path byId = fs::path(contentDir) / "callers" / idOrDir;
    if (fs::is_regular_file(byId / kProfileFile, ec)) return byId.string();
  }
  if (fs::is_regular_file(fs::path(idOrDir) / kProfileFile, ec)) return idOrDir;
  return {};
}

}  // namespace fc::caller
