#pragma once
// The system calls the webcam backend makes, behind one interface, so that tests can stand
// in a fake device layer for hardware the machine does not have.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace fc::platform {

class V4l2Io {
 public:
  virtual ~V4l2Io() = default;
  // The names of the entries of a folder, in no particular order; empty when it cannot
  // be read.
  virtual std::vector<std::string> list(const std::string& dir) = 0;
  // As open(2) for reading and writing, non-blocking, close-on-exec: a descriptor, or -1
  // with errno set.
  virtual int open(const std::string& path) = 0;
  virtual void close(int fd) = 0;
  // As ioctl(2), retried on EINTR: -1 with errno set on failure.
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t n) = 0;
  // As mmap(2) of a shared, readable and writable mapping: nullptr on failure.
  virtual void* map(int fd, std::size_t length, off_t offset) = 0;
  virtual void unmap(void* start, std::size_t length) = 0;
};

// The real system calls. Shared by every backend; stateless; lives for the whole process.
V4l2Io& systemV4l2Io();

}  // namespace fc::platform
