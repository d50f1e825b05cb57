/*
 * Builds a chat's bubbles from the current caller's profile, then runs their ticks, typing notice
 * and spoken answers. start() makes an ask and a hidden answer for each message and fills
 * askBubbles_, answerBubbles_ and waiting_ so that one index means the same message in all three.
 * A press on an ask reaches ShowMSG and sent(), which marks the answer as awaited. update() clears
 * the mark once that answer is active and keeps the typing bubble up while any mark is left.
 */
#include "caller/chat.h"

#include <stdexcept>

#include "caller/session.h"
#include "engine/content/audio_source.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"
#include "platform/speech/speech_service.h"

namespace fc::caller {

namespace {

// A component of a registered type by its scene name, added to `o`. The message
// behaviour lives in another subsystem, so it is reached through the type registry and
// its described fields, never through its header.
Component& add(Runtime& rt, SceneObject& o, const char* type) {
  // An unknown name throws, so callers can cast the result straight to the type they named.
  const TypeInfo* info = rt.types().find(type);
  if (!info) throw std::runtime_error(std::string("the component type ") + type + " is not registered");
  return o.scene().addComponent(o, *info, rt.types().create(*info), rt);
}

// The lookup checks only the name and the cast is unchecked, so T must be exactly the field's
// declared type.
template <class T>
T& field(Component& c, const char* name) {
  const FieldInfo* f = c.type().field(name);
  if (!f) throw std::runtime_error(std::string(c.typeName()) + " has no field " + name);
  return *static_cast<T*>(f->address(c));
}

SceneObject& bubble(Runtime& rt, SceneObject& parent, const std::string& name, const std::string& text, bool right,
                    bool active, Color fill, Color ink, const CallerChat& chat) {
  SceneObject& b = parent.scene().createObject(name, &parent, active);
  RectTransform& t = b.transform();
  t.anchorMin = t.anchorMax = {right ? 1.0f : 0.0f, 0.0f};
  t.pivot = {right ? 1.0f : 0.0f, 0.0f};
  t.sizeDelta = {100.0f, 80.0f};  // the stack fits it to its text
  auto& img = static_cast<Image&>(add(rt, b, "Image"));
  img.color = fill;
  img.cornerRadius = chat.cornerRadius;
  // Asks are the right-hand bubbles and carry the Button, so the side also decides what takes
  // presses.
  img.raycastTarget = right;
  SceneObject& label = parent.scene().createObject("Text", &b);
  RectTransform& lt = label.transform();
  // The anchors span the bubble, so the delta counts from its size: 100 by 80 leaves 60 by 40 for
  // the text.
  lt.anchorMin = {0.0f, 0.0f};
  lt.anchorMax = {1.0f, 1.0f};
  lt.sizeDelta = {-40.0f, -40.0f};  // the stack's padding on each side
  auto& txt = static_cast<Text&>(add(rt, label, "Text"));
  txt.text = text;
  txt.fontSize = chat.fontSize;
  txt.color = ink;
  txt.alignment = "left";
  return b;
}

}  // namespace

void CallerChat::describe(TypeBuilder<CallerChat>& t) {
  t.field("asks", &CallerChat::asks)
      .field("answers", &CallerChat::answers)
      .field("voice", &CallerChat::voice)
      .field("fontSize", &CallerChat::fontSize)
      .field("askColor", &CallerChat::askColor)
      .field("askTextColor", &CallerChat::askTextColor)
      .field("answerColor", &CallerChat::answerColor)
      .field("answerTextColor", &CallerChat::answerTextColor)
      .field("cornerRadius", &CallerChat::cornerRadius);
  t.op("sent", &CallerChat::sent);
}

void CallerChat::start() {
  CallSession& s = CallSession::in(runtime());
  auto* c = s.current();
  // With no caller, waiting_ and typing_ stay empty, which sent() and update() each test before
  // doing anything.
  if (!c) return;
  held_ = s.media();
  SceneObject& askHolder = *asks;
  SceneObject& answerHolder = *answers;
  audio::AudioSource& source = *voice;
  Runtime& rt = runtime();
  for (std::size_t i = 0; i < c->profile.messages.size(); ++i) {
    const Message& m = c->profile.messages[i];
    const std::string n = std::to_string(i + 1);
    SceneObject& answer = bubble(rt, answerHolder, "Answer" + n, m.answer, false, false, answerColor, answerTextColor, *this);
    SceneObject& ask = bubble(rt, askHolder, "Message" + n, m.ask, true, true, askColor, askTextColor, *this);
    Component& show = add(rt, ask, "ShowMSG");
    field<Ref<SceneObject>>(show, "message") = Ref<SceneObject>(&ask, "message");
    field<Ref<SceneObject>>(show, "answer") = Ref<SceneObject>(&answer, "answer");
    const FieldInfo* src = show.type().field("AudioSource");
    if (!src || !src->assignComponent || !src->assignComponent(src->address(show), &source, "AudioSource"))
      throw std::runtime_error("ShowMSG has no AudioSource field");
    // This relies on voices having an entry for each message, null where there is no clip.
    field<std::shared_ptr<const audio::AudioClip>>(show, "audioClip") = held_->voices[i];
    // An answer given as words that the platform does not make into a sound is spoken when
    // it shows.
    if (!held_->voices[i] && m.voice.empty() && !m.speakLang.empty()) {
      auto& speak = static_cast<SpeakOnShow&>(add(rt, answer, SpeakOnShow::kTypeName));
      speak.text = m.answer;
      speak.lang = m.speakLang;
      speak.voice = m.speakVoice;
    }
    auto& button = static_cast<Button&>(add(rt, ask, "Button"));
    // sent() reads the answer's state, so its entry follows showAnswer: an answer already active
    // by then is not marked as awaited.
    button.onClick.push_back({Ref<SceneObject>(&ask, "target"), "ShowMSG", "showAnswer", {}});
    // The argument counts from 0 but the object names from 1: "Message1" sends 0.
    button.onClick.push_back({Ref<SceneObject>(&object(), "target"), kTypeName, "sent", Value{static_cast<int>(i)}});
    askBubbles_.emplace_back(&ask, "ask");
    answerBubbles_.emplace_back(&answer, "answer");
  }
  waiting_.assign(c->profile.messages.size(), false);
  // Made even when there are no messages; update() takes its presence as the sign that start() has
  // finished.
  typing_ = Ref<SceneObject>(
      &bubble(rt, answerHolder, "Typing", c->profile.name + " is typing\u2026", false, false, answerColor, answerTextColor, *this),
      "typing");
}

void CallerChat::sent(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= waiting_.size()) return;
  const auto i = static_cast<std::size_t>(index);
  if (!answerBubbles_[i]->activeSelf()) waiting_[i] = true;
  SceneObject* label = askBubbles_[i]->child("Text");
  Text* text = label ? label->getComponent<Text>().get() : nullptr;
  static constexpr const char* kTick = " \u2713";
  // Repeated presses add one tick at most, since text already ending in it is left alone.
  if (text && !text->text.ends_with(kTick)) text->text += kTick;
  if (waiting_[i]) typing_->setActive(true);
}

void CallerChat::update() {
  if (!typing_.get()) return;
  bool any = false;
  // The loop has no early exit, as each shown answer must lose its mark. With two awaited, the
  // first to show leaves {false, true} and the typing bubble stays; the second hides it.
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    if (waiting_[i] && answerBubbles_[i]->activeSelf()) waiting_[i] = false;
    any = any || waiting_[i];
  }
  if (typing_->activeSelf() != any) typing_->setActive(any);
}

void SpeakOnShow::describe(TypeBuilder<SpeakOnShow>& t) {
  t.field("text", &SpeakOnShow::text).field("lang", &SpeakOnShow::lang).field("voice", &SpeakOnShow::voice);
}

// Speaking from here relies on start() being held back while the answer is inactive. Without a
// speech service the text is only logged.
void SpeakOnShow::start() {
  if (platform::Speech* speech = speechOf(runtime()))
    speech->speak({text, lang, voice});
  else
    log().warning("SpeakOnShow on '" + object().path() + "': this run has no voices; \"" + text + "\" is not spoken");
}

}  // namespace fc::caller
