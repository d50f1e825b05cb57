// The desktop microphone's hand-over from the capture callback's thread to the main thread:
// every sample arrives once and in order, those the main thread had no room for are counted
// as dropped, and the clock of what was heard moves with each read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/audio/sdl_microphone.h"

namespace fc::platform {
namespace {

TEST(SdlMicrophone, SamplesFromTheCallbackThreadArriveOnceAndInOrder) {
  SdlMicrophone mic("");
  constexpr int kBlocks = 400, kBlock = 256;
  std::atomic<bool> done{false};
  std::thread callback([&] {
    std::vector<float> block(kBlock);
    for (int b = 0; b < kBlocks; ++b) {
      for (int i = 0; i < kBlock; ++i) block[static_cast<std::size_t>(i)] = static_cast<float>((b * kBlock + i) % 30000) / 32767.0f;
      mic.heard(block.data(), block.size());
      if (b % 16 == 0) std::this_thread::yield();
    }
    done = true;
  });
  std::vector<std::int16_t> out(1000);
  std::int64_t next = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (next + static_cast<std::int64_t>(mic.dropped()) < kBlocks * kBlock && std::chrono::steady_clock::now() < deadline) {
    const std::size_t n = mic.read(out, 0);
    for (std::size_t i = 0; i < n; ++i, ++next) {
      if (mic.dropped() == 0) {
        ASSERT_EQ(out[i], static_cast<std::int16_t>(next % 30000)) << "at sample " << next;
      }
    }
    if (n == 0 && done) break;
  }
  callback.join();
  while (const std::size_t n = mic.read(out, 0)) next += static_cast<std::int64_t>(n);
  EXPECT_EQ(next + static_cast<std::int64_t>(mic.dropped()), kBlocks * kBlock);
  EXPECT_EQ(mic.position(), static_cast<std::uint64_t>(next));
}

TEST(SdlMicrophone, WhatTheMainThreadHasNoRoomForIsDroppedAndCounted) {
  SdlMicrophone mic("");
  // The ring holds 16384 samples (a second, rounded up to a power of two).
  const std::vector<float> more(16384 + 500, 0.5f);
  mic.heard(more.data(), more.size());
  EXPECT_EQ(mic.dropped(), 500u);
  std::vector<std::int16_t> out(20000);
  EXPECT_EQ(mic.read(out, 0), 16000u);  // a read takes at most a second
  EXPECT_EQ(out[0], 16384);
  EXPECT_EQ(mic.read(out, 0), 384u);
  EXPECT_EQ(mic.read(out, 0), 0u);
  EXPECT_EQ(mic.position(), 16384u);
}

TEST(SdlMicrophone, SaysWhichDeviceItIs) {
  EXPECT_EQ(SdlMicrophone("").describe(), "the default microphone");
  EXPECT_EQ(SdlMicrophone("USB Audio").describe(), "the microphone 'USB Audio'");
}

}  // namespace
}  // namespace fc::platform
