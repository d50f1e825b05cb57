// Broken content on disk: every case ends in a clear error naming the file, nothing loads
// half-built, and nothing crashes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/register.h"
#include "engine/render/png_writer.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

// One row of the table. `name` becomes part of the test's name and also selects the scene to build
// in one case; an empty assetPath means that no extra file is written.
struct BadContent {
  const char* name;
  std::string scene;                 // the scene file's text
  std::string assetPath, assetBytes; // one extra file in the content folder
  const char* expected;              // a piece of the error
  void (*prepare)(const fs::path& dir) = nullptr;  // special files: links, FIFOs, folders
  bool decodesHundredsOfMegabytes = false;          // too slow under ThreadSanitizer, and nothing there for it
};

// The path is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
std::string withSprite(const std::string& path) {
  return R"({"objects": [{"name": "Pic", "components": [{"type": "Image", "sprite": {"asset": ")" + path + R"("}}]}]})";
}

// `component` is the text of a complete JSON object, braces included.
std::string oneComponent(const std::string& component) {
  return R"({"objects": [{"name": "A", "components": [)" + component + "]}]}";
}

// A PNG whose header declares w x h pixels (the rest is a stub).
std::string pngDeclaring(std::uint32_t w, std::uint32_t h) {
  std::string s = "\x89PNG\r\n\x1a\n";
  // Pieces with zero bytes are built with an explicit length, because a plain literal would end at
  // the first zero.
  s += std::string("\0\0\0\x0d", 4) + "IHDR";
  // Width and height are written high byte first, as PNG wants: 65535 becomes 00 00 ff ff.
  for (std::uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  // Five bytes finish the 13-byte header (8 bits a channel, RGBA), then zeros stand in the
  // checksum's place and fill the rest. No picture could be decoded from this, so the size error
  // has to come from the header alone.
  s += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0') + std::string(120, '\0');
  return s;
}

// The arguments decide which cap is met first. 99000 texts of about 70 bytes make nearly 7 MB,
// past the 4 MiB file cap; 5000 bare objects stay small and pass the cap of 4096 objects; 1000
// texts fit both and break the cap of 512 Text components.
std::string manyObjects(int n, bool texts) {
  std::string s = R"({"objects": [)";
  for (int i = 0; i < n; ++i)
    s += std::string(i ? "," : "") + R"({"name": "t)" + std::to_string(i) + R"(")" +
         (texts ? R"(, "components": [{"type": "Text", "text": "hello"}])" : "") + "}";
  return s + "]}";
}

// A value nested `depth` deep in a field that takes a number.
std::string deepValue(int depth) {
  // The brackets balance, so the JSON is well formed and its depth is the one thing wrong before
  // the value's type matters.
  return oneComponent(R"({"type": "Text", "fontSize": )" + std::string(depth, '[') + std::string(depth, ']') + "}");
}

// The header of a mono 16-bit WAV at `rate` Hz whose data chunk claims `dataBytes`.
std::string wavHeader(std::uint32_t rate, std::uint32_t dataBytes) {
  std::string h = "RIFF";
  auto u32 = [&](std::uint32_t v) {
    // WAV numbers are stored low byte first, the reverse of the PNG header above.
    for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](std::uint16_t v) {
    h += static_cast<char>(v & 0xff);
    h += static_cast<char>(v >> 8);
  };
  // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, so 96000 bytes
  // of data give 96036.
  u32(36 + dataBytes);
  h += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);  // bytes per second
  u16(2);
  u16(16);
  h += "data";
  u32(dataBytes);
  return h;
}

std::string wavHeaderClaiming(std::uint32_t dataBytes) {
  // For the table's 96000 claimed bytes, one second of sound, just 100 are there.
  return wavHeader(48000, dataBytes) + std::string(100, '\x10');  // far fewer bytes than claimed
}

