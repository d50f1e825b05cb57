// Caller profiles read as untrusted: every file through the content boundary, the caps of a
// profile's media, and the commands that list and check profiles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/caller_command.h"
#include "caller/profile.h"
#include "caller_fixture.h"
#include "engine/ui/components.h"

namespace fc::caller {
namespace {

namespace fs = std::filesystem;

// What a command printed on one stream.
class Captured {
 public:
  Captured() : file_(::open_memstream(&buf_, &len_)) {}
  ~Captured() {
    std::fclose(file_);
    std::free(buf_);
  }
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(buf_, len_);
  }

 private:
  char* buf_ = nullptr;
  std::size_t len_ = 0;
  std::FILE* file_;
};

const char* const kOne = R"("messages": [{"ask": "a", "answer": "b"}])";

// The CRC-32 a PNG chunk ends in.
std::uint32_t crc32(const unsigned char* p, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// A PNG that declares w x h pixels in its header and holds nothing to decode.
void writeDeclaredPng(const fs::path& file, std::uint32_t w, std::uint32_t h) {
  unsigned char png[45] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  auto be32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) png[at + k] = static_cast<unsigned char>(v >> (24 - 8 * k));
  };
  be32(16, w);
  be32(20, h);
  png[24] = 8;  // 8 bits, RGBA
  png[25] = 6;
  be32(29, crc32(png + 12, 17));
  const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  std::copy(std::begin(end), std::end(end), png + 33);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
}

// A file of `bytes` zero bytes (sparse: it costs no disk).
void sized(const fs::path& file, std::uintmax_t bytes) {
  std::ofstream{file};
  fs::resize_file(file, bytes);
}

// An 8-bit mono WAV at `rate` Hz of `seconds` (sparse: its silence costs no disk).
void writeWav(const fs::path& file, std::uint32_t rate, std::uint32_t seconds) {
  const std::uint32_t data = rate * seconds;
  std::string h = "RIFF____WAVEfmt ____" + std::string(16, '\0') + "data____";
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) h[at + k] = static_cast<char>(v >> (8 * k));
  };
  le32(4, 36 + data);
  le32(16, 16);
  h[20] = 1;  // PCM
  h[22] = 1;  // mono
  le32(24, rate);
  le32(28, rate);  // bytes a second
  h[32] = 1;       // bytes a frame
  h[34] = 8;       // bits
  le32(40, data);
  std::ofstream(file, std::ios::binary) << h;
  fs::resize_file(file, h.size() + data);
}

class BoundaryTest : public testing::ProfileDir {
 protected:
  // The first error of reading the profile, and of loading its media when it reads.
  std::string firstError(const std::string& dir) {
    std::vector<std::string> errors;
    auto p = readProfile(dir, errors);
    if (p) loadMedia(*p, errors);
    return errors.empty() ? "" : errors[0];
  }
  // A profile whose video is its folder frames/ holding `count` copies of a small picture.
  std::string framesProfile(const std::string& id, int count) {
    const std::string dir = profile(id, R"({"name": "F", "photo": "photo.png", "video": "frames/", )" +
                                            std::string(kOne) + "}");
    fs::create_directories(fs::path(dir) / "frames");
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frames/%04d.png", i + 1);
      fs::copy_file(fs::path(FAKECALL_SOURCE_CONTENT) / "images/shade_top.png", fs::path(dir) / name);
    }
    return dir;
  }
};

TEST_F(BoundaryTest, ASymbolicLinkLoopIsABrokenProfileThatTakesNothingElseDown) {
  const std::string kept = profile("oliver", good());
  const std::string loop = profile("loopy", good("Loopy"));
  fs::remove(fs::path(loop) / "caller.json");
  fs::create_symlink("caller.json", fs::path(loop) / "caller.json");
  EXPECT_EQ(profileDirs(root.string()), (std::vector<std::string>{loop, kept}));
  EXPECT_EQ(firstError(loop), loop + "/caller.json: symbolic links that loop");

  Captured out;
  EXPECT_EQ(listCallers(root.string(), out.file()), 1);
  EXPECT_EQ(out.text(), "loopy        (broken: " + loop + "/caller.json: symbolic links that loop)\n"
                        "oliver       Oliver               2 messages\n");
  Captured checkOut, checkErr;
  EXPECT_EQ(checkCallers(root.string(), checkOut.file(), checkErr.file()), 1);
  EXPECT_EQ(checkErr.text(), "error: " + loop + "/caller.json: symbolic links that loop\n" + root.string() +
                                 ": 1 error in caller profiles\n");
  EXPECT_EQ(checkOut.text(), "");

  // A loop among the frames of a frames folder.
  const std::string frames = framesProfile("frames", 2);
  fs::create_symlink("0003.png", fs::path(frames) / "frames/0003.png");
  EXPECT_EQ(firstError(frames), frames + "/caller.json: video: " + frames + "/frames/0003.png: symbolic links that loop");
}

