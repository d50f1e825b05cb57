// FFmpeg, espeak-ng and SDL_image are opened when first used: a run that shows no video,
// speaks no text and draws no JPEG picture maps none of them, and a machine without one names it where it is needed. Each case runs
// in a child process of its own (a fresh one: the libraries are opened once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/caller_new.h"
#include "app/cli.h"
#include "engine/core/shared_library.h"
#include "engine/runtime/assets.h"
#include "engine/video/video_file.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

const std::string kContent = FAKECALL_SOURCE_CONTENT;

// The heavy libraries this process has mapped, by name in this order, space-separated.
std::string heavyLibrariesMapped() {
  std::ifstream in("/proc/self/maps");
  std::stringstream maps;
  maps << in.rdbuf();
  std::string found;
  for (const char* lib : {"libavcodec.so", "libavformat.so", "libswscale.so", "libespeak-ng.so", "libSDL2_image"})
    if (maps.str().find(lib) != std::string::npos) found += std::string(" ") + lib;
  return found;
}

// The bundled content with the callers' videos left out, copied to `dir` (not there yet).
std::string contentWithoutVideos(const fs::path& dir) {
  fs::copy(kContent, dir, fs::copy_options::recursive);
  for (const char* caller : {"emma", "leo"}) {
    const fs::path file = dir / "callers" / caller / "caller.json";
    std::ifstream in(file);
    std::string line, kept;
    while (std::getline(in, line))
      if (line.find("\"video\"") == std::string::npos) kept += line + "\n";
    in.close();
    std::ofstream(file) << kept;
  }
  return dir.string();
}

// In the child: the menu run headless for some frames, then what it mapped.
void runMenu() {
  int rc = 1;
  {
    const testing::TempFolder dir("fc-libraries");
    const std::string content = contentWithoutVideos(dir / "content");
    rc = runCommandLine(parseCommandLine({"run", "--headless", "--frames", "30", "--quiet", "--content", content}));
  }  // std::exit below runs no destructor of this function
  std::fprintf(stderr, "exit %d, mapped:%s\n", rc, heavyLibrariesMapped().c_str());
  std::exit(0);
}

TEST(LibraryLoading, AMenuRunWithoutVideosMapsNeitherTheVideoDecoderNorTheSynthesiser) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runMenu(), ::testing::ExitedWithCode(0), "^exit 0, mapped:\n$");
}

// In the child: the bundled content (whose callers have videos) on `scene` for 30 frames,
// after `script` if one is given, then what it mapped.
void runBundled(const char* scene, const char* script) {
  int rc = 1;
  {
    const testing::TempFolder dir("fc-libraries");
    std::vector<std::string> args{"run", "--headless", "--frames", "30", "--quiet", "--scene", scene};
    if (script) args.insert(args.end(), {"--script", dir.write("run.script", script).string()});
    rc = runCommandLine(parseCommandLine(args));
  }
  std::fprintf(stderr, "exit %d, mapped:%s\n", rc, heavyLibrariesMapped().c_str());
  std::exit(0);
}

// The menu lists callers with videos without probing them: the call that plays one does.
TEST(LibraryLoading, TheBundledMenuMapsNoDecoderAndItsAnsweredCallDoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runBundled("menu", nullptr), ::testing::ExitedWithCode(0), "^exit 0, mapped:\n$");
  EXPECT_EXIT(runBundled("call", "at 0.1 tap \"Canvas/Incoming/Accept\"\n"), ::testing::ExitedWithCode(0),
              "^exit 0, mapped: libavcodec.so libavformat.so libswscale.so\n$");
}

// In the child: a video probed, then what that mapped.
void probeAVideo() {
  std::string error;
  const bool ok = VideoFile::probe(kContent + "/callers/leo/video.mp4", &error);
  std::fprintf(stderr, "%d mapped:%s\n", ok, heavyLibrariesMapped().c_str());
  std::exit(0);
}

// What the check above looks for is what a video maps.
TEST(LibraryLoading, AVideoMapsTheDecoderAndNotTheSynthesiser) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(probeAVideo(), ::testing::ExitedWithCode(0), "^1 mapped: libavcodec.so libavformat.so libswscale.so\n$");
}

// In the child: a PNG picture decoded, then a JPEG one, and what each had mapped by then.
void decodeAPngThenAJpeg() {
  std::string error;
  const bool png = loadImageFile(kContent + "/images/menu_bg.png", "png", &error) != nullptr;
  const std::string afterPng = heavyLibrariesMapped();
  const bool jpeg = loadImageFile(std::string(FAKECALL_TEST_DATA) + "/webcam_red_64x32.jpg", "jpeg", &error) != nullptr;
  std::fprintf(stderr, "%d mapped:%s; %d mapped:%s\n", png, afterPng.c_str(), jpeg, heavyLibrariesMapped().c_str());
  std::exit(0);
}

TEST(LibraryLoading, OnlyAJpegPictureMapsThePictureLibrary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(decodeAPngThenAJpeg(), ::testing::ExitedWithCode(0), "^1 mapped:; 1 mapped: libSDL2_image\n$");
}

// In the child: `caller new` with espeak-ng refused.
void makeACallerWithoutTheSynthesiser() {
  int rc = 1;
  bool left = false;
  {
    const testing::TempFolder dir("fc-libraries-new");
    testing::refuseSharedLibraries("libespeak-ng.so.");
    rc = callerNewCommand(
        {(dir / "nia").string(), "--name", "Nia", "--photo", kContent + "/images/menu_bg.png", "--greeting", "Hello"});
    left = fs::exists(dir / "nia");
  }
  std::fprintf(stderr, "exit %d, left %d\n", rc, left);
  std::exit(0);
}

TEST(LibraryLoading, CallerNewWithoutTheSynthesiserExitsOneNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(makeACallerWithoutTheSynthesiser(), ::testing::ExitedWithCode(0),
              "^fakecall caller new: the speech synthesiser cannot be loaded: libespeak-ng\\.so\\.[0-9]+ cannot be "
              "opened \\(it is not installed\\)\n(.*\n)*exit 1, left 0\n$");
}

}  // namespace
}  // namespace fc
