#pragma once
#include <cstdint>

namespace fc {

// The one clock of a run. `delta` is the time of the current frame (32-bit float seconds,
// never negative); `time` is the sum of every delta so far (kept in double, so it does not
// lose the small steps after hours); `frame` counts frames, the first being 1.
struct Clock {
  float delta = 0.0f;
  double time = 0.0;
  std::int64_t frame = 0;
};

}  // namespace fc
