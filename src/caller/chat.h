#pragma once
// The caller's messages on the call screen: one tappable ask and one hidden answer per
// message of the profile, stacked vertically, each pair wired to a ShowMSG behaviour
// (which keeps its own timing: the answer and its voice come two seconds after a tap). A
// tapped ask shows as sent at once (a tick after it), and under the answers the caller is
// "typing…" from a tap until every tapped ask's answer shows.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/content/audio_source.h"
#include "engine/ui/components.h"

namespace fc {
template <class T> class TypeBuilder;
namespace audio {
class AudioSource;
}
}  // namespace fc

namespace fc::caller {

struct Media;

class CallerChat : public Behaviour {
 public:
  static constexpr const char* kTypeName = "CallerChat";
  static void describe(TypeBuilder<CallerChat>& t);

  // Holders of the asks and the answers: VerticalStacks, which size each bubble to its text.
  Ref<SceneObject> asks;
  Ref<SceneObject> answers;
  Ref<audio::AudioSource> voice;  // plays the answers' voices
  float fontSize = 38.0f;
  Color askColor{0.184f, 0.502f, 0.929f, 0.933f};
  Color askTextColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color answerColor{1.0f, 1.0f, 1.0f, 0.933f};
  Color answerTextColor{0.1f, 0.1f, 0.12f, 1.0f};
  float cornerRadius = 32.0f;

  // The ask of message `index` (0 first) was tapped: it shows as sent, and the caller types
  // until its answer shows.
  void sent(int index);

 private:
  void start() override;
  // Every frame: the typing bubble shows while a tapped ask's answer does not.
  void update() override;
  std::shared_ptr<const Media> held_;  // the voices' clips, while the chat shows
  std::vector<Ref<SceneObject>> askBubbles_, answerBubbles_;
  std::vector<bool> waiting_;          // per message: tapped, its answer not shown yet
  Ref<SceneObject> typing_;
};

// Speaks `text` in `lang` (by the voice named `voice`, where the device has it) through the
// run's voices when its object is first shown: how an answer given as words is spoken where
// the platform speaks lines itself. The chat adds one to such an answer.
class SpeakOnShow : public Behaviour {
 public:
  static constexpr const char* kTypeName = "SpeakOnShow";
  static void describe(TypeBuilder<SpeakOnShow>& t);

  std::string text;
  std::string lang;
  std::string voice;

 private:
  // Runs in the first frame its object is active in its hierarchy.
  void start() override;
};

}  // namespace fc::caller
