#pragma once
// A lock-free single-producer single-consumer ring of floats, for handing mixed samples from
// the main thread to an audio device's callback thread.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <span>

namespace fc::audio {

// One thread calls push() (the producer), one other thread calls pop() (the consumer);
// size() and space() may be called from either. Capacity is rounded up to a power of two.
// Indices grow without wrapping back; the difference of the two is the fill level.
class SampleRing {
 public:
  explicit SampleRing(std::size_t capacity)
      : capacity_(std::bit_ceil(std::max<std::size_t>(capacity, 2))),
        mask_(capacity_ - 1),
        data_(std::make_unique<float[]>(capacity_)) {}

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }
  std::size_t space() const { return capacity_ - size(); }

  // Producer: appends as many of `in` as fit; returns how many were written.
  std::size_t push(std::span<const float> in) {
    const std::size_t w = write_.load(std::memory_order_relaxed);
    const std::size_t r = read_.load(std::memory_order_acquire);
    const std::size_t n = std::min(in.size(), capacity_ - (w - r));
    copyIn(w, in.first(n));
    write_.store(w + n, std::memory_order_release);
    return n;
  }

  // Consumer: takes up to out.size() samples; returns how many were read.
  std::size_t pop(std::span<float> out) {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    const std::size_t w = write_.load(std::memory_order_acquire);
    const std::size_t n = std::min(out.size(), w - r);
    copyOut(r, out.first(n));
    read_.store(r + n, std::memory_order_release);
    return n;
  }

 private:
  void copyIn(std::size_t at, std::span<const float> in) {
    const std::size_t start = at & mask_;
    const std::size_t first = std::min(in.size(), capacity_ - start);
    std::copy_n(in.data(), first, data_.get() + start);
    std::copy_n(in.data() + first, in.size() - first, data_.get());
  }
  void copyOut(std::size_t at, std::span<float> out) const {
    const std::size_t start = at & mask_;
    const std::size_t first = std::min(out.size(), capacity_ - start);
    std::copy_n(data_.get() + start, first, out.data());
    std::copy_n(data_.get(), out.size() - first, out.data() + first);
  }

  const std::size_t capacity_;
  const std::size_t mask_;
  std::unique_ptr<float[]> data_;
  alignas(64) std::atomic<std::size_t> write_{0};
  alignas(64) std::atomic<std::size_t> read_{0};
};

}  // namespace fc::audio
