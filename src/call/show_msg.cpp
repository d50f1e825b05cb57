#include "call/show_msg.h"

#include "engine/runtime/runtime.h"

namespace fc {

void ShowMSG::describe(TypeBuilder<ShowMSG>& t) {
  t.field("message", &ShowMSG::message)
      .field("answer", &ShowMSG::answer)
      .field("AudioSource", &ShowMSG::AudioSource)
      .field("audioClip", &ShowMSG::audioClip);
  t.op("showAnswer", &ShowMSG::showAnswer)
      .op("revealAnswer", &ShowMSG::revealAnswer)
      .op("restart", &ShowMSG::restart);
}

void ShowMSG::showAnswer() { invoke("revealAnswer", 2.0f); }

void ShowMSG::revealAnswer() {
  if (!message->activeSelf()) return;
  answer->setActive(true);
  AudioSource->playOnce(audioClip, 1.0f);
}

void ShowMSG::restart() { runtime().loadScene(runtime().activeSceneName()); }

}  // namespace fc
