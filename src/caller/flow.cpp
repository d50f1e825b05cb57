/*
 * Plays out a phone call on the call scene and offers the menu that starts or schedules one.
 * CallFlow begins ringing in start() and leaves that state by accept(), by end() or by the timeout
 * in update(); each outcome is reported to the CallSession, and leaveCall() finally leaves the
 * scene. CallMenu changes the session through its operations, and refresh() copies the session's
 * state into texts and controls every frame, keeping only what it showed last. The two classes
 * never call each other: the session is what they share.
 */
#include "caller/flow.h"

#include "caller/chat.h"
#include "caller/session.h"

#include <algorithm>
#include <cmath>
#include "engine/content/audio_source.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"
#include "platform/speech/speech_service.h"

namespace fc::caller {

void CallFlow::describe(TypeBuilder<CallFlow>& t) {
  t.field("incoming", &CallFlow::incoming)
      .field("answered", &CallFlow::answered)
      .field("ended", &CallFlow::ended)
      .field("endedText", &CallFlow::endedText)
      .field("clock", &CallFlow::clock)
      .field("ringtone", &CallFlow::ringtone)
      .field("voice", &CallFlow::voice)
      .field("menuScene", &CallFlow::menuScene)
      .field("leave", &CallFlow::leave)
      .field("endedFor", &CallFlow::endedFor);
  // end() reaches finish() by this string through invoke(), so the two names must stay the same.
  t.op("accept", &CallFlow::accept).op("end", &CallFlow::end).op("finish", &CallFlow::finish);
}

void CallFlow::start() {
  CallSession::in(runtime()).ring();
  ringing_ = true;
  since_ = runtime().clock().time;
}

void CallFlow::update() {
  if (!ringing_) return;
  auto* c = CallSession::in(runtime()).current();
  // Without a current caller the default ringing time applies.
  const double ringFor = c ? static_cast<double>(c->profile.ringFor) : static_cast<double>(kDefaultRingFor);
  // The small tolerance absorbs rounding in the time difference: with a ringing time of 20, a
  // difference of 19.9999999999 counts as 20 and does not ring for one more frame.
  if (runtime().clock().time - since_ + 1e-9 < ringFor) return;
  // Cleared before leaving, so that later updates return early and a late accept() does nothing:
  // the call is reported missed once.
  ringing_ = false;
  CallSession::in(runtime()).missed();
  if (auto* r = ringtone.get()) r->Stop();
  leaveCall();
}

void CallFlow::accept() {
  if (!ringing_) return;
  ringing_ = false;
  // end() measures the call's length from here.
  answeredAt_ = runtime().clock().time;
  CallSession& s = CallSession::in(runtime());
  s.answered();
  // The call scene's bindings hold the media already; without any they are decoded here.
  const auto media = s.media();
  // A decoded greeting clip wins over speech. The words are spoken only when there is no clip and
  // the profile names a greeting language; with neither, the call opens silently.
  if (media && media->greeting) {
    voice->playOnce(media->greeting);
  } else if (const auto* c = s.current(); c && !c->profile.greetingLang.empty()) {
    if (platform::Speech* speech = speechOf(runtime()))
      speech->speak(greetingLine(c->profile));
    else
      log().warning("CallFlow on '" + object().path() + "': this run has no voices; the greeting is not spoken");
  }
  if (const auto* c = s.current(); c && c->profile.listen) listen(*c);
}

namespace {
// Sets a field of a component known only through the registry; a name its type lacks is passed
// over. The cast is unchecked, so T must be exactly the field's type.
template <class T>
void setField(Component& c, const char* name, T value) {
  if (const FieldInfo* f = c.type().field(name)) *static_cast<T*>(f->address(c)) = std::move(value);
}
}  // namespace

void CallFlow::listen(const CallSession::Caller& c) {
  // The listening module (listen/listener.h) hears the user from here on. It is reached
  // through the type registry, as it is built beside this module, and given what it needs:
  // the chat's asks, answers and voice, the profile's pause, signs and closing line.
  const TypeInfo* type = runtime().types().find("CallListener");
  CallerChat* chat = nullptr;
  // There is no early exit, so with several chats in the scene the last one found is used.
  for (Behaviour* b : object().scene().behaviours())
    if (auto* found = dynamic_cast<CallerChat*>(b)) chat = found;
  // Without the listener's type or a chat, the call simply goes on unheard.
  if (!type || !chat) return;
  Component& l = object().scene().addComponent(object(), *type, runtime().types().create(*type), runtime());
  setField(l, "asks", chat->asks);
  setField(l, "answers", chat->answers);
  if (const FieldInfo* f = l.type().field("voice"); f && f->assignComponent && chat->voice.get())
    f->assignComponent(f->address(l), chat->voice.get(), "AudioSource");
  setField(l, "turnPause", c.profile.turnPause);
  const auto media = CallSession::in(runtime()).media();
  const char* signs[] = {"filler1", "filler2", "filler3"};
  // At most three signs are handed over, and none without media. With two fillers only filler1 and
  // filler2 are set, and filler3 keeps its default.
  for (std::size_t i = 0; media && i < media->fillers.size() && i < 3; ++i) setField(l, signs[i], media->fillers[i]);
  // The closing line's text is passed even when no media is held; the clip is added only with
  // media.
  if (c.profile.hasGoodbye) {
    setField(l, "goodbyeText", c.profile.goodbyeText);
    if (media) setField(l, "goodbye", media->goodbye);
  }
}

// Serves both as decline and as hang-up, depending on whether the call still rings. The ending_
// guard keeps a second tap from reporting the call twice or scheduling another finish().
void CallFlow::end() {
  if (ending_) return;
  ending_ = true;
  // Must be read before ringing_ is cleared, as it decides which outcome is reported.
  const bool declined = ringing_;
  ringing_ = false;
  const double seconds = runtime().clock().time - answeredAt_;
  // The clock's own text, as the call screen showed it last.
  const std::string shown = clock.get() ? clock->text : CallSession::clockText(seconds);
  if (declined)
    CallSession::in(runtime()).declined();
  else
    CallSession::in(runtime()).ended(seconds);
  // A greeting may come from the audio source or from the speech service, so both are silenced.
  if (auto* v = voice.get()) v->Stop();
  if (platform::Speech* speech = speechOf(runtime())) speech->silence();
  answered->setActive(false);
  incoming->setActive(false);
  endedText->text = "Call ended \xc2\xb7 " + shown;
  ended->setActive(true);
  invoke("finish", endedFor);
}

void CallFlow::finish() { leaveCall(); }

// The common exit of a missed call and of the ended screen. Configured calls run in their order
// and replace the direct load, so menuScene is then not used here.
void CallFlow::leaveCall() {
  if (leave.empty()) {
    runtime().loadScene(menuScene);
    return;
  }
  for (const PersistentCall& c : leave) runtime().runCall(c, this);
}

void CallMenu::describe(TypeBuilder<CallMenu>& t) {
  t.field("countdown", &CallMenu::countdown)
      .field("cancelControl", &CallMenu::cancelControl)
      .field("notice", &CallMenu::notice)
      .field("calls", &CallMenu::calls)
      .field("clearControl", &CallMenu::clearControl)
      .field("screenOffControl", &CallMenu::screenOffControl)
      .field("screenOffView", &CallMenu::screenOffView)
      .field("callScene", &CallMenu::callScene);
  t.op("callNow", &CallMenu::callNow)
      .op("callIn", &CallMenu::callIn)
      .op("cancel", &CallMenu::cancel)
      .op("nextCaller", &CallMenu::nextCaller)
      .op("clearCalls", &CallMenu::clearCalls)
      .op("screenOff", &CallMenu::screenOff);
}

void CallMenu::callNow() {
  // Drops a scheduled call first, so that its countdown is not still pending when the call scene
  // opens.
  CallSession::in(runtime()).cancel();
  runtime().loadScene(callScene);
}

void CallMenu::callIn(int seconds) {
  CallSession& s = CallSession::in(runtime());
  s.clearNotice();
  s.schedule(static_cast<float>(seconds));
  if (runtime().catalog().value("screenOff") == "on") s.setScreenOff(true);
  // Shows the new state at once instead of at the next update().
  refresh();
}

void CallMenu::clearCalls() {
  CallSession::in(runtime()).clearCalls();
  refresh();
}

void CallMenu::screenOff() {
  CallSession& s = CallSession::in(runtime());
  if (s.scheduled()) s.setScreenOff(true);
  refresh();
}

void CallMenu::show(SceneObject* o, bool on) {
  // refresh() comes here every frame, so an object already in the wanted state is left alone; a
  // null one is skipped.
  if (o && o->activeSelf() != on) o->setActive(on);
}

void CallMenu::cancel() {
  CallSession::in(runtime()).cancel();
  refresh();
}

void CallMenu::nextCaller() { CallSession::in(runtime()).next(); }

void CallMenu::start() { refresh(); }
void CallMenu::update() { refresh(); }

void CallMenu::refresh() {
  CallSession& s = CallSession::in(runtime());
  auto* c = s.current();
  // Texts are rebuilt only when what they say changes (the countdown once a second), so
  // the menu's frames allocate nothing in between.
  const long left = s.scheduled() && c ? static_cast<long>(std::ceil(s.remaining() - 1e-9)) : -1;
  // The generation is compared too, because the text holds the caller's name, which can change
  // while the second stays the same.
  if (left != shownLeft_ || s.generation() != shownGeneration_) {
    shownLeft_ = left;
    shownGeneration_ = s.generation();
    if (auto* t = countdown.get())
      t->text = left >= 0 ? c->profile.name + " calls in " + CallSession::clockText(static_cast<double>(left)) : std::string();
  }
  show(cancelControl.get(), s.scheduled());
  // An empty notice equals the initial shownNotice_, so the flag forces the first pass, which may
  // have left-out callers to mention.
  if (s.notice() != shownNotice_ || !noticeShown_) {
    noticeShown_ = true;
    shownNotice_ = s.notice();
    std::string n = s.notice();
    // Counts by the ending of the problem's wording, so this depends on how the session phrases
    // it. Two matches add "2 callers were left out: see the log", on a line of its own after a
    // notice.
    const auto leftOut = static_cast<std::size_t>(std::count_if(
        s.problems().begin(), s.problems().end(), [](const std::string& p) { return p.ends_with("is left out"); }));
    if (leftOut > 0)
      n += (n.empty() ? "" : "\n") + std::to_string(leftOut) + (leftOut == 1 ? " caller was" : " callers were") +
           " left out: see the log";
    if (auto* t = notice.get()) t->text = n;
  }
  show(screenOffControl.get(), s.scheduled());
  show(screenOffView.get(), s.screenOff());
  refreshCalls(s);
}

void CallMenu::refreshCalls(CallSession& s) {
  show(clearControl.get(), !s.calls().empty());
  if (s.callsGeneration() == shownCalls_) return;
  shownCalls_ = s.callsGeneration();
  std::string list;
  // Walks the list backwards to put the newest call on top. Each entry brings its own leading line
  // break, so the heading can go in front, and an empty list shows no heading.
  for (auto it = s.calls().rbegin(); it != s.calls().rend(); ++it) list += "\n" + callLine(*it);
  if (auto* t = calls.get()) t->text = list.empty() ? std::string() : "Calls" + list;
}

}  // namespace fc::caller
