// Broken content on disk: every case ends in a clear error naming the file, nothing loads
// half-built, and nothing crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/register.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

struct BadContent {
  const char* name;
  std::string scene;                 // the scene file's text
  std::string assetPath, assetBytes; // one extra file in the content folder
  const char* expected;              // a piece of the error
};

std::string wavHeaderClaiming(std::uint32_t dataBytes) {
  std::string h = "RIFF";
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](std::uint16_t v) {
    h += static_cast<char>(v & 0xff);
    h += static_cast<char>(v >> 8);
  };
  u32(36 + dataBytes);
  h += "WAVEfmt ";
  u32(16);
  u16(1);      // PCM
  u16(1);      // mono
  u32(48000);  // rate
  u32(96000);  // bytes per second
  u16(2);
  u16(16);
  h += "data";
  u32(dataBytes);
  return h + std::string(100, '\x10');  // far fewer bytes than claimed
}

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

TEST_P(BadContentTest, GivesAClearErrorAndLoadsNothing) {
  const BadContent& c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("fakecall-bad-" + std::string(c.name));
  fs::remove_all(dir);
  fs::create_directories(dir / "scenes");
  std::ofstream(dir / "settings.json") << R"({"firstScene": "s", "scenes": {"s": "scenes/s.json", "self": "settings.json"}})";
  std::ofstream(dir / "scenes" / "s.json", std::ios::binary) << c.scene;
  if (!c.assetPath.empty()) {
    fs::create_directories((dir / c.assetPath).parent_path());
    std::ofstream(dir / c.assetPath, std::ios::binary) << c.assetBytes;
  }
  Runtime rt(appTypes(), RuntimeSettings{.contentDir = dir.string()});
  rt.log().setTerminal(nullptr);
  std::vector<std::string> errors;
  ASSERT_TRUE(rt.catalog().loadSettings(dir.string(), errors)) << errors.front();
  const std::string scene = std::string(c.name) == "a scene file that is the settings file" ? "self" : "s";
  EXPECT_EQ(rt.catalog().build(scene, errors), nullptr);
  ASSERT_FALSE(errors.empty());
  std::string all;
  for (auto& e : errors) all += e + "\n";
  EXPECT_NE(all.find(c.expected), std::string::npos) << all;
  EXPECT_FALSE(rt.startScene(scene));
  EXPECT_EQ(rt.activeScene(), nullptr);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadContentTest,
    ::testing::Values(
        BadContent{"truncated wav", withClip("sounds/cut.wav"), "sounds/cut.wav", wavHeaderClaiming(96000), "cut.wav"},
        BadContent{"wav that is text", withClip("sounds/text.wav"), "sounds/text.wav", "hello, not a sound", "text.wav"},
        BadContent{"missing wav", withClip("sounds/none.wav"), "", "", "none.wav"},
        BadContent{"png that is not a png",
                   R"({"objects": [{"name": "Pic", "components": [{"type": "Image", "sprite": {"asset": "images/x.png"}}]}]})",
                   "images/x.png", "GIF89a but not really", "images/x.png: not a readable image"},
        BadContent{"asset outside the content folder", withClip("../secret.wav"), "", "", "must not leave the content folder"},
        BadContent{"a scene file that is the settings file", "", "", "", "settings.json: unknown key 'firstScene'"},
        BadContent{"objects nested 100 deep", nested(100), "", "", "nest deeper than 64"},
        BadContent{"json nested 100000 deep", std::string(100000, '[') + std::string(100000, ']'), "", "",
                   "scenes/s.json"},
        BadContent{"a huge array",
                   [] {
                     std::string a = R"({"objects": [{"name": "C", "components": [{"type": "AudioSyncColor", "beatColors": [)";
                     for (int i = 0; i < 70000; ++i) a += (i ? ",[1,1,1,1]" : "[1,1,1,1]");
                     return a + "]}, {\"type\": \"Image\"}]}]}";
                   }(),
                   "", "", "longer than 65536"},
        BadContent{"an empty file", "", "", "", "scenes/s.json:1:1"}),
    [](const ::testing::TestParamInfo<BadContent>& p) {
      std::string n;
      for (char ch : std::string(p.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

}  // namespace
}  // namespace fc
