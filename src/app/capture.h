#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fc {

class Runtime;
class FrameCapturer;

// The pictures a run saves: `capture NAME` writes DIR/NAME.png of the frame as drawn at the
// run's capture size, off screen (the same in window and headless runs).
class CaptureWriter {
 public:
  CaptureWriter(std::string dir, int width, int height);
  ~CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Creates the folder when needed. False with a message for a name that is not a plain
  // file name, or a folder or file that cannot be written.
  bool capture(Runtime& runtime, const std::string& name, std::string* error);
  // The files written so far, in order.
  const std::vector<std::string>& files() const { return files_; }

 private:
  std::string dir_;
  int w_, h_;
  std::unique_ptr<FrameCapturer> capturer_;
  std::vector<std::string> files_;
};

// A capture name is a plain file name: letters, digits, '.', '-' and '_', not starting with
// a dot, at most 100 characters. Anything else could write outside the capture folder.
bool isCaptureName(std::string_view name);

}  // namespace fc
