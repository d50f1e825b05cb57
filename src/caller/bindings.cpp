#include "caller/bindings.h"

#include <algorithm>
#include <cmath>

#include "caller/session.h"
#include "engine/content/audio_source.h"
#include "engine/content/frame_player.h"
#include "engine/content/video_player.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"

namespace fc::caller {

namespace {
// The size an object is drawn at, in canvas units: its laid-out rectangle once layout
// has run, else its own size, else the canvas.
void drawnSize(const SceneObject& o, const Runtime& rt, int& w, int& h) {
  const RectTransform& t = o.transform();
  float fw = t.rect.w, fh = t.rect.h;
  if (!(fw > 0.0f && fh > 0.0f)) {
    const bool fixed = t.anchorMin == t.anchorMax;
    fw = fixed ? t.sizeDelta.x : rt.canvasSize().x;
    fh = fixed ? t.sizeDelta.y : rt.canvasSize().y;
  }
  w = std::max(1, static_cast<int>(std::lround(fw)));
  h = std::max(1, static_cast<int>(std::lround(fh)));
}
}  // namespace

void CallerBinding::start() {
  applied_ = CallSession::in(runtime()).generation();
  apply();
}

void CallerBinding::update() {
  const std::uint64_t g = CallSession::in(runtime()).generation();
  if (g == applied_) return;
  applied_ = g;
  apply();
}

void CallerText::describe(TypeBuilder<CallerText>& t) {
  t.field("format", &CallerText::format);
  t.require("Text");
}

void CallerText::apply() {
  auto* c = CallSession::in(runtime()).current();
  if (!c) return;
  // One pass over the format, so that a name holding "{label}" is shown as it is.
  std::string s;
  for (std::size_t i = 0; i < format.size();) {
    if (format.compare(i, 6, "{name}") == 0) {
      s += c->profile.name;
      i += 6;
    } else if (format.compare(i, 7, "{label}") == 0) {
      s += c->profile.label;
      i += 7;
    } else {
      s += format[i++];
    }
  }
  getComponent<Text>()->text = s;
}

void CallerPhoto::describe(TypeBuilder<CallerPhoto>& t) {
  t.field("circle", &CallerPhoto::circle);
  t.require("Image");
}

void CallerPhoto::apply() {
  int w = 0, h = 0;
  drawnSize(object(), runtime(), w, h);
  Image& img = *getComponent<Image>();
  img.sprite = CallSession::in(runtime()).photo(w, h, circle);
  img.preserveAspect = false;  // already shaped to the frame
}

void CallerVideo::describe(TypeBuilder<CallerVideo>& t) { t.require("RawImage"); }

void CallerVideo::apply() {
  CallSession& s = CallSession::in(runtime());
  auto* c = s.current();
  held_ = s.media();
  if (!c) return;
  int w = 0, h = 0;
  drawnSize(object(), runtime(), w, h);
  auto frames = getComponent<FramePlayer>();
  auto video = getComponent<VideoPlayer>();
  if (frames.get()) frames->Stop();
  if (video.get()) video->Stop();
  if (!held_->videoFile.empty() && video.get()) {
    // Decoded at the size it is drawn in pixels, never at the file's own size.
    const float perUnit = std::min(static_cast<float>(runtime().screenWidth()) / runtime().canvasSize().x,
                                   static_cast<float>(runtime().screenHeight()) / runtime().canvasSize().y);
    const int pw = std::clamp(static_cast<int>(std::lround(static_cast<float>(w) * perUnit)), 1, 4096);
    const int ph = std::clamp(static_cast<int>(std::lround(static_cast<float>(h) * perUnit)), 1, 4096);
    std::string error;
    // Under the video's picture, and shown until its first one is decoded (the browser
    // decodes after the call has started) or if it cannot be.
    getComponent<RawImage>()->sprite = s.photo(w, h, false);
    video->sound = c->profile.videoSound;
    if (video->open(held_->videoFile, pw, ph, &error)) {
      video->Play();
    } else {
      // The call still shows who is calling.
      runtime().log().warning(c->profile.file + ": video: " + error + "; showing the photo");
      showPhoto(s, w, h);
    }
  } else if (frames.get()) {
    frames->frames = s.frames(w, h);
    frames->fps = c->profile.videoFps;
    if (!frames->frames.empty()) frames->Play();
  }
  // A video the profile names that could not be opened when the call started (logged then).
  if (!c->profile.video.empty() && held_->videoFile.empty() && held_->frames.empty()) showPhoto(s, w, h);
}

void CallerVideo::showPhoto(CallSession& s, int w, int h) {
  RawImage& image = *getComponent<RawImage>();
  image.texture.reset();
  image.sprite = s.photo(w, h, false);
}

void CallerRingtone::describe(TypeBuilder<CallerRingtone>& t) {
  t.field("playOnStart", &CallerRingtone::playOnStart);
  t.require("AudioSource");
}

void CallerRingtone::apply() {
  held_ = CallSession::in(runtime()).media();
  if (!held_) return;
  auto src = getComponent<audio::AudioSource>();
  src->clip = held_->ringtone;
  if (playOnStart) src->Play();
}

}  // namespace fc::caller
