#pragma once
// Tints the image on its object: on every beat a pulse to one of the beat colours, picked at
// random; between pulses the colour eases back toward the rest colour.
#include <vector>

#include "audio_fx/audio_syncer.h"
#include "engine/core/math.h"
#include "engine/scene/ref.h"
#include "engine/ui/components.h"

namespace fc {

class AudioSyncColor : public AudioSyncer {
 public:
  static constexpr const char* kTypeName = "AudioSyncColor";
  static void describe(TypeBuilder<AudioSyncColor>& t);

  void OnBeat() override;
  void OnUpdate() override;

  std::vector<Color> beatColors;  // candidates for the beat colour; none means white
  Color restColor;

 private:
  // Once, before the first update: finds the image of this object.
  void start() override;
  Color PickBeatColor();
  Routine PulseToColor(Color _target);

  Ref<Image> targetImage;
};

}  // namespace fc
