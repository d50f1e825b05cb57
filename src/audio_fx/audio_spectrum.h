#pragma once
// The spectrum sampler: reduces the spectrum of the output mix to one level per frame and
// publishes it for the beat syncers.
#include <array>
#include <cstddef>

#include "engine/scene/behaviour.h"
#include "engine/scene/types.h"

namespace fc {

class AudioSpectrum : public Behaviour {
 public:
  static constexpr const char* kTypeName = "AudioSpectrum";
  static void describe(TypeBuilder<AudioSpectrum>&) {}

  // The level: 100 x band 0 of a 128-band Hamming spectrum of output channel 0, as last
  // published by any sampler. 0 until a sampler has run; kept when samplers go away.
  static float spectrumValue() { return spectrumValue_; }

  // Output samples a level is taken from: the 2 x 128 of a 128-band spectrum.
  static constexpr std::size_t kSamples = 256;
  // Band 0 of the mixer's 128-band Hamming spectrum (Mixer::getSpectrum) of `samples`,
  // oldest first, equal to it to the bit; works in `samples` (they are left overwritten).
  static float bandZero(std::array<float, kSamples>& samples);

 private:
  friend class AudioSpectrumTestAccess;  // lets tests set exact levels

  // Once, before the first update.
  void start() override;
  // Every frame: samples the output and publishes the level.
  void update() override;

  static void setSpectrumValue(float value) { spectrumValue_ = value; }

  static inline float spectrumValue_ = 0.0f;
  bool started_ = false;
  std::array<float, kSamples> samples_{};  // the output samples of the last update
};

}  // namespace fc
