#include "caller/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "engine/content/document.h"
#include "engine/core/log.h"
#ifndef __EMSCRIPTEN__
#include "engine/core/shared_library.h"
#endif
#include "engine/runtime/assets.h"
#include "engine/video/video_file.h"

namespace fc::caller {

namespace fs = std::filesystem;

namespace {

// libzip is opened at the first export or import rather than linked: it brings libcrypto,
// whose symbols alone are a quarter of what the loader would bind at every start. zip.h stays
// for the types and constants; every zip_* function goes through this table (so none of
// zip.h's macros that expand to a call, such as ZIP_SOURCE_GET_ARGS, may be used here). The
// browser build links libzip into the page and fills the table from it.
#define FC_ZIP_FUNCTIONS(X) \
  X(zip_open) \
  X(zip_open_from_source) \
  X(zip_close) \
  X(zip_discard) \
  X(zip_strerror) \
  X(zip_get_num_entries) \
  X(zip_get_name) \
  X(zip_name_locate) \
  X(zip_stat_init) \
  X(zip_stat_index) \
  X(zip_file_get_external_attributes) \
  X(zip_file_set_external_attributes) \
  X(zip_compression_method_supported) \
  X(zip_fopen_index) \
  X(zip_fread) \
  X(zip_fclose) \
  X(zip_file_strerror) \
  X(zip_file_add) \
  X(zip_set_file_compression) \
  X(zip_source_file) \
  X(zip_source_buffer_create) \
  X(zip_source_free) \
  X(zip_register_cancel_callback_with_state) \
  X(zip_error_init) \
  X(zip_error_init_with_code) \
  X(zip_error_code_zip) \
  X(zip_error_strerror) \
  X(zip_error_fini)

struct ZipLibrary {
#define FC_ZIP_SLOT(name) decltype(&::name) name = nullptr;
  FC_ZIP_FUNCTIONS(FC_ZIP_SLOT)
#undef FC_ZIP_SLOT
#ifndef __EMSCRIPTEN__
  static constexpr const char* kWhat = "the zip library";
#define FC_ZIP_SYMBOL(name) FC_LIBRARY_SYMBOL(FC_SONAME_ZIP, name)
  std::vector<LibrarySymbol> symbols() { return {FC_ZIP_FUNCTIONS(FC_ZIP_SYMBOL)}; }
#undef FC_ZIP_SYMBOL
#endif
};

// The functions, loaded on the first call (once per process, whether that works or not);
// nullptr with `error` naming the library when it cannot be opened. Thread-safe.
const ZipLibrary* loadZipLibrary(std::string* error) {
#ifdef __EMSCRIPTEN__
  (void)error;
  static const ZipLibrary linked = [] {
    ZipLibrary f;
#define FC_ZIP_LINKED(name) f.name = &::name;
    FC_ZIP_FUNCTIONS(FC_ZIP_LINKED)
#undef FC_ZIP_LINKED
    return f;
  }();
  return &linked;
#else
  return loadLibraryTable<ZipLibrary>(error);
#endif
}

// The table, once loadZipLibrary() has said it is there: every zip_t and zip_source_t of
// this file is made after that.
const ZipLibrary& libzip() { return *loadZipLibrary(nullptr); }

struct ZipDiscard {
  void operator()(zip_t* z) const { libzip().zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipDiscard>;

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A name caller.json gives a file, as the zip names it: "./a//b" is "a/b", no trailing '/'.
std::string entryKey(const std::string& name) {
  std::string s = fs::path(name).lexically_normal().generic_string();
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Why an entry's name is not a plain relative name; "" when it is. A folder's ends in '/'.
std::string nameProblem(std::string_view name) {
  if (name.empty() || name == "/") return "has an empty name";
  if (name.front() == '/') return "is an absolute path";
  // "C:/x" or "C:x": a path from a drive's root or its current folder where such names mean
  // one, never a folder "C:" of the caller's.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return "is an absolute path (it starts with the drive '" + std::string(name.substr(0, 2)) + "')";
  if (name.find('\\') != std::string_view::npos) return "holds a backslash";
  for (std::size_t i = 0; i < name.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = utf8Length(name, i, cp);
    if (n == 0) return "has a name that is not UTF-8 text";
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return "holds a control character";
    i += n;
  }
  std::string_view rest = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  bool up = false, odd = false;
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t end = std::min(rest.find('/', at), rest.size());
    const std::string_view part = rest.substr(at, end - at);
    up = up || part == "..";
    odd = odd || part.empty() || part == ".";
    at = end + 1;
  }
  if (up) return "leads out of the caller's folder";
  if (odd) return "is not a plain name (an empty or '.' part)";
  return {};
}

// What each entry may be, from caller.json: the cap of each file it names, its frames folder.
struct Roles {
  std::map<std::string, std::pair<std::uint64_t, const char*>> files;  // key -> cap, what
  std::string video;                                                   // key of the video
  std::set<std::string> folders;  // folders on the way to a named file, the frames folder

  // A name no entry can have (an absolute path, one out of the folder) gives no role: the
  // profile reader refuses it once the entries are out.
  void add(const DocValue* v, std::uint64_t cap, const char* what) {
    if (!v || !v->isString() || v->text.empty()) return;
    const std::string key = entryKey(v->text);
    if (!nameProblem(key).empty()) return;
    files.emplace(key, std::pair{cap, what});
    for (fs::path p = fs::path(key).parent_path(); p.has_relative_path(); p = p.parent_path())
      folders.insert(p.string());
  }
  // The cap and kind of a file entry, or nullopt when caller.json does not name it.
  std::optional<std::pair<std::uint64_t, const char*>> of(const std::string& key) const {
    if (isFrame(key)) return std::pair<std::uint64_t, const char*>{kMaxImageFileBytes, "a picture"};
    if (auto it = files.find(key); it != files.end()) return it->second;
    return std::nullopt;
  }
  bool isFrame(const std::string& key) const {
    return !video.empty() && fs::path(key).parent_path() == video && key.ends_with(".png");
  }
};

Roles rolesOf(const DocValue& doc) {
  Roles r;
  r.add(doc.member("photo"), kMaxImageFileBytes, "a picture");
  r.add(doc.member("video"), kMaxVideoFileBytes, "a video");
  r.add(doc.member("ringtone"), kMaxClipFileBytes, "a sound");
  r.add(doc.member("greeting"), kMaxClipFileBytes, "a sound");
  if (const DocValue* msgs = doc.member("messages"); msgs && msgs->isArray())
    for (const DocValue& m : msgs->items) r.add(m.member("voice"), kMaxClipFileBytes, "a sound");
  // A listening caller's signs and closing line.
  if (const DocValue* f = doc.member("fillers"); f && f->isArray())
    for (const DocValue& item : f->items) r.add(&item, kMaxClipFileBytes, "a sound");
  if (const DocValue* g = doc.member("goodbye"); g && g->isObject()) r.add(g->member("voice"), kMaxClipFileBytes, "a sound");
  if (const DocValue* v = doc.member("video"); v && v->isString() && !v->text.empty() &&
                                                nameProblem(entryKey(v->text)).empty()) {
    r.video = entryKey(v->text);
    r.folders.insert(r.video);
  }
  return r;
}

// One extraction: the zip, where it goes, what has come out so far.
class Extraction {
 public:
  Extraction(zip_t* z, const std::string& shown, const fs::path& into, const std::atomic<int>* stop,
             const ArchiveCaps& caps)
      : z_(z), shown_(shown), into_(into), stop_(stop), caps_(caps) {}

  // Nothing is written until every entry's header has passed: its name, its kind, its role
  // in caller.json and the size it declares, against its own cap and, summed, the total.
  bool run() {
    const zip_int64_t n = libzip().zip_get_num_entries(z_, 0);
    if (n < 0) return whole("cannot be read (" + std::string(libzip().zip_strerror(z_)) + ")");
    if (static_cast<std::uint64_t>(n) > caps_.entries)
      return whole("holds " + std::to_string(n) + " entries; at most " + std::to_string(caps_.entries));
    const auto count = static_cast<zip_uint64_t>(n);
    std::set<std::string> seen;
    std::uint64_t declared = 0;
    for (zip_uint64_t i = 0; i < count; ++i)
      if (!checkEntry(i, seen, declared)) return false;
    const zip_int64_t profile = libzip().zip_name_locate(z_, kProfileFile, ZIP_FL_ENC_RAW);
    if (profile < 0) return whole(std::string("holds no ") + kProfileFile + " at its root");
    std::string text;
    if (!copyOut(static_cast<zip_uint64_t>(profile), kProfileFile, kMaxDocumentBytes, "caller.json", &text, false))
      return false;
    std::string why;
    const auto doc = parseDocument(text, shown_ + ": " + kProfileFile, &why);
    if (!doc) return error_ = why, false;
    const Roles roles = rolesOf(*doc);
    for (zip_uint64_t i = 0; i < count; ++i)
      if (static_cast<zip_int64_t>(i) != profile && !planEntry(i, roles)) return false;
    if (!writeText(kProfileFile, text)) return false;
    for (zip_uint64_t i = 0; i < count; ++i)
      if (static_cast<zip_int64_t>(i) != profile && !extractEntry(i, roles)) return false;
    return true;
  }

  std::string error_;

 private:
  bool whole(const std::string& what) { return error_ = shown_ + ": " + what, false; }
  bool fail(const std::string& name, const std::string& what) {
    std::string safe;
    appendTerminalSafe(safe, name);
    return error_ = shown_ + ": entry '" + safe + "': " + what, false;
  }
  std::string nameOf(zip_uint64_t i) {
    const char* name = libzip().zip_get_name(z_, i, ZIP_FL_ENC_RAW);
    return name ? name : "";
  }
  std::string overCap(std::uint64_t cap, const char* what) const {
    return "is larger than the cap of " + std::string(what) + " (" + std::to_string(cap) + " bytes)";
  }
  std::string overTotal() const {
    return "takes the entries past the cap of " + std::to_string(caps_.totalBytes) + " bytes together";
  }
  bool checkEntry(zip_uint64_t i, std::set<std::string>& seen, std::uint64_t& declared);
  bool planEntry(zip_uint64_t i, const Roles& roles);
  bool extractEntry(zip_uint64_t i, const Roles& roles);
  bool makeFolders(const std::string& name, const fs::path& rel);
  bool writeText(const std::string& name, const std::string& text);
  Fd create(const std::string& name);
  bool put(const std::string& name, int fd, const char* bytes, std::size_t n);
  bool closed(const std::string& name, Fd& out);
  bool copyOut(zip_uint64_t i, const std::string& name, std::uint64_t cap, const char* what, std::string* keep,
               bool write = true);

  zip_t* z_;
  std::string shown_;
  fs::path into_;
  const std::atomic<int>* stop_;
  ArchiveCaps caps_;
  std::uint64_t total_ = 0;
  std::size_t frames_ = 0;
};

// Every check an entry's header allows, before anything is read.
bool Extraction::checkEntry(zip_uint64_t i, std::set<std::string>& seen, std::uint64_t& declared) {
  const std::string name = nameOf(i);
  if (std::string why = nameProblem(name); !why.empty()) return fail(name, why);
  if (!seen.insert(entryKey(name)).second) return fail(name, "is in the zip twice");
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (libzip().zip_file_get_external_attributes(z_, i, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
    const mode_t type = (attributes >> 16) & S_IFMT;
    if (type == S_IFLNK) return fail(name, "is a symbolic link");
    if (type == S_IFDIR && !name.ends_with('/')) return fail(name, "is a folder by its mode but named as a file");
    if (type != 0 && type != S_IFREG && type != S_IFDIR) return fail(name, "is a special file, not a regular file");
  }
  zip_stat_t st;
  libzip().zip_stat_init(&st);
  if (libzip().zip_stat_index(z_, i, ZIP_FL_ENC_RAW, &st) != 0)
    return fail(name, "cannot be read (" + std::string(libzip().zip_strerror(z_)) + ")");
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return fail(name, "is encrypted");
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !libzip().zip_compression_method_supported(st.comp_method, 0))
    return fail(name, "is compressed by a method that cannot be read (" + std::to_string(st.comp_method) + ")");
  if (st.valid & ZIP_STAT_SIZE) {
    declared += std::min<std::uint64_t>(st.size, caps_.totalBytes + 1);
    if (declared > caps_.totalBytes) return fail(name, overTotal());
  }
  return true;
}

// What caller.json makes of an entry, and the size it declares against that role's cap.
bool Extraction::planEntry(zip_uint64_t i, const Roles& roles) {
  const std::string name = nameOf(i);
  const std::string key = entryKey(name);
  if (name.ends_with('/'))
    return roles.folders.contains(key) || fail(name, "is not a folder caller.json names");
  const auto role = roles.of(key);
  if (!role) return fail(name, "is not a file caller.json names");
  if (roles.isFrame(key) && ++frames_ > kMaxFrames)
    return fail(name, "is one frame more than the cap of " + std::to_string(kMaxFrames) + " frames");
  zip_stat_t st;
  libzip().zip_stat_init(&st);
  if (libzip().zip_stat_index(z_, i, ZIP_FL_ENC_RAW, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > role->first)
    return fail(name, overCap(role->first, role->second));
  return true;
}

bool Extraction::extractEntry(zip_uint64_t i, const Roles& roles) {
  const std::string name = nameOf(i);
  const std::string key = entryKey(name);
  if (name.ends_with('/')) {
    if (!roles.folders.contains(key)) return fail(name, "is not a folder caller.json names");
    return makeFolders(name, fs::path(key));
  }
  const auto role = roles.of(key);  // planEntry() has seen it is there
  return makeFolders(name, fs::path(key).parent_path()) && copyOut(i, name, role->first, role->second, nullptr);
}

// The folders of `rel` under the target; no entry can be a symbolic link, so each part
// that exists is a folder this extraction made.
bool Extraction::makeFolders(const std::string& name, const fs::path& rel) {
  fs::path at = into_;
  for (const fs::path& part : rel) {
    at /= part;
    if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
      return fail(name, "cannot be written (" + std::string(std::strerror(errno)) + ")");
  }
  return true;
}

Fd Extraction::create(const std::string& name) {
  return Fd{::open((into_ / entryKey(name)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
}

bool Extraction::put(const std::string& name, int fd, const char* bytes, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::write(fd, bytes + done, n - done);
    if (w < 0 && errno == EINTR && !(stop_ && *stop_)) continue;
    if (w <= 0) return fail(name, "cannot be written (" + std::string(std::strerror(errno)) + ")");
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool Extraction::closed(const std::string& name, Fd& out) {
  const int fd = out.fd;
  out.fd = -1;
  return ::close(fd) == 0 || fail(name, "cannot be written (" + std::string(std::strerror(errno)) + ")");
}

bool Extraction::writeText(const std::string& name, const std::string& text) {
  Fd out = create(name);
  if (out.fd < 0) return fail(name, "cannot be written (" + std::string(std::strerror(errno)) + ")");
  return put(name, out.fd, text.data(), text.size()) && closed(name, out);
}

bool Extraction::copyOut(zip_uint64_t i, const std::string& name, std::uint64_t cap, const char* what,
                         std::string* keep, bool write) {
  const std::string over = overCap(cap, what);
  zip_stat_t st;
  libzip().zip_stat_init(&st);
  if (libzip().zip_stat_index(z_, i, ZIP_FL_ENC_RAW, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > cap)
    return fail(name, over);
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(libzip().zip_fopen_index(z_, i, 0), libzip().zip_fclose);
  if (!in) return fail(name, "cannot be read (" + std::string(libzip().zip_strerror(z_)) + ")");
  Fd out = write ? create(name) : Fd{};
  if (write && out.fd < 0) return fail(name, "cannot be written (" + std::string(std::strerror(errno)) + ")");
  std::vector<char> buffer(1 << 16);
  for (std::uint64_t done = 0;;) {
    if (stop_ && *stop_) return fail(name, "stopped");
    const zip_int64_t n = libzip().zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0) return fail(name, "cannot be read (" + std::string(libzip().zip_file_strerror(in.get())) + ")");
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
    total_ += static_cast<std::uint64_t>(n);
    if (done > cap) return fail(name, over);
    if (total_ > caps_.totalBytes) return fail(name, overTotal());
    if (keep) keep->append(buffer.data(), static_cast<std::size_t>(n));
    if (write && !put(name, out.fd, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
  return !write || closed(name, out);
}

bool extractOpened(zip_t* z, const std::string& shown, const std::string& into, std::string& error,
                   const std::atomic<int>* stop, const ArchiveCaps& caps) {
  Extraction x(z, shown, into, stop, caps);
  const bool ok = x.run();
  if (!ok) error = x.error_;
  return ok;
}

std::string zipErrorText(int code) {
  zip_error_t e;
  libzip().zip_error_init_with_code(&e, code);
  std::string text = libzip().zip_error_strerror(&e);
  libzip().zip_error_fini(&e);
  return text;
}

}  // namespace

bool extractArchive(const std::string& zipFile, const std::string& shown, const std::string& into, std::string& error,
                    const std::atomic<int>* stop, const ArchiveCaps& caps) {
  std::error_code ec;
  const fs::file_status st = fs::status(zipFile, ec);
  if (!fs::exists(st)) return error = shown + ": file not found", false;
  if (!fs::is_regular_file(st)) return error = shown + ": is not a regular file", false;
  if (fs::file_size(zipFile, ec) == 0 && !ec) return error = shown + ": is an empty file, not a zip file", false;
  if (std::string why; !loadZipLibrary(&why)) return error = shown + ": " + why, false;
  int code = 0;
  Zip z(libzip().zip_open(zipFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!z && code == ZIP_ER_EXISTS) return error = shown + ": holds two entries of one name", false;
  if (!z) return error = shown + ": is not a zip file that can be read (" + zipErrorText(code) + ")", false;
  return extractOpened(z.get(), shown, into, error, stop, caps);
}

bool extractArchiveBytes(std::string_view bytes, const std::string& shown, const std::string& into, std::string& error,
                         const std::atomic<int>* stop, const ArchiveCaps& caps) {
  if (bytes.empty()) return error = shown + ": is an empty file, not a zip file", false;
  if (std::string why; !loadZipLibrary(&why)) return error = shown + ": " + why, false;
  const ZipLibrary& zl = libzip();
  zip_error_t e;
  zl.zip_error_init(&e);
  zip_source_t* src = zl.zip_source_buffer_create(bytes.data(), bytes.size(), 0, &e);
  Zip z(src ? zl.zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &e) : nullptr);
  if (!z) {
    error = shown + (zl.zip_error_code_zip(&e) == ZIP_ER_EXISTS
                         ? std::string(": holds two entries of one name")
                         : ": is not a zip file that can be read (" + std::string(zl.zip_error_strerror(&e)) + ")");
    if (src) zl.zip_source_free(src);
    zl.zip_error_fini(&e);
    return false;
  }
  zl.zip_error_fini(&e);
  return extractOpened(z.get(), shown, into, error, stop, caps);
}

// ---- export

namespace {

int cancelWhenStopped(zip_t*, void* stop) { return *static_cast<const std::atomic<int>*>(stop) != 0; }

// Pictures and videos are compressed already: stored as they are; caller.json and sounds
// are deflated.
bool storedAsIs(const std::string& entry) {
  static const char* const kinds[] = {".png", ".jpg", ".jpeg", ".webm", ".mp4", ".mkv", ".mov", ".ogv", ".ogg", ".mp3"};
  std::string ext = fs::path(entry).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return ext == k; });
}

bool addFile(zip_t* z, const ArchiveFile& f) {
  zip_source_t* src = libzip().zip_source_file(z, f.path.c_str(), 0, 0);
  if (!src) return false;
  const zip_int64_t i = libzip().zip_file_add(z, f.entry.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (i < 0) {
    libzip().zip_source_free(src);
    return false;
  }
  const auto index = static_cast<zip_uint64_t>(i);
  return libzip().zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) == 0 &&
         (!storedAsIs(f.entry) || libzip().zip_set_file_compression(z, index, ZIP_CM_STORE, 0) == 0);
}

// The zip written at `file` (an existing file, replaced whole by libzip's own temporary one).
bool writeZip(const Profile& p, const std::string& file, const std::string& shown, std::string& error,
              const std::atomic<int>* stop) {
  int code = 0;
  Zip z(libzip().zip_open(file.c_str(), ZIP_TRUNCATE, &code));
  if (!z) return error = shown + ": cannot be written (" + zipErrorText(code) + ")", false;
  for (const ArchiveFile& f : archiveFiles(p))
    if (!addFile(z.get(), f))
      return error = f.path + ": cannot be added (" + libzip().zip_strerror(z.get()) + ")", false;
  if (stop)
    libzip().zip_register_cancel_callback_with_state(z.get(), cancelWhenStopped, nullptr,
                                                     const_cast<std::atomic<int>*>(stop));
  if (libzip().zip_close(z.get()) != 0) {
    error = shown + ": cannot be written (" + libzip().zip_strerror(z.get()) + ")";
    return false;
  }
  z.release();
  return true;
}

}  // namespace

std::vector<ArchiveFile> archiveFiles(const Profile& p) {
  std::vector<ArchiveFile> out{{kProfileFile, p.file}};
  std::set<std::string> seen{kProfileFile};
  const auto add = [&](const std::string& name) {
    if (name.empty()) return;
    const std::string key = entryKey(name);
    std::error_code ec;
    if (!fs::is_directory(p.path(name), ec)) {
      if (seen.insert(key).second) out.push_back({key, p.path(name)});
      return;
    }
    std::vector<std::string> frames;  // as the profile reader takes them: its PNG files
    for (fs::directory_iterator it(p.path(name), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".png") frames.push_back(it->path().filename().string());
    std::sort(frames.begin(), frames.end());
    for (const std::string& f : frames) out.push_back({key + "/" + f, (fs::path(p.path(name)) / f).string()});
  };
  add(p.photo);
  add(p.video);
  add(p.ringtone);
  add(p.greeting);
  for (const Message& m : p.messages) add(m.voice);
  for (const std::string& f : p.fillers) add(f);
  add(p.goodbye);
  return out;
}

bool exportProfile(const std::string& dir, const std::string& zipFile, std::vector<std::string>& errors,
                   const std::atomic<int>* stop) {
  auto p = readProfile(dir, errors);
  if (!p || !loadMedia(*p, errors)) return false;
  if (std::string why; !loadZipLibrary(&why)) return errors.push_back(zipFile + ": " + why), false;
  const fs::path target(zipFile);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return errors.push_back(zipFile + ": cannot be written (" + std::strerror(errno) + ")"), false;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const bool madeReadable = ::fchmod(fd, 0666 & ~mask) == 0;
  ::close(fd);
  std::string error;
  bool ok = madeReadable && writeZip(*p, temp, zipFile, error, stop) && !(stop && *stop);
  if (ok && ::rename(temp.c_str(), zipFile.c_str()) != 0) {
    error = zipFile + ": cannot be written (" + std::strerror(errno) + ")";
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (!(stop && *stop)) errors.push_back(error.empty() ? zipFile + ": cannot be written" : error);
  }
  return ok;
}

}  // namespace fc::caller
