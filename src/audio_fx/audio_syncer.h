#pragma once
// The base of every beat effect: reads the published level once per frame and calls OnBeat
// when the level crosses `bias` more than `timeStep` seconds after the previous beat.
#include "audio_fx/audio_spectrum.h"
#include "engine/core/math.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/routine.h"
#include "engine/scene/types.h"

namespace fc {

class AudioSyncer : public Behaviour {
 public:
  static constexpr const char* kTypeName = "AudioSyncer";
  static void describe(TypeBuilder<AudioSyncer>& t) { describeSyncer(t); }

  // Beat: logs "beat", restarts the beat timer and enters the beat state. An override calls
  // this first. Runs inside OnUpdate.
  virtual void OnBeat();
  // Beat detection, once per frame. An override calls this first, then does its own work.
  virtual void OnUpdate();

  float bias = 0.0f;            // level threshold, in the units of AudioSpectrum::spectrumValue
  float timeStep = 0.0f;        // seconds that must pass (strictly) between beats
  float timeToBeat = 0.0f;      // pulse duration, seconds (read by the effects)
  float restSmoothTime = 0.0f;  // easing rate toward rest, per second (read by the effects)

 protected:
  // The configured fields, for the describe() of derived effects.
  template <class T>
  static void describeSyncer(TypeBuilder<T>& t) {
    t.field("bias", &AudioSyncer::bias)
        .field("timeStep", &AudioSyncer::timeStep)
        .field("timeToBeat", &AudioSyncer::timeToBeat)
        .field("restSmoothTime", &AudioSyncer::restSmoothTime);
  }

  // The pulse of the effects: moves the value read by `get` to `_target` over timeToBeat
  // seconds, one write through `set` per frame, and leaves the beat state on arrival.
  // Its first step runs inside the call; each later step one frame after the previous one.
  // A timeToBeat of 0 or less (or not a number) makes the pulse instant: the first step
  // writes the target and the next one finishes.
  template <class V, class Get, class Set>
  Routine pulseTo(V _target, Get get, Set set);

  bool beatActive = false;  // set on every beat; cleared when a pulse reaches its target

 private:
  // The per-frame hook: dispatches to OnUpdate. Effects never replace it.
  void update() final;

  float previousLevel = 0.0f;
  float currentLevel = 0.0f;
  float timeSinceBeat = 0.0f;
};

template <class V, class Get, class Set>
Routine AudioSyncer::pulseTo(V _target, Get get, Set set) {
  V _curr = get();
  const V _initial = _curr;
  float _timer = 0.0f;
  while (approxNotEqual(_curr, _target)) {
    const float fraction = timeToBeat > 0.0f ? _timer / timeToBeat : 1.0f;
    // At the end write the target itself: _initial + (_target - _initial) can miss it by
    // more than the tolerance for large values, and the pulse would never finish.
    _curr = fraction < 1.0f ? lerp(_initial, _target, fraction) : _target;
    _timer += deltaTime();
    set(_curr);
    co_await nextFrame();
  }
  beatActive = false;
}

}  // namespace fc
