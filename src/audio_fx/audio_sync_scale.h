#pragma once
// Pulses the local scale of its object: on every beat a pulse to the beat scale; between
// pulses the scale eases back toward the rest scale.
#include "audio_fx/audio_syncer.h"
#include "engine/core/math.h"

namespace fc {

class AudioSyncScale : public AudioSyncer {
 public:
  static constexpr const char* kTypeName = "AudioSyncScale";
  static void describe(TypeBuilder<AudioSyncScale>& t);

  void OnBeat() override;
  void OnUpdate() override;

  Vec3 beatScale;
  Vec3 restScale;

 private:
  Routine PulseToScale(Vec3 _target);
};

}  // namespace fc
