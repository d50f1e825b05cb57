#include "listen/listener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/microphone.h"
#include "engine/audio/mixer.h"
#include "engine/content/audio_source.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"

namespace fc::listen {

namespace {

constexpr double kRate = audio::Microphone::kRate;
constexpr int kPerSample = audio::Microphone::kMixerFramesPerSample;

// Seconds, as the turn lines give them: "6.10".
std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", s);
  return buf;
}

}  // namespace

void CallListener::describe(TypeBuilder<CallListener>& t) {
  t.field("asks", &CallListener::asks)
      .field("answers", &CallListener::answers)
      .field("voice", &CallListener::voice)
      .field("turnPause", &CallListener::turnPause)
      .field("filler1", &CallListener::filler1)
      .field("filler2", &CallListener::filler2)
      .field("filler3", &CallListener::filler3)
      .field("goodbye", &CallListener::goodbye)
      .field("goodbyeText", &CallListener::goodbyeText);
}

void CallListener::start() {
  TurnSettings ts;
  ts.pause = static_cast<double>(turnPause);
  taker_ = TurnTaker(ts);
  used_.assign(asks.get() ? asks->children().size() : 0, false);
  farMix_.assign(audio::Mixer::kHistoryFrames, 0.0f);
  micSamples_.assign(static_cast<std::size_t>(kRate), 0);
  auto* mic = runtime().services().find<audio::Microphone>();
  if (!mic) return fallBack("no microphone in this run");
  std::string why;
  detector_ = makeVoiceDetector(why);
  if (!detector_) return fallBack(why);
  const std::uint64_t mixed = runtime().audio().framesMixed();
  if (!mic->open(mixed, why)) return fallBack(why);
  mic_ = mic;
  farMixed_ = mixed;
  heardSample_ = mic->position();
  runtime().log().info("listening: " + mic->describe() + " is heard until the call ends; nothing heard is kept");
}

void CallListener::onDestroy() {
  if (mic_) mic_->close();
  mic_ = nullptr;
}

void CallListener::fallBack(const std::string& why) {
  const std::string line = "The microphone is not available (" + why + "): tap the messages to be answered";
  runtime().log().warning(line);
  if (!answers.get() || !answers->parent()) return;
  // One line on a dark band under the call's clock, beside its self view, above the answers.
  SceneObject& holder = *answers->parent();
  Scene& scene = holder.scene();
  const TypeInfo* imageType = runtime().types().find("Image");
  const TypeInfo* textType = runtime().types().find("Text");
  if (!imageType || !textType) return;
  SceneObject& band = scene.createObject("MicrophoneNotice", &holder);
  RectTransform& t = band.transform();
  t.anchorMin = {0.0f, 0.0f};
  t.anchorMax = {0.64f, 0.0f};
  t.pivot = {0.0f, 0.0f};
  t.sizeDelta = {-40.0f, 190.0f};
  t.anchoredPosition = {30.0f, 190.0f};
  auto& fill = static_cast<Image&>(scene.addComponent(band, *imageType, runtime().types().create(*imageType), runtime()));
  fill.color = {0.0f, 0.0f, 0.0f, 0.6f};
  fill.cornerRadius = 24.0f;
  SceneObject& label = scene.createObject("Text", &band);
  RectTransform& lt = label.transform();
  lt.anchorMin = {0.0f, 0.0f};
  lt.anchorMax = {1.0f, 1.0f};
  lt.sizeDelta = {-32.0f, -16.0f};
  auto& text = static_cast<Text&>(scene.addComponent(label, *textType, runtime().types().create(*textType), runtime()));
  text.text = line;
  text.fontSize = 28.0f;
  text.color = {1.0f, 1.0f, 1.0f, 1.0f};
}

bool CallListener::callerSounds() const {
  const audio::AudioSource* v = voice.get();
  return v && (v->playingOneShots() > 0 || v->isPlaying());
}

void CallListener::hearFarEnd() {
  // What the mixer played since the last update, left channel, down to kRate by the mean of
  // kPerSample frames, in 10 ms frames for the echo canceller.
  audio::Mixer& mixer = runtime().audio();
  const std::uint64_t mixed = mixer.framesMixed();
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(mixed - farMixed_, farMix_.size()));
  farMixed_ = mixed;
  if (n == 0 || !mixer.copyHistory(std::span<float>(farMix_).first(n), 0)) return;
  for (std::size_t i = 0; i < n; ++i) {
    farSum_ += farMix_[i];
    if (++farPhase_ < kPerSample) continue;
    const float v = std::clamp(farSum_ / static_cast<float>(kPerSample), -1.0f, 1.0f);
    farFrame_[farFill_++] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
    farPhase_ = 0;
    farSum_ = 0.0f;
    if (farFill_ == kFrameSamples) {
      detector_->play(farFrame_);
      farFill_ = 0;
    }
  }
}