// Every file a profile names is a regular file inside its folder by its real path, within
// its size cap; each refusal names the file and the field.
TEST_F(BoundaryTest, FilesThatLeaveTheFolderOrAreNoRegularFilesAreRefused) {
  const fs::path outside = root / "outside";
  fs::create_directories(outside / "frames");
  fs::copy_file(fs::path(FAKECALL_SOURCE_CONTENT) / "images/avatar.png", outside / "photo.png");
  fs::copy_file(fs::path(FAKECALL_SOURCE_CONTENT) / "images/avatar.png", outside / "frames/0001.png");
  const std::string absolute = (outside / "photo.png").string();
  const struct {
    const char* id;
    std::string fields;
    std::function<void(const fs::path&)> make;
    std::string error;  // after "DIR/caller.json: "
  } cases[] = {
      {"linkout", R"("photo": "out.png")", [&](const fs::path& d) { fs::create_symlink(outside / "photo.png", d / "out.png"); },
       "photo: file 'out.png': a symbolic link that leads outside the profile folder"},
      {"absolute", R"("photo": ")" + absolute + R"(")", [](const fs::path&) {},
       "photo: '" + absolute + "' must be a file name inside the profile folder"},
      {"climbs", R"("photo": "sub/../../photo.png")", [](const fs::path&) {},
       "photo: 'sub/../../photo.png' must be a file name inside the profile folder"},
      {"ringlink", R"("photo": "photo.png", "ringtone": "r.wav")",
       [&](const fs::path& d) { fs::create_symlink("../../outside/photo.png", d / "r.wav"); },
       "ringtone: file 'r.wav': a symbolic link that leads outside the profile folder"},
      {"framesout", R"("photo": "photo.png", "video": "frames")",
       [&](const fs::path& d) { fs::create_directory_symlink(outside / "frames", d / "frames"); },
       "video: file 'frames': a symbolic link that leads outside the profile folder"},
      {"fifo", R"("photo": "photo.png", "greeting": "g.wav")", [](const fs::path& d) { ::mkfifo((d / "g.wav").c_str(), 0600); },
       "greeting: file 'g.wav': is not a regular file"},
      {"fifovideo", R"("photo": "photo.png", "video": "v.webm")", [](const fs::path& d) { ::mkfifo((d / "v.webm").c_str(), 0600); },
       "video: file 'v.webm': is not a regular file"},
      {"folder", R"("photo": "pics")", [](const fs::path& d) { fs::create_directory(d / "pics"); },
       "photo: file 'pics': is a folder, not a file"},
      {"oversize", R"("photo": "big.png")", [](const fs::path& d) { sized(d / "big.png", (16u << 20) + 1); },
       "photo: file 'big.png': is 16777217 bytes, more than the cap of 16 MiB"},
      // Exactly the cap passes the boundary, to fail where it is decoded.
      {"exact", R"("photo": "big.png")", [](const fs::path& d) { sized(d / "big.png", 16u << 20); },
       "photo: {dir}/big.png: not a readable image (a PNG or JPEG picture is expected)"},
      // A playlist names other files; none is opened, inside the folder or out of it (the
      // playlist reads as no video: its segment cannot be had).
      {"playlist", R"("photo": "photo.png", "video": "v.webm")",
       [](const fs::path& d) {
         std::ofstream(d / "v.webm") << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" FAKECALL_SOURCE_CONTENT
                                        "/callers/leo/video.mp4\n#EXT-X-ENDLIST\n";
       },
       "video: {dir}/v.webm: not a readable video (Invalid data found when processing input)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = profile(c.id, R"({"name": "X", )" + c.fields + ", " + kOne + "}");
    c.make(dir);
    std::string expected = dir + "/caller.json: " + c.error;
    if (const auto at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir);
    EXPECT_EQ(firstError(dir), expected);
  }
}

// The ranges of the numbers and of the message list, at their ends and just beyond.
TEST_F(BoundaryTest, NumbersAndMessagesAreTakenUpToTheirEndsAndRefusedJustBeyond) {
  const struct {
    const char* id;
    const char* field;
    const char* value;
    float ringFor, videoFps;  // as read, when taken
    const char* error;        // "" when taken
  } cases[] = {
      {"ring1", "ringFor", "1", 1.0f, 12.0f, ""},
      {"ring600", "ringFor", "600", 600.0f, 12.0f, ""},
      {"ring099", "ringFor", "0.99", 0, 0, "ringFor: must be a number from 1 to 600"},
      {"ring60001", "ringFor", "600.01", 0, 0, "ringFor: must be a number from 1 to 600"},
      {"fps1", "videoFps", "1", 30.0f, 1.0f, ""},
      {"fps120", "videoFps", "120", 30.0f, 120.0f, ""},
      {"fps099", "videoFps", "0.99", 0, 0, "videoFps: must be a number from 1 to 120"},
      {"fps12001", "videoFps", "120.01", 0, 0, "videoFps: must be a number from 1 to 120"},
      {"fpstext", "videoFps", "\"12\"", 0, 0, "videoFps: must be a number from 1 to 120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir =
        profile(c.id, std::string(R"({"name": "X", "photo": "photo.png", ")") + c.field + "\": " + c.value + ", " + kOne + "}");
    std::vector<std::string> errors;
    auto p = readProfile(dir, errors);
    if (*c.error) {
      EXPECT_FALSE(p);
      EXPECT_EQ(errors, std::vector<std::string>{dir + "/caller.json: " + c.error});
    } else {
      ASSERT_TRUE(p) << errors[0];
      EXPECT_EQ(p->ringFor, c.ringFor);
      EXPECT_EQ(p->videoFps, c.videoFps);
    }
  }

  auto messages = [](int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + R"({"ask": "a", "answer": "b"})";
    return R"({"name": "X", "photo": "photo.png", "messages": [)" + list + "]}";
  };
  std::vector<std::string> errors;
  auto eight = readProfile(profile("eight", messages(8)), errors);
  ASSERT_TRUE(eight) << errors[0];
  EXPECT_EQ(eight->messages.size(), 8u);
  const std::string nine = profile("nine", messages(9));
  EXPECT_FALSE(readProfile(nine, errors));
  EXPECT_EQ(errors, std::vector<std::string>{nine + "/caller.json: messages: 9 messages; at most 8 fit on the call screen"});
}

TEST_F(BoundaryTest, AFramesFolderHoldsAtMost600Frames) {
  std::vector<std::string> errors;
  auto p = readProfile(framesProfile("six", 600), errors);
  ASSERT_TRUE(p) << errors[0];
  auto m = loadMedia(*p, errors);
  ASSERT_TRUE(m) << errors[0];
  EXPECT_EQ(m->frames.size(), 600u);
  EXPECT_EQ(m->frames[599]->width(), 8);

  const std::string over = framesProfile("over", 601);
  EXPECT_EQ(firstError(over), over + "/caller.json: video: folder 'frames/' holds more than the cap of 600 PNG frames");
}

// The photo (512x512) and the frames together: at most 64 Mi pixels, summed from the frames'
// headers before any is decoded. The frames here only declare their size: one that passes the
// sum fails where it is decoded, one beyond it is refused unread.
TEST_F(BoundaryTest, FramesAndPhotoAddUpToAtMost64MiPixelsCheckedFromTheirHeaders) {
  const struct {
    const char* id;
    std::uint32_t lastW, lastH;  // after three frames of 4096x4096
    const char* error;
  } cases[] = {
      {"atcap", 4096, 4032, "{dir}/frames/0004.png: not a readable image (Error reading the PNG file.)"},
      {"beyond", 4096, 4033,
       "the frames of folder 'frames/' and the photo add up to more than the cap of 67108864 pixels (8192x8192), "
       "reached at 'frames/0004.png'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = framesProfile(c.id, 0);
    for (int i = 1; i <= 3; ++i) writeDeclaredPng(fs::path(dir) / ("frames/000" + std::to_string(i) + ".png"), 4096, 4096);
    writeDeclaredPng(fs::path(dir) / "frames/0004.png", c.lastW, c.lastH);
    std::string expected = dir + "/caller.json: video: " + c.error;
    if (const auto at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir);
    // The first frame is the first decoded: with the sum within the cap, it is the one that fails.
    if (std::string(c.id) == "atcap") expected.replace(expected.find("0004.png"), 8, "0001.png");
    EXPECT_EQ(firstError(dir), expected);
  }
  const std::string huge = framesProfile("huge", 0);
  writeDeclaredPng(fs::path(huge) / "frames/0001.png", 16000, 16000);
  EXPECT_EQ(firstError(huge), huge + "/caller.json: video: " + huge +
                                  "/frames/0001.png: a picture of 16000x16000 pixels is larger than the cap of 4096x4096 pixels");
}

// Videos at each cap and one over, probed from their container.
TEST_F(BoundaryTest, AVideoIsAtMost4096x4096And120FramesASecondAnd10Minutes) {
  const fs::path data = fs::path(__FILE__).parent_path() / "data";
  const struct {
    const char* file;
    const char* error;  // "" when taken
  } cases[] = {
      {"wide-4096.webm", ""},
      {"wide-4097.webm", "a video of 4097x16 pixels is larger than the cap of 4096x4096 pixels"},
      {"tall-4097.webm", "a video of 16x4097 pixels is larger than the cap of 4096x4096 pixels"},
      {"fps-120.mp4", ""},
      {"fps-121.mp4", "a video of 121 frames a second is more than the cap of 120"},
      {"len-600.webm", ""},
      {"len-601.webm", "a video of 601.0 seconds is longer than the cap of 600 seconds (10 minutes)"},
      {"one-frame.webm", ""},  // its millisecond clock averages 1000 frames a second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string dir = profile(fs::path(c.file).stem().string(),
                                    R"({"name": "V", "photo": "photo.png", "video": ")" + std::string(c.file) + "\", " + kOne + "}");
    fs::copy_file(data / c.file, fs::path(dir) / c.file);
    std::vector<std::string> errors;
    auto p = readProfile(dir, errors);
    ASSERT_TRUE(p) << errors[0];
    auto m = loadMedia(*p, errors);
    if (*c.error) {
      EXPECT_FALSE(m);
      EXPECT_EQ(errors, std::vector<std::string>{dir + "/caller.json: video: " + dir + "/" + c.file + ": " + c.error});
    } else {
      ASSERT_TRUE(m) << errors[0];
      EXPECT_EQ(m->videoFile, dir + "/" + c.file);
    }
  }
}

// What a run checks of a profile before it offers the caller: every check of `check` that the
// files' headers answer, with its errors, and nothing decoded. A fault only decoding finds
// passes it.
TEST_F(BoundaryTest, CheckingMediaGivesTheErrorsOfCheckFromTheHeadersAlone) {
  const struct {
    const char* id;
    std::function<void(const fs::path&)> spoil;
    const char* error;  // "" when the headers pass; {dir} is the profile folder
    bool decodes;       // whether loadMedia takes it too
  } cases[] = {
      {"good", [](const fs::path&) {}, "", true},
      {"textphoto", [](const fs::path& d) { std::ofstream(d / "photo.png") << "not a picture"; },
       "photo: {dir}/photo.png: not a readable image (a PNG or JPEG picture is expected)", false},
      {"hugephoto", [](const fs::path& d) { writeDeclaredPng(d / "photo.png", 5000, 5000); },
       "photo: {dir}/photo.png: a picture of 5000x5000 pixels is larger than the cap of 4096x4096 pixels", false},
      {"slowring", [](const fs::path& d) { writeWav(d / "ring.wav", 7999, 1); },
       "ringtone: audio file '{dir}/ring.wav' has a sample rate of 7999 Hz; clips must be 8 to 192 kHz", false},
      {"textvoice", [](const fs::path& d) { std::ofstream(d / "a1.wav") << "RIFF"; },
       "messages[0].voice: audio file '{dir}/a1.wav' is not a readable WAV, FLAC or Ogg Vorbis file (", false},
      // Three sounds of 9 minutes: the third is beyond the 20 minutes of a profile.
      {"long", [](const fs::path& d) { for (const char* f : {"ring.wav", "hello.wav", "a1.wav"}) writeWav(d / f, 8000, 540); },
       "messages[0].voice: {dir}/a1.wav: the sounds of the profile would add up to more than the cap of 20 minutes",
       false},
      // A photo whose header reads but holds no pixels: only decoding it fails.
      {"emptyphoto", [](const fs::path& d) { writeDeclaredPng(d / "photo.png", 64, 64); }, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = profile(c.id, good());
    c.spoil(dir);
    std::vector<std::string> errors;
    auto p = readProfile(dir, errors);
    ASSERT_TRUE(p) << errors[0];
    EXPECT_EQ(checkMedia(*p, errors), !*c.error);
    std::string expected = std::string(c.error);
    for (auto at = expected.find("{dir}"); at != std::string::npos; at = expected.find("{dir}")) expected.replace(at, 5, dir);
    if (*c.error) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(dir + "/caller.json: " + expected, 0), 0u) << errors[0];
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{});
    }
    if (std::string(c.id) == "long") continue;  // 27 minutes to decode
    std::vector<std::string> loaded;
    EXPECT_EQ(loadMedia(*p, loaded).has_value(), c.decodes);
    if (*c.error) {
      EXPECT_EQ(loaded, errors);  // check says the same
    }
  }
  std::vector<std::string> errors;
  auto p = readProfile((root / "callers" / "emptyphoto").string(), errors);
  ASSERT_TRUE(p);
  loadMedia(*p, errors);
  EXPECT_EQ(errors, std::vector<std::string>{(root / "callers" / "emptyphoto").string() + "/caller.json: photo: " + (root / "callers" / "emptyphoto").string() +
                                             "/photo.png: not a readable image (Error reading the PNG file.)"});
}

