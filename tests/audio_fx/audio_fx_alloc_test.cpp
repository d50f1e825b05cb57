// Frames of the sampler and the beat effects allocate nothing between beats.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/audio/audio_source.h"
#include "fx_support.h"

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

namespace fc {
namespace {

TEST(AudioFxAllocations, AThousandFramesWithoutBeatsAllocateNothing) {
  testing::World w;
  // Every effect is easing toward its rest value (the values start away from it), under
  // music that stays below the bias.
  w.scene("s", R"({"objects": [
    {"name": "Sampler", "components": [{"type": "AudioSpectrum"}]},
    {"name": "Music", "components": [{"type": "AudioSource", "loop": true, "playOnAwake": true}]},
    {"name": "Syncer", "components": [{"type": "AudioSyncer", "bias": 1000}]},
    {"name": "Tint", "components": [{"type": "Image", "color": [1, 1, 1, 1]},
      {"type": "AudioSyncColor", "bias": 1000, "restSmoothTime": 0.5, "restColor": [0, 0, 0, 1],
       "beatColors": [[1, 0, 0, 1]]}]},
    {"name": "Pulse", "rect": {"scale": [3, 3, 3]}, "components": [
      {"type": "AudioSyncScale", "bias": 1000, "restSmoothTime": 0.5, "beatScale": [2, 2, 2],
       "restScale": [1, 1, 1]}]}]})");
  ASSERT_TRUE(w.start("s")) << ::testing::PrintToString(w.errors());
  std::vector<float> s(2 * 4800);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.05f * static_cast<float>(i % 480) / 480.0f;
  w.component<audio::AudioSource>("Music")->clip = audio::AudioClip::fromSamples("saw", s, 2, 48000);
  w.frames(3);

  allocations = 0;
  counting = true;
  w.frames(1000);
  counting = false;
  EXPECT_EQ(allocations.load(), 0u);
  EXPECT_EQ(w.count("beat"), 0u);
  EXPECT_GT(AudioSpectrum::spectrumValue(), 0.0f);
  EXPECT_LT(w.find("Pulse")->transform().localScale.x, 1.01f);  // it did ease
}

}  // namespace
}  // namespace fc
