// A deadline for tests that wait on another thread or on the clock: the wait ends with a
// clear failure instead of hanging the test program.
#pragma once

#include <chrono>

namespace fc {

class TestDeadline {
 public:
  explicit TestDeadline(std::chrono::milliseconds limit) : end_(std::chrono::steady_clock::now() + limit) {}
  bool passed() const { return std::chrono::steady_clock::now() > end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};

}  // namespace fc
