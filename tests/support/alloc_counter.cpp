/*
 * Replaces the program's global operator new and delete so that heap allocations can be counted.
 * The throwing forms call allocate or allocateAligned, which add to the total while the flag is
 * on; the nothrow forms turn the exception into null. The flag and total belong to the whole
 * process, so other threads' allocations count too, and the end of a scope switches counting off
 * for everyone.
 */
#include "support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

void* allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* allocateAligned(std::size_t size, std::align_val_t align) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  // The size is rounded up to a multiple of the alignment: 100 bytes at 64 give (100 + 63) / 64 *
  // 64 = 128.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// free releases memory from both malloc and aligned_alloc, so the forms of delete can ignore size
// and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace fc::testing {

std::size_t allocationCount() { return allocations.load(std::memory_order_relaxed); }
void setCountingAllocations(bool on) { counting.store(on, std::memory_order_relaxed); }

AllocationScope::AllocationScope() : start_(allocationCount()) { setCountingAllocations(true); }
AllocationScope::~AllocationScope() { setCountingAllocations(false); }
std::size_t AllocationScope::count() const { return allocationCount() - start_; }

}  // namespace fc::testing
