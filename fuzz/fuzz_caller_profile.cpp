// Feeds a caller profile to the profile reader, the media loader and the commands that list
// and check profiles: caller.json text, a picture, a sound and a frame, each part after a line
// "----". The profile folder holds the bundled callers' files under their own names (so the
// bundled caller.json files load whole; their sounds are short stand-ins), the fuzzed files fuzzed.png, fuzzed.wav and
// frames/0002.png (beside frames/0001.png), and hostile entries a profile may name: a
// symbolic link loop (loop.png, frames_loop/), a link leading out (out.png), a FIFO
// (fifo.wav), a folder (sub/).
// Every input must end in a whole profile or in errors naming caller.json and the field, and
// what the commands print must be terminal-safe. A FIFO named by the input must not block.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/caller_command.h"
#include "caller/profile.h"

namespace {

namespace fs = std::filesystem;

// Never destroyed, so the exit handler can still read it after static destructors ran.
const std::string* gRoot = nullptr;

void put(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A WAV file of 200 frames of 16-bit mono at 48 kHz: the bundled callers' sounds stand-in,
// so that an input naming them costs little to decode.
std::string tinyWav() {
  constexpr std::uint32_t kFrames = 200, kData = kFrames * 2;
  std::string w = "RIFF";
  auto le = [&](std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) w += static_cast<char>((v >> (8 * k)) & 0xff);
  };
  le(36 + kData, 4);
  w += "WAVEfmt ";
  le(16, 4), le(1, 2), le(1, 2), le(48000, 4), le(96000, 4), le(2, 2), le(16, 2);
  w += "data";
  le(kData, 4);
  for (std::uint32_t i = 0; i < kFrames; ++i) le((i * 997) % 20000, 2);
  return w;
}

// The profile folder, made once: root/callers/fuzzed.
const fs::path& profileDir() {
  static const fs::path dir = [] {
    const fs::path root = fs::temp_directory_path() / ("fakecall-fuzz-caller-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path d = root / "callers" / "fuzzed";
    fs::create_directories(d / "frames");
    const fs::path content = FAKECALL_SOURCE_CONTENT;
    for (const char* f : {"photo.png", "video.webm"}) fs::copy_file(content / "callers/emma" / f, d / f);
    for (const char* f : {"ringtone.wav", "greeting.wav", "answer1.wav", "answer2.wav", "answer3.wav", "answer4.wav"})
      put(d / f, tinyWav());
    fs::copy_file(content / "callers/leo/video.mp4", d / "video.mp4");
    fs::copy_file(content / "images/shade_top.png", d / "frames/0001.png");
    fs::copy_file(content / "images/avatar.png", root / "outside.png");
    fs::create_symlink("loop.png", d / "loop.png");
    fs::create_directories(d / "frames_loop");
    fs::create_symlink("0001.png", d / "frames_loop/0001.png");
    fs::create_symlink("../../outside.png", d / "out.png");
    ::mkfifo((d / "fifo.wav").c_str(), 0600);
    fs::create_directories(d / "sub");
    gRoot = new std::string(root.string());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*gRoot, ec);
    });
    return d;
  }();
  return dir;
}

// The next part of `in` up to a line "----" (or the end).
std::string_view part(std::string_view& in) {
  const auto cut = in.find("\n----\n");
  const std::string_view p = in.substr(0, cut);
  in = cut == std::string_view::npos ? std::string_view{} : in.substr(cut + 6);
  return p;
}

// No byte that drives a terminal: C0 controls but the newline, DEL, C1 (U+0080..U+009F) and
// bytes that are not UTF-8.
bool terminalSafe(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f) return false;
    if (c < 0x80) continue;
    const std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    if (c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0) return false;
    i += n - 1;
  }
  return true;
}

// What a command prints, in memory.
struct Printed {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* file = ::open_memstream(&buf, &len);
  ~Printed() {
    std::fclose(file);
    std::free(buf);
  }
  std::string_view text() {
    std::fflush(file);
    return {buf, len};
  }
};

void checkErrors(const std::vector<std::string>& errors, std::size_t from, const std::string& file) {
  for (std::size_t i = from; i < errors.size(); ++i)
    if (errors[i].rfind(file + ": ", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = profileDir();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string_view json = part(in), png = part(in), wav = part(in), frame = part(in);
  put(dir / "caller.json", json);
  put(dir / "fuzzed.png", png);
  put(dir / "fuzzed.wav", wav);
  put(dir / "frames/0002.png", frame);

  std::vector<std::string> errors;
  const std::string file = (dir / "caller.json").string();
  auto p = fc::caller::readProfile(dir.string(), errors);
  if (p.has_value() != errors.empty()) std::abort();
  checkErrors(errors, 0, file);
  if (p) {
    if (p->name.empty() || p->messages.empty() || p->messages.size() > fc::caller::kMaxMessages) std::abort();
    if (!(p->ringFor >= 1.0f && p->ringFor <= 600.0f && p->videoFps >= 1.0f && p->videoFps <= 120.0f)) std::abort();
    auto m = fc::caller::loadMedia(*p, errors);
    if (m.has_value() != errors.empty()) std::abort();
    checkErrors(errors, 0, file);
    if (m && (!m->photo || m->voices.size() != p->messages.size() || m->frames.size() > fc::caller::kMaxFrames))
      std::abort();
  }

  Printed out, err, list;
  const int found = fc::checkCallers(dir.string(), out.file, err.file);
  if ((found == 0) != errors.empty()) std::abort();
  fc::listCallers(dir.string(), list.file);
  if (!terminalSafe(out.text()) || !terminalSafe(err.text()) || !terminalSafe(list.text())) std::abort();
  return 0;
}
