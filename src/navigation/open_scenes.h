#pragma once
#include <string>

#include "engine/scene/behaviour.h"
#include "engine/scene/types.h"

namespace fc {

// The app's navigation buttons: switching scenes by name, sharing the store page address,
// opening it for rating, and asking for the camera permission when a scene holding it
// starts.
class OpenScenes : public Behaviour {
 public:
  static constexpr const char* kTypeName = "OpenScenes";
  static void describe(TypeBuilder<OpenScenes>& t);

  // Shares the store page address through the share sheet; nothing comes back.
  void Share();
  // Opens the store page.
  void RateUs();
  // Asks the runtime to replace the scene with `sceneName` (the switch happens at the
  // start of the next frame; an undeclared name is the runtime's to report), then logs
  // "ShowInter".
  void OpenScene(std::string sceneName);

 private:
  // Once per life: asks for the camera permission unless it is granted already.
  void start() override;
};

// A banner placeholder: it does nothing.
class showbanner : public Behaviour {
 public:
  static constexpr const char* kTypeName = "showbanner";
  static void describe(TypeBuilder<showbanner>&) {}

 private:
  void start() override {}
  void update() override {}
};

}  // namespace fc
