/*
 * Passes the webcam calls to the kernel through one stateless object, and turns the system's ways
 * of reporting failure into those the interface promises.
 */
#include "platform/camera/v4l2_io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fc::platform {

namespace {

class SystemIo final : public V4l2Io {
 public:
  std::vector<std::string> list(const std::string& dir) override {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code given, a folder that cannot be opened yields an end iterator, so the list
    // stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
      names.push_back(entry.path().filename().string());
    return names;
  }
  int open(const std::string& path) override { return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
  void close(int fd) override { ::close(fd); }
  int ioctl(int fd, unsigned long request, void* arg) override {
    int r;
    // Only an interrupting signal repeats the call; EAGAIN from a non-blocking descriptor still
    // reaches the caller.
    do r = ::ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
  }
  ssize_t read(int fd, void* buffer, std::size_t n) override { return ::read(fd, buffer, n); }
  void* map(int fd, std::size_t length, off_t offset) override {
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    // MAP_FAILED is not null, so a caller's null test would miss it.
    return p == MAP_FAILED ? nullptr : p;
  }
  void unmap(void* start, std::size_t length) override { ::munmap(start, length); }
};

}  // namespace

V4l2Io& systemV4l2Io() {
  static SystemIo io;
  return io;
}

}  // namespace fc::platform
