// libzip (caller archives) and libv4lconvert (webcams) are opened when first used: a menu run
// loads neither, nor what they bring (libcrypto, libjpeg); an export loads libzip; a machine
// without one gets an error naming it where it is needed, and nothing half-written.
// What the real binary loads is read from the dynamic loader's own account of it (LD_DEBUG),
// as this test program links libzip itself for the zips other tests make; what a webcam maps
// is read in a child of this program, which links no libv4lconvert.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "caller/archive.h"
#include "engine/core/shared_library.h"
#include "fakecall_process.h"
#include "platform/camera/v4l2_camera.h"
#include "platform/camera/v4l2_io.h"

namespace fc {
namespace {

using namespace fc::testing;

const std::string kContent = FAKECALL_SOURCE_CONTENT;
// libzip and the libcrypto it brings, libv4lconvert and the libjpeg it brings.
const std::vector<const char*> kZipConverterAndJpeg = {"libzip.so", "libcrypto.so", "libv4lconvert.so", "libjpeg.so"};
// An export decodes the caller's media too, which may bring libjpeg by another way.
const std::vector<const char*> kZipAndConverter = {"libzip.so", "libcrypto.so", "libv4lconvert.so"};

// Which of `watched` the text names, in that order, each with a space before it.
std::string watchedIn(const std::string& text, const std::vector<const char*>& watched) {
  std::string found;
  for (const char* lib : watched)
    if (text.find(lib) != std::string::npos) found += std::string(" ") + lib;
  return found;
}

// `fakecall ARGS...` run with the loader writing down every library it loads (one file per
// process, LOG.PID); the exit code, then which of `watched` it loaded.
std::string runAndListLoaded(const std::vector<std::string>& args, const testing::TempFolder& dir,
                             const std::vector<const char*>& watched) {
  const fs::path log = dir / "loaded";
  ::setenv("LD_DEBUG", "files", 1);
  ::setenv("LD_DEBUG_OUTPUT", log.c_str(), 1);
  const Ended e = runFakecall(args, dir.path());
  ::unsetenv("LD_DEBUG");
  ::unsetenv("LD_DEBUG_OUTPUT");
  std::string all;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with("loaded.")) all += readFile(entry.path());
  EXPECT_NE(all.find("file="), std::string::npos) << "the loader wrote no list of what it loaded";
  return "exit " + std::to_string(e.exitCode) + ":" + watchedIn(all, watched);
}

TEST(LazyLibraries, AMenuRunLoadsNeitherTheZipLibraryNorTheWebcamConverterAndAnExportLoadsLibzip) {
  const testing::TempFolder dir("fc-lazy-libraries");
  EXPECT_EQ(runAndListLoaded({"run", "--headless", "--frames", "1", "--quiet"}, dir, kZipConverterAndJpeg), "exit 0:");
  const testing::TempFolder other("fc-lazy-libraries-zip");
  const std::string zip = (other / "emma.zip").string();
  EXPECT_EQ(runAndListLoaded({"caller", "export", kContent + "/callers/emma", zip}, other, kZipAndConverter),
            "exit 0: libzip.so libcrypto.so");
  EXPECT_TRUE(fs::is_regular_file(zip));
}

// The names in a folder, sorted, space-separated ("" for none).
std::string listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

// In the child (a fresh process: libraries are opened once per process), with libzip refused:
// an export, an import from a file and one from memory, each error and what each left.
void archivesWithoutLibzip() {
  const fs::path dir = fs::temp_directory_path() / ("fc-lazy-zip-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "into");
  std::ofstream(dir / "some.zip") << "PK not looked at";
  fc::testing::refuseSharedLibraries("libzip.so.");
  std::vector<std::string> errors;
  const std::string into = (dir / "into").string();
  const bool exported = caller::exportProfile(kContent + "/callers/emma", (dir / "out" / "emma.zip").string(), errors);
  std::string fromFile, fromBytes;
  const bool extracted = caller::extractArchive((dir / "some.zip").string(), "some.zip", into, fromFile);
  const bool extractedBytes = caller::extractArchiveBytes("PK not looked at", "held.zip", into, fromBytes);
  std::fprintf(stderr, "%d %d %d\n", exported, extracted, extractedBytes);
  for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.substr(dir.string().size()).c_str());
  std::fprintf(stderr, "%s\n%s\nout: '%s', into: '%s'\n", fromFile.c_str(), fromBytes.c_str(),
               listing(dir / "out").c_str(), listing(dir / "into").c_str());
  fs::remove_all(dir);
  std::exit(0);
}

TEST(LazyLibraries, WithoutLibzipAnExportAndAnImportNameItAndWriteNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(archivesWithoutLibzip(), ::testing::ExitedWithCode(0),
              "^0 0 0\n"
              "/out/emma\\.zip: the zip library cannot be loaded: libzip\\.so\\.4 cannot be opened \\(it is not "
              "installed\\)\n"
              "some\\.zip: the zip library cannot be loaded: libzip\\.so\\.4 cannot be opened \\(it is not "
              "installed\\)\n"
              "held\\.zip: the zip library cannot be loaded: libzip\\.so\\.4 cannot be opened \\(it is not "
              "installed\\)\n"
              "out: '', into: ''\n$");
}

// One capture node, /fake/video0, that answers only what the scan asks; it counts the
// descriptors open.
class OneWebcam final : public platform::V4l2Io {
 public:
  int open_ = 0;
  std::vector<std::string> list(const std::string&) override { return {"video0"}; }
  int open(const std::string&) override { return ++open_, 40 + open_; }
  void close(int) override { --open_; }
  int ioctl(int, unsigned long request, void* arg) override {
    if (request != VIDIOC_QUERYCAP) return errno = EINVAL, -1;
    auto* cap = static_cast<v4l2_capability*>(arg);
    std::strcpy(reinterpret_cast<char*>(cap->card), "Desk Cam");
    cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    return 0;
  }
  ssize_t read(int, void*, std::size_t) override { return errno = EIO, -1; }
  void* map(int, std::size_t, off_t) override { return nullptr; }
  void unmap(void*, std::size_t) override {}
};

bool mapped(const char* lib) {
  std::ifstream in("/proc/self/maps");
  std::stringstream maps;
  maps << in.rdbuf();
  return maps.str().find(lib) != std::string::npos;
}

// In the child: whether libv4lconvert was mapped before the webcams were listed and after,
// and what the listing found.
void listAWebcam(bool refused) {
  if (refused) fc::testing::refuseSharedLibraries("libv4lconvert.so.");
  OneWebcam io;
  const bool before = mapped("libv4lconvert.so");
  std::size_t found = 0;
  std::string why;
  {
    platform::V4l2CameraSystem cams("/fake", nullptr, &io);
    found = cams.devices().size();
    why = cams.whyNone();
    std::fprintf(stderr, "nodes %d, open %d; ", cams.hasVideoNodes(), io.open_);
  }
  std::fprintf(stderr, "mapped %d then %d; %zu webcam(s) (%s)\n", before, mapped("libv4lconvert.so"), found,
               why.c_str());
  std::exit(0);
}

TEST(LazyLibraries, TheFirstWebcamFoundMapsTheConverterAndWithoutItNoneCanBeOpened) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(listAWebcam(false), ::testing::ExitedWithCode(0),
              "^nodes 1, open 1; mapped 0 then 1; 1 webcam\\(s\\) \\(\\)\n$");
  EXPECT_EXIT(listAWebcam(true), ::testing::ExitedWithCode(0),
              "^nodes 1, open 0; mapped 0 then 0; 0 webcam\\(s\\) \\(the webcam picture converter cannot be loaded: "
              "libv4lconvert\\.so\\.0 cannot be opened \\(it is not installed\\)\\)\n$");
}

}  // namespace
}  // namespace fc