TEST_F(BoundaryTest, AProfileBeingMadeIsNeverListed) {
  const std::string kept = profile("kept", good());
  for (const char* made : {"n8.partial", ".n8.partial", ".hidden"}) profile(made, good());
  EXPECT_EQ(profileDirs(root.string()), std::vector<std::string>{kept});
  Captured out;
  EXPECT_EQ(listCallers(root.string(), out.file()), 0);
  EXPECT_EQ(out.text(), "kept         Oliver               2 messages\n");
}

// `check` and `caller list` take one profile folder as well as a content folder.
TEST_F(BoundaryTest, CheckAndListTakeAProfileFolder) {
  const std::string dir = profile("mycaller", good());
  EXPECT_TRUE(isProfileDir(dir));
  EXPECT_TRUE(isProfileDir(dir + "/"));
  EXPECT_FALSE(isProfileDir(root.string()));
  EXPECT_FALSE(isProfileDir(FAKECALL_SOURCE_CONTENT));
  for (const std::string& given : {dir, dir + "/"}) {
    SCOPED_TRACE(given);
    Captured list;
    EXPECT_EQ(listCallers(given, list.file()), 0);
    EXPECT_EQ(list.text(), "mycaller     Oliver               2 messages\n");
    Captured out, err;
    EXPECT_EQ(checkCallers(given, out.file(), err.file()), 0);
    EXPECT_EQ(out.text(), given + ": 1 caller profile, no errors\n");
    EXPECT_EQ(err.text(), "");
  }
  const std::string broken = profile("broken", R"({"name": "", "photo": "none.png", "messages": []})");
  Captured out, err;
  EXPECT_EQ(checkCallers(broken, out.file(), err.file()), 3);
  EXPECT_EQ(err.text(), "error: " + broken + "/caller.json: name: is empty\n"
                        "error: " + broken + "/caller.json: photo: file 'none.png' not found\n"
                        "error: " + broken + "/caller.json: messages: is empty: give at least one {\"ask\", \"answer\"}\n" +
                        broken + ": 3 errors in caller profiles\n");
}

