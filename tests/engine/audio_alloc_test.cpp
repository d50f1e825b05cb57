// The frame path of the audio mixer allocates nothing once warmed up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/mixer.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace fc::audio {
namespace {

TEST(AudioAllocations, AThousandFramesOfMixingAndSpectrumWithEightVoicesAllocateNothing) {
  Mixer mixer;
  std::vector<std::shared_ptr<const AudioClip>> clips;
  for (int i = 0; i < 8; ++i)
    clips.push_back(testing::clipOf(testing::stereo(
        4000 + 997 * static_cast<std::size_t>(i), testing::sine(100.0 * (i + 1), 0.1f),
        testing::sine(150.0 * (i + 1), 0.1f))));
  std::vector<float> bands(128);
  for (int i = 0; i < 8; ++i) mixer.play(clips[static_cast<std::size_t>(i)], 0.5f, i % 2 == 0);
  ASSERT_TRUE(mixer.getSpectrum(bands, 0, Window::Hamming));  // first use of 128 bands

  allocations = 0;
  counting = true;
  for (int frame = 0; frame < 1000; ++frame) {
    mixer.advance(1.0f / 60.0f);
    mixer.getSpectrum(bands, 0, Window::Hamming);
    if (frame % 100 == 99) {
      // Voices that ended are replaced in their freed slots, which allocates nothing.
      for (int i = 1; i < 8; i += 2) mixer.play(clips[static_cast<std::size_t>(i)], 0.5f, false);
    }
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0u);
  EXPECT_GT(mixer.playingCount(), 0u);
}

}  // namespace
}  // namespace fc::audio
