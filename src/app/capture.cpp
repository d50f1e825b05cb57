/*
 * Saves one picture per call: the name is checked before the file system is touched, then the
 * folder is made and the capturer renders the frame. A path is recorded only after its PNG was
 * written.
 */
#include "app/capture.h"

#include <cctype>
#include <filesystem>

#include "engine/render/offscreen.h"

namespace fc {

bool isCaptureName(std::string_view name) {
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  // isalnum needs an unsigned char value: a plain char may be negative, as in UTF-8 text.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

CaptureWriter::CaptureWriter(std::string dir, int width, int height)
    : dir_(std::move(dir)), w_(width), h_(height), capturer_(std::make_unique<FrameCapturer>()) {}
// Defined here because unique_ptr's deleter needs FrameCapturer complete, and the header only
// declares it.
CaptureWriter::~CaptureWriter() = default;

bool CaptureWriter::capture(Runtime& runtime, const std::string& name, std::string* error) {
  if (!isCaptureName(name)) {
    if (error)
      *error = "capture '" + name + "': not a plain file name (use letters, digits, '.', '-' and '_')";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) {
    if (error) *error = dir_ + ": cannot make the capture folder (" + ec.message() + ")";
    return false;
  }
  const std::string path = (std::filesystem::path(dir_) / (name + ".png")).string();
  if (!capturer_->renderToPng(runtime, w_, h_, path, error)) return false;
  files_.push_back(path);
  return true;
}

}  // namespace fc
