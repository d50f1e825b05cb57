#pragma once
#include <memory>

#include "engine/content/audio_source.h"
#include "engine/audio/clip.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/scene/types.h"

namespace fc {

// One scripted message of the call: two seconds after each tap the answer is switched on
// and its voice clip plays, provided the message is switched on by then. Also restarts the
// call scene.
class ShowMSG : public Behaviour {
 public:
  static constexpr const char* kTypeName = "ShowMSG";
  static void describe(TypeBuilder<ShowMSG>& t);

  Ref<SceneObject> message;
  Ref<SceneObject> answer;
  Ref<audio::AudioSource> AudioSource;
  std::shared_ptr<const audio::AudioClip> audioClip;

  // Asks for one reveal two seconds from now and returns. Every call gets its own reveal.
  void showAnswer();
  // Loads the active scene again under its own name, at the start of the next frame. A
  // reveal still pending then dies with this behaviour.
  void restart();

 private:
  // Run by the delayed call only: checks the message's own flag at this moment.
  void revealAnswer();
};

}  // namespace fc
