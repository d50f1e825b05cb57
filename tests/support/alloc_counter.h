#pragma once
// Counts heap allocations on request. Every test program links the counting operator new
// (tests/support/alloc_counter.cpp); counting is off unless a test opens a scope.
#include <cstddef>

namespace fc::testing {

std::size_t allocationCount();
void setCountingAllocations(bool on);

// Counts the allocations made while it lives.
class AllocationScope {
 public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
  std::size_t count() const;

 private:
  std::size_t start_;
};

}  // namespace fc::testing
