// VideoFile in the browser build, which has no video decoder (FFmpeg is linked on the
// desktop only): a readable file passes the probe, so a profile with a video still loads,
// and open() always fails; the call then shows the caller's photo or PNG frames instead.
#include <filesystem>
#include <fstream>

#include "engine/audio/clip.h"
#include "engine/video/video_file.h"

namespace fc {

// Never made: open() returns no VideoFile, so the members past it are never called.
struct VideoFile::Impl {};

VideoFile::VideoFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::open(const std::string& path, int, int, std::string* error) {
  std::string why;
  if (!probe(path, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  if (error) *error = path + ": video files are not decoded in the browser build";
  return nullptr;
}

bool VideoFile::probe(const std::string& path, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = path + ": file not found";
    return false;
  }
  if (!std::ifstream(path, std::ios::binary)) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  return true;
}

int VideoFile::sourceWidth() const { return 0; }
int VideoFile::sourceHeight() const { return 0; }
double VideoFile::frameRate() const { return 0.0; }
double VideoFile::duration() const { return 0.0; }
double VideoFile::decode(bool) { return -1.0; }
bool VideoFile::present() { return false; }
double VideoFile::next(bool) { return -1.0; }
void VideoFile::rewind() {}

}  // namespace fc
