#pragma once
// Helpers of the audio effect tests: exact levels, scenes of one effect, frame stepping.
#include <string>
#include <vector>

#include "audio_fx/audio_spectrum.h"
#include "support/world.h"

namespace fc {

// Publishes a level as a sampler would, so that tests can set exact values.
class AudioSpectrumTestAccess {
 public:
  static void setLevel(float level) { AudioSpectrum::setSpectrumValue(level); }
};

namespace fx_testing {

inline std::string num(float v) { return std::to_string(v); }
inline std::string vec3(Vec3 v) { return "[" + num(v.x) + "," + num(v.y) + "," + num(v.z) + "]"; }

// The syncer's configured fields as scene JSON members.
struct SyncerFields {
  float bias = 5.0f;
  float timeStep = 0.0f;
  float timeToBeat = 1.0f;
  float restSmoothTime = 0.0f;
  std::string json() const {
    return R"("bias": )" + num(bias) + R"(, "timeStep": )" + num(timeStep) + R"(, "timeToBeat": )" +
           num(timeToBeat) + R"(, "restSmoothTime": )" + num(restSmoothTime);
  }
};

// Runs one frame of `dt` with `level` published before it; returns the "beat" lines it wrote.
inline std::size_t frameAt(testing::World& w, float level, float dt) {
  const std::size_t before = w.count("beat");
  AudioSpectrumTestAccess::setLevel(level);
  w.frames(1, dt);
  return w.count("beat") - before;
}

}  // namespace fx_testing
}  // namespace fc
