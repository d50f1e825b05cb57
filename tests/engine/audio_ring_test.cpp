// The sample ring between the main thread and the audio device, and the device's queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "audio_test_util.h"
#include "engine/audio/sample_ring.h"
#include "platform/audio/audio_device.h"
#include "support/deadline.h"

namespace fc::audio {
namespace {

TEST(SampleRing, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
  SampleRing ring(6);  // rounded up to 8
  ASSERT_EQ(ring.capacity(), 8u);
  std::vector<float> out(8);
  EXPECT_EQ(ring.pop(out), 0u);

  const std::vector<float> a = {1, 2, 3, 4, 5};
  EXPECT_EQ(ring.push(a), 5u);
  EXPECT_EQ(ring.pop(std::span<float>(out).first(4)), 4u);
  const std::vector<float> b = {6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(ring.push(b), 7u);  // 1 queued + 7 = full
  EXPECT_EQ(ring.space(), 0u);
  EXPECT_EQ(ring.pop(out), 8u);
  EXPECT_EQ(out, (std::vector<float>{5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(ring.size(), 0u);
}

TEST(SampleRing, AProducerAndAConsumerThreadPassEverySampleInOrder) {
  SampleRing ring(1024);
  constexpr std::size_t kTotal = 1 << 20;
  std::atomic<bool> stop{false};  // the consumer gave up: the producer stops too
  std::thread producer([&] {
    std::vector<float> chunk(300);
    std::size_t next = 0;
    while (next < kTotal && !stop.load()) {
      const std::size_t n = std::min<std::size_t>(1 + next % 297, kTotal - next);
      for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<float>((next + i) % 65536);
      next += ring.push(std::span<const float>(chunk).first(n));
    }
  });
  std::vector<float> chunk(257);
  std::size_t got = 0, wrong = 0;
  const fc::TestDeadline deadline(std::chrono::seconds(60));
  while (got < kTotal && !deadline.passed()) {
    const std::size_t n = ring.pop(std::span<float>(chunk).first(1 + got % 251));
    for (std::size_t i = 0; i < n; ++i)
      if (chunk[i] != static_cast<float>((got + i) % 65536)) ++wrong;
    got += n;
  }
  stop.store(true);
  producer.join();
  EXPECT_EQ(got, kTotal) << "samples passed in 60 s";
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace fc::audio

namespace fc::platform {
namespace {

using audio::testing::clipOf;
using audio::testing::constant;
using audio::testing::stereo;

TEST(AudioDevice, ThePumpKeepsTheQueueFullAndTheCallbackCountsUnderruns) {
  AudioDevice device({.queueSeconds = 0.01, .deviceBufferFrames = 256});  // 480 frames queued
  audio::Mixer mixer{64, audio::Mixer::Limiter::Off};  // the device's own clamping is under test
  // Two voices whose right channels add up beyond full scale (a 16-bit clip holds at most 1).
  mixer.play(clipOf(stereo(100000, constant(0.25f), constant(0.75f))), 1.0f, false);
  mixer.play(clipOf(stereo(100000, constant(0.0f), constant(0.75f))), 1.0f, false);

  std::vector<float> buffer(2 * 300);
  device.fill(buffer.data(), buffer.size());  // nothing queued yet
  EXPECT_EQ(device.underrunFrames(), 300u);
  EXPECT_EQ(buffer[0], 0.0f);

  device.pump(mixer);
  EXPECT_EQ(device.queuedFrames(), 480u);
  EXPECT_EQ(mixer.framesMixed(), 480u);
  device.pump(mixer);  // already full: mixes nothing
  EXPECT_EQ(mixer.framesMixed(), 480u);

  device.fill(buffer.data(), buffer.size());
  EXPECT_EQ(buffer[0], 0.25f);
  EXPECT_EQ(buffer[1], 1.0f);  // clamped to full scale
  EXPECT_EQ(device.underrunFrames(), 300u);
  device.pump(mixer);
  EXPECT_EQ(mixer.framesMixed(), 780u);
}

// SDL's dummy driver runs a real callback thread without a sound card.
TEST(AudioDevice, OpensOnAWorkingDriverAndFailsCleanlyWithoutOne) {
  {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioDevice device;
    std::string error;
    EXPECT_FALSE(device.open(&error));
    EXPECT_FALSE(device.isOpen());
    EXPECT_FALSE(error.empty());
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioDevice device({.queueSeconds = 0.02, .deviceBufferFrames = 256});
  std::string error;
  ASSERT_TRUE(device.open(&error)) << error;
  audio::Mixer mixer;
  mixer.play(clipOf(stereo(48000, constant(0.1f), constant(0.1f))), 1.0f, true);
  // The callback drains the queue on its own thread while this thread refills it.
  for (int i = 0; i < 200 && mixer.framesMixed() < 4800; ++i) {
    device.pump(mixer);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  device.close();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_GE(mixer.framesMixed(), 4800u);
}

}  // namespace
}  // namespace fc::platform
