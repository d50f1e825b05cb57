#include "audio_fx/audio_syncer.h"

#include "audio_fx/beat_rule.h"
#include "engine/core/log.h"

namespace fc {

void AudioSyncer::update() { OnUpdate(); }

void AudioSyncer::OnUpdate() {
  previousLevel = currentLevel;
  currentLevel = AudioSpectrum::spectrumValue();
  if (isFallingCrossing(previousLevel, currentLevel, bias) && beatGateOpen(timeSinceBeat, timeStep))
    OnBeat();
  // Read afresh: a beat just now has restarted the timer.
  if (isRisingCrossing(previousLevel, currentLevel, bias) && beatGateOpen(timeSinceBeat, timeStep))
    OnBeat();
  timeSinceBeat += deltaTime();
}

void AudioSyncer::OnBeat() {
  log().info("beat");
  timeSinceBeat = 0.0f;
  beatActive = true;
}

}  // namespace fc
