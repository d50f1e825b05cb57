#include "audio_fx/audio_spectrum.h"

#include "engine/audio/mixer.h"
#include "engine/runtime/runtime.h"

namespace fc {

void AudioSpectrum::start() { spectrumBuffer.assign(128, 0.0f); }

void AudioSpectrum::update() {
  runtime().audio().getSpectrum(spectrumBuffer, 0, audio::Window::Hamming);
  if (spectrumBuffer.empty()) return;
  setSpectrumValue(spectrumBuffer[0] * 100.0f);
}

}  // namespace fc
