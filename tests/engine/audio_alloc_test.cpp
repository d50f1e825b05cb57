// The frame path of the audio mixer allocates nothing once warmed up.
#include <gtest/gtest.h>

#include <vector>

#include "audio_test_util.h"
#include "engine/audio/mixer.h"
#include "support/alloc_counter.h"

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

  std::size_t allocations = 0;
  {
  fc::testing::AllocationScope scope;
  for (int frame = 0; frame < 1000; ++frame) {
    mixer.advance(1.0f / 60.0f);
    mixer.getSpectrum(bands, 0, Window::Hamming);
    if (frame % 100 == 99) {
      // Voices that ended are replaced in their freed slots, which allocates nothing.
      for (int i = 1; i < 8; i += 2) mixer.play(clips[static_cast<std::size_t>(i)], 0.5f, false);
    }
  }
  allocations = scope.count();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(mixer.playingCount(), 0u);
}

TEST(AudioAllocations, LimitingFourLoudVoicesAllocatesNothing) {
  Mixer mixer;
  const auto loud = testing::clipOf(testing::stereo(48000, testing::sine(220.0, 0.9f), testing::sine(7000.0, 0.9f)));
  mixer.play(loud, 1.0f, true);
  mixer.advance(1.0f / 60.0f);
  std::size_t allocations = 0;
  {
    fc::testing::AllocationScope scope;
    for (int i = 0; i < 3; ++i) mixer.play(loud, 1.0f, true);  // into free slots
    for (int frame = 0; frame < 300; ++frame) mixer.advance(1.0f / 60.0f);
    allocations = scope.count();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(mixer.limitedSamples(), 100000u);  // the limiter worked all along
}

}  // namespace
}  // namespace fc::audio