// A profile's texts cannot drive the terminal: control bytes and bad UTF-8 are written out.
// (A name holding them is refused by the reader; a folder's name is listed as it is.)
TEST_F(BoundaryTest, ListAndCheckPrintOnlyTerminalSafeText) {
  const std::string dir = profile("evil\x1b[2J\x07", R"({"name": "Evil", "photo": "photo.png", )" + std::string(kOne) + "}");
  Captured list;
  EXPECT_EQ(listCallers(root.string(), list.file()), 0);
  EXPECT_EQ(list.text(), "evil\\x1b[2J\\x07 Evil                 1 message\n");

  // A key the reader names in its error, and bytes the parser quotes in its own.
  profile("keys", R"({"name": "K", "photo": "photo.png", "\u001b]0;owned\u0007": 1, )" + std::string(kOne) + "}");
  profile("raw", "{\"name\": \"\xff\x1b[2J\"}");
  Captured out, err;
  EXPECT_EQ(checkCallers(root.string(), out.file(), err.file()), 2);
  const std::string keys = root.string() + "/callers/keys/caller.json: ";
  const std::string raw = root.string() + "/callers/raw/caller.json: ";
  const std::string unknown = ": unknown field (known: name, label, photo, video, videoFps, videoSound, ringtone, greeting, greetingSpeak, ringFor, messages, note, listen, turnPause, fillers, goodbye)";
  const std::string parse = "line 1, column 11: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; "
                            "last read: '\"\\xff'";
  EXPECT_EQ(err.text(), "error: " + keys + "\\x1b]0;owned\\x07" + unknown + "\nerror: " + raw + parse + "\n" +
                            root.string() + ": 2 errors in caller profiles\n");
  Captured broken;
  EXPECT_EQ(listCallers(root.string(), broken.file()), 1);
  EXPECT_EQ(broken.text(), "evil\\x1b[2J\\x07 Evil                 1 message\n"
                           "keys         (broken: " + keys + "\\x1b]0;owned\\x07" + unknown + ")\n"
                           "raw          (broken: " + raw + parse + ")\n");
}

}  // namespace
}  // namespace fc::caller
