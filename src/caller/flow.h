#pragma once
// The call flow of a phone: ringing that stops by itself and leaves a missed call, the
// greeting on answer, the "call ended" screen; and the menu's controls for calling now or
// later, its countdown, its notice and its list of this session's calls.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/content/audio_source.h"
#include "engine/ui/components.h"
#include "caller/session.h"

namespace fc {
template <class T> class TypeBuilder;
class Text;
namespace audio {
class AudioSource;
}
}  // namespace fc

namespace fc::caller {

class CallSession;

// On the call scene. Wire the Accept control to `accept` and the End control to `end`.
class CallFlow : public Behaviour {
 public:
  static constexpr const char* kTypeName = "CallFlow";
  static void describe(TypeBuilder<CallFlow>& t);

  Ref<SceneObject> incoming;  // the ringing screen
  Ref<SceneObject> answered;  // the answered-call panel
  Ref<SceneObject> ended;        // the "call ended" screen
  Ref<Text> endedText;
  Ref<Text> clock;               // the call clock, whose text the ended screen repeats
  Ref<audio::AudioSource> ringtone;
  Ref<audio::AudioSource> voice;  // plays the greeting
  std::string menuScene = "menu";
  // The calls that leave the call screen (after a missed call and after the ended screen),
  // e.g. the navigation's OpenScene; without any, the menu scene is loaded directly.
  std::vector<PersistentCall> leave;
  float endedFor = 2.0f;  // seconds the ended screen shows

  void accept();
  void end();

 private:
  void start() override;
  void update() override;
  void finish();
  void leaveCall();
  void listen(const CallSession::Caller& c);

  bool ringing_ = false;
  bool ending_ = false;
  double since_ = 0.0;
  double answeredAt_ = 0.0;
};

// On the menu scene: "Call now", "Call me in ..." with a countdown that can be
// cancelled, the next caller, the missed-call notice and the call list (newest first, with
// a control that clears it). While a call is scheduled, `screenOff` shows the black
// `screenOffView` over the menu until the call comes in (the setting "screenOff": "on"
// shows it at every schedule): the phone looks asleep. A tap on it changes nothing, as a
// tap on a sleeping screen would show nothing either; the countdown cannot be cancelled
// from it.
class CallMenu : public Behaviour {
 public:
  static constexpr const char* kTypeName = "CallMenu";
  static void describe(TypeBuilder<CallMenu>& t);

  Ref<Text> countdown;
  Ref<SceneObject> cancelControl;  // shown while a call is scheduled
  Ref<Text> notice;
  Ref<Text> calls;
  Ref<SceneObject> clearControl;        // shown while the list has calls
  Ref<SceneObject> screenOffControl;  // shown while a call is scheduled
  Ref<SceneObject> screenOffView;
  std::string callScene = "call";

  void callNow();
  void callIn(int seconds);
  void cancel();
  void nextCaller();
  void clearCalls();
  void screenOff();

 private:
  void start() override;
  void update() override;
  void refresh();
  void refreshCalls(CallSession& s);
  static void show(SceneObject* o, bool on);

  long shownLeft_ = -2;  // whole seconds the countdown shows; -1 none
  std::uint64_t shownGeneration_ = 0;
  std::string shownNotice_;
  bool noticeShown_ = false;
  std::uint64_t shownCalls_ = 0;  // the list's generation shown
};

}  // namespace fc::caller
