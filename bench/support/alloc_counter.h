#pragma once
// Counts every heap allocation of the process, on every thread, for the benchmarks that
// report allocations per frame. Linking this file replaces the global operator new.
#include <atomic>
#include <cstddef>

namespace fc::bench {
extern std::atomic<std::size_t> allocations;
}  // namespace fc::bench
