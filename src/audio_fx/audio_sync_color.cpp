#include "audio_fx/audio_sync_color.h"

#include "engine/runtime/runtime.h"

namespace fc {

void AudioSyncColor::describe(TypeBuilder<AudioSyncColor>& t) {
  describeSyncer(t);
  t.field("beatColors", &AudioSyncColor::beatColors).field("restColor", &AudioSyncColor::restColor);
  t.routine("PulseToColor", &AudioSyncColor::PulseToColor);
  t.require(Image::kTypeName);
}

void AudioSyncColor::start() { targetImage = getComponent<Image>(); }

void AudioSyncColor::OnUpdate() {
  AudioSyncer::OnUpdate();
  if (beatActive) return;
  targetImage->color = lerp(targetImage->color, restColor, restSmoothTime * deltaTime());
}

void AudioSyncColor::OnBeat() {
  AudioSyncer::OnBeat();
  const Color color = PickBeatColor();
  stopRoutines("PulseToColor");
  startRoutine("PulseToColor", Value{color});
}

Color AudioSyncColor::PickBeatColor() {
  if (beatColors.empty()) return Color::white();
  const int i = runtime().random().range(0, static_cast<int>(beatColors.size()));
  return beatColors[static_cast<std::size_t>(i)];
}

Routine AudioSyncColor::PulseToColor(Color _target) {
  return pulseTo(
      _target, [this] { return targetImage->color; }, [this](Color c) { targetImage->color = c; });
}

}  // namespace fc
