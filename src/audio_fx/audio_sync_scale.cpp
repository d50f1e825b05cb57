#include "audio_fx/audio_sync_scale.h"

#include "engine/scene/scene_object.h"

namespace fc {

void AudioSyncScale::describe(TypeBuilder<AudioSyncScale>& t) {
  describeSyncer(t);
  t.field("beatScale", &AudioSyncScale::beatScale).field("restScale", &AudioSyncScale::restScale);
  t.routine("PulseToScale", &AudioSyncScale::PulseToScale);
}

void AudioSyncScale::OnUpdate() {
  AudioSyncer::OnUpdate();
  if (beatActive) return;
  RectTransform& t = object().transform();
  t.setLocalScale(lerp(t.localScale, restScale, restSmoothTime * deltaTime()));
}

void AudioSyncScale::OnBeat() {
  AudioSyncer::OnBeat();
  stopRoutines("PulseToScale");
  startRoutine("PulseToScale", Value{beatScale});
}

Routine AudioSyncScale::PulseToScale(Vec3 _target) {
  return pulseTo(
      _target, [this] { return object().transform().localScale; },
      [this](Vec3 s) { object().transform().setLocalScale(s); });
}

}  // namespace fc
