#pragma once
#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/scene/types.h"

namespace fc {

// The call clock. While the answered-call panel is switched on it counts the frame times
// and shows the running time as "MM:SS" in its own object's Text, writing the same text
// to the log every counting frame; while the panel is off it holds still.
class Timer : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Timer";
  static void describe(TypeBuilder<Timer>& t);

  float timer = 0.0f;
  Ref<SceneObject> CallAnsweredPanel;

 private:
  // Every frame: counts and shows the clock while the panel's own flag is on.
  void update() override;
};

}  // namespace fc
