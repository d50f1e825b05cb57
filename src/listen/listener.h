#pragma once
// A listening call: while the answered call runs, the run's microphone is heard through the
// voice detector, and each turn of the user (speech, then a pause) is handed to the call's
// chat as a tap on the next unused ask is, minus the tap's two seconds. Long talk gets a
// short listening sign; when the answers are used up the caller says its closing line and
// ends the call. Nothing heard is kept: each 10 ms frame is judged and dropped.
#include <array>
#include <memory>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "listen/turns.h"
#include "listen/voice_detector.h"

namespace fc {
template <class T> class TypeBuilder;
class Text;
namespace audio {
class AudioClip;
class AudioSource;
class Microphone;
}  // namespace audio
}  // namespace fc

namespace fc::listen {

// Added by the call flow to its own object when a listening caller's call is answered, its
// fields set from the caller's profile and the call scene's chat (through the type registry:
// this module knows no other). A turn runs "revealAnswer" of the ask's ShowMSG, the end of
// the closing line "end" of the object's CallFlow.
class CallListener : public Behaviour {
 public:
  static constexpr const char* kTypeName = "CallListener";
  static void describe(TypeBuilder<CallListener>& t);

  Ref<SceneObject> asks;            // the chat's asks, in order, each with its ShowMSG
  Ref<SceneObject> answers;         // the chat's answers, in the same order
  Ref<audio::AudioSource> voice;    // the caller's voice: greeting, answers, signs
  float turnPause = 0.7f;
  std::shared_ptr<const audio::AudioClip> filler1, filler2, filler3;
  std::shared_ptr<const audio::AudioClip> goodbye;  // the closing line's voice, or none
  std::string goodbyeText;          // empty: no closing line; the caller listens on

  // Seconds after the caller's own sound ends before the microphone is heard again (its
  // echo and the room's reverberation die away).
  static constexpr double kTail = 0.3;
  // How loud a listening sign is, against the answers.
  static constexpr float kFillerVolume = 0.35f;

  // How many turns were taken, and listening signs given.
  int turns() const { return turns_; }
  int fillers() const { return fillers_; }
  // Whether the microphone is heard (false after a refusal: taps only).
  bool hearing() const { return mic_ != nullptr; }

 private:
  void start() override;
  void update() override;
  void onDestroy() override;
  bool callerSounds() const;
  void hearFarEnd();
  void onTurn(const Turn& t);
  void onFiller();
  void fallBack(const std::string& why);
  int nextAsk();

  audio::Microphone* mic_ = nullptr;
  std::unique_ptr<VoiceDetector> detector_;
  TurnTaker taker_;
  std::vector<bool> used_;
  std::vector<float> farMix_;                  // the output frames of one update, made once
  std::vector<std::int16_t> micSamples_;       // one update's microphone samples, made once
  std::array<std::int16_t, kFrameSamples> micFrame_{}, farFrame_{};
  std::size_t micFill_ = 0, farFill_ = 0;
  int farPhase_ = 0;                           // output frames summed into the next far sample
  float farSum_ = 0.0f;
  std::uint64_t farMixed_ = 0;                 // the mixer's frames already handed to the detector
  std::uint64_t heardSample_ = 0;              // the run's sound clock at the next frame heard
  double quietSince_ = -1.0;                   // when the caller's own sound last ended
  bool greeted_ = false;                       // the greeting has been heard out
  int turns_ = 0;
  int fillers_ = 0;
  bool closing_ = false;                       // the closing line plays; the call ends after it
  double closingUntil_ = 0.0;
};

}  // namespace fc::listen