void CallListener::update() {
  if (!mic_) return;
  if (closing_) {
    if (runtime().clock().time >= closingUntil_ && !callerSounds()) {
      closing_ = false;
      mic_->close();
      mic_ = nullptr;
      runtime().runCall({Ref<SceneObject>(&object(), "target"), "CallFlow", "end", {}}, this);
    }
    return;
  }
  hearFarEnd();
  const bool sounding = callerSounds();
  const std::size_t got = mic_->read(micSamples_, runtime().audio().framesMixed());
  for (std::size_t i = 0; i < got; ++i) {
    micFrame_[micFill_++] = micSamples_[i];
    if (micFill_ < kFrameSamples) continue;
    micFill_ = 0;
    heardSample_ += kFrameSamples;
    const double end = static_cast<double>(heardSample_) / kRate;
    const bool voiced = detector_->hear(micFrame_);
    // The greeting first, then the caller's own sound and its tail are never heard.
    if (sounding) quietSince_ = -1.0;
    else if (quietSince_ < 0.0) quietSince_ = end;
    greeted_ = greeted_ || !sounding;
    const bool held = !greeted_ || sounding || end - quietSince_ < kTail;
    switch (taker_.frame(end, voiced, held)) {
      case TurnTaker::Event::Turn: onTurn(taker_.last()); break;
      case TurnTaker::Event::Filler: onFiller(); break;
      case TurnTaker::Event::None: break;
    }
    if (closing_) return;
  }
}

int CallListener::nextAsk() {
  if (!answers.get()) return -1;
  const auto shownAnswers = answers->children();
  for (std::size_t i = 0; i < used_.size(); ++i) {
    // An answer already shown (its ask was tapped) counts as used.
    const bool shown = i < shownAnswers.size() && shownAnswers[i]->activeSelf();
    if (!used_[i] && !shown) return static_cast<int>(i);
  }
  return -1;
}

void CallListener::onTurn(const Turn& t) {
  ++turns_;
  std::string line = "turn " + std::to_string(turns_) + ": voice " + seconds(t.voiceStart) + "\xe2\x80\x93" +
                     seconds(t.voiceEnd) + " s, pause ended " + seconds(t.pauseEnd) + " s, ";
  // Never a second answer while one plays: the caller's sound holds the listening, so a turn
  // ends only in the quiet.
  const int ask = nextAsk();
  if (ask >= 0) {
    used_[static_cast<std::size_t>(ask)] = true;
    runtime().log().info(line + "answer " + std::to_string(ask + 1));
    SceneObject* askObject = asks.get() && static_cast<std::size_t>(ask) < asks->children().size()
                                 ? asks->children()[static_cast<std::size_t>(ask)]
                                 : nullptr;
    // As a tap on the ask does, without the tap's wait.
    if (askObject) runtime().runCall({Ref<SceneObject>(askObject, "target"), "ShowMSG", "revealAnswer", {}}, this);
    return;
  }
  if (!goodbyeText.empty()) {
    runtime().log().info(line + "goodbye: " + goodbyeText);
    closing_ = true;
    // Its voice, else as long as an answer's text is read, then the call ends.
    closingUntil_ = runtime().clock().time + (goodbye ? 0.5 : 2.0);
    if (goodbye && voice.get()) voice->playOnce(goodbye, 1.0f);
    return;
  }
  runtime().log().info(line + "no answer left");
  onFiller();
}

void CallListener::onFiller() {
  const std::shared_ptr<const audio::AudioClip>* signs[] = {&filler1, &filler2, &filler3};
  std::size_t count = 0;
  for (const auto* f : signs) count += *f != nullptr;
  if (count == 0 || !voice.get()) return;
  // The signs in turn, skipping those the profile lacks.
  std::size_t k = static_cast<std::size_t>(fillers_) % count;
  const std::shared_ptr<const audio::AudioClip>* clip = nullptr;
  for (const auto* f : signs)
    if (*f && k-- == 0) clip = f;
  ++fillers_;
  runtime().log().info("listening sign " + std::to_string(fillers_) + " at " +
                       seconds(static_cast<double>(heardSample_) / kRate) + " s");
  voice->playOnce(*clip, kFillerVolume);
}

}  // namespace fc::listen
