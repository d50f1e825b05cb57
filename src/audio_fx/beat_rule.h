#pragma once
// The beat rule of the beat syncers, shared with the command-line beat finder so that both
// find the same beats: a beat is a crossing of the threshold, in either direction, that
// comes more than the time step after the previous beat. "Above" means strictly greater,
// and the time gate is strict too.

namespace fc {

constexpr bool isFallingCrossing(float previousLevel, float currentLevel, float bias) {
  return previousLevel > bias && currentLevel <= bias;
}
constexpr bool isRisingCrossing(float previousLevel, float currentLevel, float bias) {
  return previousLevel <= bias && currentLevel > bias;
}
constexpr bool beatGateOpen(float timeSinceBeat, float timeStep) { return timeSinceBeat > timeStep; }

}  // namespace fc
