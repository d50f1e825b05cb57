#pragma once
// The spectrum sampler: reduces the spectrum of the output mix to one level per frame and
// publishes it for the beat syncers.
#include <vector>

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

 private:
  friend class AudioSpectrumTestAccess;  // lets tests set exact levels

  // Once, before the first update: creates the buffer of 128 bands.
  void start() override;
  // Every frame: samples the output and publishes the level.
  void update() override;

  static void setSpectrumValue(float value) { spectrumValue_ = value; }

  static inline float spectrumValue_ = 0.0f;
  std::vector<float> spectrumBuffer;  // empty until start
};

}  // namespace fc
