// Frames of the sampler and the beat effects allocate nothing between beats.
#include <gtest/gtest.h>

#include <vector>

#include "engine/content/audio_source.h"
#include "fx_support.h"
#include "support/alloc_counter.h"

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

  std::size_t allocations = 0;
  fc::testing::setCountingAllocations(true);
  const std::size_t before = fc::testing::allocationCount();
  w.frames(1000);
  allocations = fc::testing::allocationCount() - before;
  fc::testing::setCountingAllocations(false);
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(w.count("beat"), 0u);
  EXPECT_GT(AudioSpectrum::spectrumValue(), 0.0f);
  EXPECT_LT(w.find("Pulse")->transform().localScale.x, 1.01f);  // it did ease
}

}  // namespace
}  // namespace fc