// A whole mono 16-bit WAV of silence at `rate` Hz.
std::string wavAt(std::uint32_t rate, std::uint32_t frames) {
  // Each frame is 2 bytes, so a million frames are 2,000,000 bytes of real data: the file is
  // complete, and its rate is the sole reason to refuse it. The header's size is 32-bit
  // arithmetic, so `frames` must stay below 2^31.
  return wavHeader(rate, frames * 2) + std::string(static_cast<std::size_t>(frames) * 2, '\0');
}

// The first loop opens an object and its children array per level, the second closes both. A depth
// of 100 makes 202 levels of JSON, under the parser's limit of 256, so the limit of 64 nested
// objects is the one reported.
std::string nested(int depth) {
  std::string s = R"({"objects": [)";
  for (int i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
  for (int i = 0; i < depth; ++i) s += "]}";
  return s + "]}";
}

std::string withClip(const std::string& path) {
  return R"({"objects": [{"name": "Voice", "components": [{"type": "AudioSource", "clip": {"asset": ")" + path +
         R"("}}]}]})";
}

class BadContentTest : public ::testing::TestWithParam<BadContent> {};

// Each row gets its own folder and runtime. The scene is first built directly, to read the errors,
// then started the normal way, which must refuse it as well.
TEST_P(BadContentTest, GivesAClearErrorAndLoadsNothing) {
  const BadContent& c = GetParam();
#ifdef __SANITIZE_THREAD__
  if (c.decodesHundredsOfMegabytes) GTEST_SKIP() << "decodes 256 MB of pictures; no threads involved";
#endif
  const testing::TempFolder dir("fc-bad-content");
  // "self" points at settings.json, so the settings file itself can be read as a scene; the
  // settings are valid in every row.
  dir.write("settings.json", R"({"firstScene": "s", "scenes": {"s": "scenes/s.json", "self": "settings.json"}})");
  dir.write("scenes/s.json", c.scene);
  if (!c.assetPath.empty()) dir.write(c.assetPath, c.assetBytes);
  // Runs after the plain files are written and before the runtime exists, so the links and pipes
  // are in place when content is read.
  if (c.prepare) c.prepare(dir.path());
  Runtime rt(appTypes(), RuntimeSettings{.contentDir = dir.string()});
  rt.log().setTerminal(nullptr);
  std::vector<std::string> errors;
  // Loading the settings has to succeed, otherwise the errors below would not come from the scene.
  // The message is evaluated on failure alone, when `errors` has an entry to show.
  ASSERT_TRUE(rt.catalog().loadSettings(dir.string(), errors)) << errors.front();
  const std::string scene = std::string(c.name) == "a scene file that is the settings file" ? "self" : "s";
  EXPECT_EQ(rt.catalog().build(scene, errors), nullptr);
  ASSERT_FALSE(errors.empty());
  std::string all;
  // The errors are joined because the expected piece may be in any of them, not necessarily the
  // first.
  for (auto& e : errors) all += e + "\n";
  EXPECT_NE(all.find(c.expected), std::string::npos) << all.substr(0, 2000);
  // A bad value is shown as a short excerpt, never whole.
  for (auto& e : errors) EXPECT_LE(e.size(), 400u) << e.substr(0, 400);
  // A refused scene must not become active, not even in part.
  EXPECT_FALSE(rt.startScene(scene));
  EXPECT_EQ(rt.activeScene(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadContentTest,
    ::testing::Values(
        BadContent{"truncated wav", withClip("sounds/cut.wav"), "sounds/cut.wav", wavHeaderClaiming(96000), "cut.wav"},
        BadContent{"wav that is text", withClip("sounds/text.wav"), "sounds/text.wav", "hello, not a sound", "text.wav"},
        BadContent{"missing wav", withClip("sounds/none.wav"), "", "", "none.wav"},
        // A million frames at 1 Hz once asked the resampler for hundreds of gigabytes.
        BadContent{"wav at 1 Hz", withClip("sounds/slow.wav"), "sounds/slow.wav", wavAt(1, 1000000),
                   "has a sample rate of 1 Hz"},
        BadContent{"png that is not a png",
                   R"({"objects": [{"name": "Pic", "components": [{"type": "Image", "sprite": {"asset": "images/x.png"}}]}]})",
                   "images/x.png", "GIF89a but not really", "images/x.png: not a readable image"},
        BadContent{"asset outside the content folder", withClip("../secret.wav"), "", "", "must not leave the content folder"},
        BadContent{"a scene file that is the settings file", "", "", "", "settings.json:1:16: unknown key 'firstScene'"},
        BadContent{"objects nested 100 deep", nested(100), "", "", "nest deeper than 64"},
        BadContent{"json nested 100000 deep", std::string(100000, '[') + std::string(100000, ']'), "", "",
                   "scenes/s.json"},
        BadContent{"a huge array",
                   [] {
                     // 70000 colours exceed the cap of 65536 entries, while the text is about 700
                     // KB and stays under the file cap, so the array's length is what gets
                     // reported.
                     std::string a = R"({"objects": [{"name": "C", "components": [{"type": "AudioSyncColor", "beatColors": [)";
                     for (int i = 0; i < 70000; ++i) a += (i ? ",[1,1,1,1]" : "[1,1,1,1]");
                     return a + "]}, {\"type\": \"Image\"}]}]}";
                   }(),
                   "", "", "longer than 65536"},
        BadContent{"an empty file", "", "", "", "scenes/s.json:1:1"},
        BadContent{"a value nested 70000 deep in a number field", deepValue(70000), "", "", "nest deeper than 256"},
        BadContent{"a wide value in a number field",
                   oneComponent(R"({"type": "Text", "fontSize": [)" + [] {
                     // 60000 strings make about 2 MB, within both the entry cap and the file cap.
                     // The wrong type is therefore the error, and a value this large tests that
                     // the message quotes just its beginning.
                     std::string a;
                     for (int i = 0; i < 60000; ++i) a += (i ? ",\"" : "\"") + std::string(30, 'x') + "\"";
                     return a;
                   }() + "]}"),
                   "", "", "field 'fontSize': expected a number, got [\"xxxx"},
        BadContent{"a symbolic link loop", withSprite("images/loop.png"), "", "", "images/loop.png: symbolic links that loop",
                   [](const fs::path& d) {
                     fs::create_directories(d / "images");
                     // The link names itself, so following it never arrives at a file.
                     fs::create_symlink("loop.png", d / "images" / "loop.png");
                   }},
        BadContent{"a symbolic link out of the content folder", withSprite("images/out.png"), "", "",
                   "a symbolic link that leads outside the content folder",
                   [](const fs::path& d) {
                     fs::create_directories(d / "images");
                     // The link lies inside the content folder while its target does not, so
                     // checking the written path for ".." would not be enough.
                     fs::create_symlink("/etc/hostname", d / "images" / "out.png");
                   }},
        BadContent{"a fifo where a picture should be", withSprite("images/pipe.png"), "", "",
                   "images/pipe.png: is not a regular file",
                   [](const fs::path& d) {
                     fs::create_directories(d / "images");
                     // Opening a pipe for reading blocks until a writer comes, and there is none
                     // here: the kind of file has to be checked before it is opened, or the test
                     // would hang.
                     ASSERT_EQ(::mkfifo((d / "images" / "pipe.png").c_str(), 0600), 0);
                   }},
        BadContent{"a folder where a sound should be", withClip("sounds/dir.wav"), "", "", "sounds/dir.wav: is a folder",
                   [](const fs::path& d) { fs::create_directories(d / "sounds" / "dir.wav"); }},
        BadContent{"a png declaring 65535x65535", withSprite("images/huge.png"), "images/huge.png", pngDeclaring(65535, 65535),
                   "images/huge.png: a picture of 65535x65535 pixels is larger than the cap of 4096x4096"},
        BadContent{"pictures that add up beyond the cap",
                   [] {
                     std::string s = R"({"objects": [)";
                     // Each picture has 4096 x 4096 = 16777216 pixels. Four of them reach
                     // 67108864, exactly the cap, and are accepted; the fifth, big4.png, goes over
                     // and is the one named.
                     for (int i = 0; i < 5; ++i)
                       s += std::string(i ? "," : "") + R"({"name": "p)" + std::to_string(i) +
                            R"(", "components": [{"type": "Image", "sprite": {"asset": "images/big)" + std::to_string(i) +
                            R"(.png"}}]})";
                     return s + "]}";
                   }(),
                   "", "", "images/big4.png: the pictures of the content would add up to more than the cap of 67108864 pixels",
                   [](const fs::path& d) {
                     // One 4096x4096 picture (the largest allowed) under five names.
                     fs::create_directories(d / "images");
                     // Four bytes a pixel make this buffer 64 MiB.
                     std::vector<std::uint8_t> px(4096u * 4096u * 4u, 0x80);
                     std::string err;
                     ASSERT_TRUE(writePng((d / "images" / "big0.png").string(), 4096, 4096, px, &err)) << err;
                     // Links that stay inside the content folder are allowed, and each name counts
                     // in full towards the pixel cap although the file is the same.
                     for (int i = 1; i < 5; ++i) fs::create_symlink("big0.png", d / "images" / ("big" + std::to_string(i) + ".png"));
                   },
                   true},
        BadContent{"a text of 40000 characters", oneComponent(R"({"type": "Text", "text": ")" + std::string(40000, 'W') + R"("})"),
                   "", "", "a text of 40000 bytes is longer than the cap of 2000"},
        BadContent{"a font size of 100000", oneComponent(R"({"type": "Text", "fontSize": 100000})"), "", "",
                   "100000 is outside 0 to 400, the cap of fontSize"},
        BadContent{"texts too big to draw together",
                   [] {
                     // Each text is within its own limits (1000 characters, size 400), and 32 are
                     // few enough for a scene; the sum is what fails. 32 x 1000 x 400 x 400 =
                     // 5120000000, which does not fit in 32 bits, so the total needs a wider type.
                     std::string s = R"({"objects": [)";
                     for (int i = 0; i < 32; ++i)
                       s += std::string(i ? "," : "") + R"({"name": "t)" + std::to_string(i) +
                            R"(", "components": [{"type": "Text", "fontSize": 400, "text": ")" + std::string(1000, 'W') +
                            R"("}]})";
                     return s + "]}";
                   }(),
                   "", "", "characters times font size squared add up to 5120000000, more than the cap of 20000000"},
        BadContent{"99000 texts", manyObjects(99000, true), "", "", "bytes, more than the cap of 4 MiB"},
        BadContent{"5000 objects", manyObjects(5000, false), "", "", "more than 4096 objects, the cap of a scene"},
        BadContent{"1000 texts", manyObjects(1000, true), "", "", "more than 512 Text components, the cap of a scene"},
        BadContent{"1e39 in a float field", oneComponent(R"({"type": "FramePlayer", "fps": 1e39})"), "", "",
                   "field 'fps': expected a number, got 1e+39 (not a finite number that fits a 32-bit float)"},
        BadContent{"a scene file of 5 MiB", std::string(5u << 20, ' '), "", "", "more than the cap of 4 MiB"}),
    [](const ::testing::TestParamInfo<BadContent>& p) {
      std::string n;
      // GoogleTest accepts letters, digits and underscores in a name, so "wav at 1 Hz" becomes
      // wav_at_1_Hz. Row names must still differ after this change. The cast matters because
      // isalnum is undefined for negative char values.
      for (char ch : std::string(p.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

}  // namespace
}  // namespace fc
