#include "engine/content/video_player.h"

#include "engine/audio/clip.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/types.h"
#include "engine/video/video_file.h"

namespace fc {

void VideoPlayer::describe(TypeBuilder<VideoPlayer>& t) {
  t.field("loop", &VideoPlayer::loop).field("volume", &VideoPlayer::volume).field("sound", &VideoPlayer::sound);
  t.field("target", &VideoPlayer::target);
  t.op("Play", &VideoPlayer::Play).op("Stop", &VideoPlayer::Stop);
}

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() {
  if (sound_.valid() && video_) runtime().audio().stop(sound_);
}

RawImage* VideoPlayer::image() {
  if (!target.get()) target = getComponent<RawImage>();
  return target.get();
}

bool VideoPlayer::open(const std::string& path, int w, int h, std::string* error) {
  Stop();
  // The last file's picture is not left on the image while the next one loads.
  if (video_ && shown_ && image() && image()->texture == video_->texture()) image()->texture.reset();
  shown_ = false;
  video_ = VideoFile::open(path, w, h, error,
                           runtime().drawsOnCpu() ? VideoFile::Upscale::WhenDecoded : VideoFile::Upscale::WhenDrawn);
  if (!video_) return false;
  showWhenReady();  // shows its first picture when it is already decoded
  return true;
}

// Puts the texture on the image once the file is ready; false until then. A file that turned
// out unplayable is dropped with a warning, and the image keeps its sprite.
bool VideoPlayer::showWhenReady() {
  if (!video_) return false;
  if (shown_) return true;
  if (!video_->poll()) {
    if (!video_->failure().empty()) {
      runtime().log().warning(video_->failure() + "; showing the photo");
      Stop();
      video_.reset();
    }
    return false;
  }
  if (RawImage* img = image()) img->texture = video_->texture();
  shown_ = true;
  return true;
}

void VideoPlayer::Play() {
  if (!video_) return;
  Stop();
  playing_ = true;
  started_ = false;
  frames_ = 0;
  if (showWhenReady()) beginPass();
}

void VideoPlayer::beginPass() {
  started_ = true;
  video_->rewind();
  passAt_ = runtime().clock().time;
  nextAt_ = video_->decode(loop);
  auto s = video_->sound();
  pass_ = s ? s->seconds() : 0.0;
  if (s && sound) sound_ = runtime().audio().play(s, volume, loop, audio::Bus::Music);
  update();  // the first frame shows at once
}

void VideoPlayer::Stop() {
  playing_ = false;
  if (video_) video_->pause();
  if (sound_.valid()) runtime().audio().stop(sound_);
  sound_ = {};
}

void VideoPlayer::update() {
  if (!playing_ || !video_) return;
  if (!started_) {
    if (showWhenReady()) beginPass();
    return;
  }
  const double now = runtime().clock().time;
  video_->follow(now - passAt_);
  // The frame decoded ahead is drawn once its time has come, then the next one is decoded
  // ahead. A late update catches up a few frames at most, so a stall costs no burst.
  for (int n = 0; n < 8 && nextAt_ >= 0.0 && passAt_ + nextAt_ <= now + 1e-6; ++n) {
    video_->present();
    shownAt_ = nextAt_;
    ++frames_;
    const double last = nextAt_;
    nextAt_ = video_->decode(loop);
    bool wrapped = video_->wrapped();
    // Pictures past the end of a shorter sound track are left out: the sound starts over then.
    if (!wrapped && loop && pass_ > 0.0 && nextAt_ >= pass_) {
      video_->rewind();
      nextAt_ = video_->decode(loop);
      wrapped = true;
    }
    // The next pass starts when the sound starts over, counted from when this one started
    // (never from when its last frame happened to be drawn, which a frame's lateness would
    // add to every pass); without a sound, one frame after the last picture.
    if (wrapped) passAt_ += pass_ > 0.0 ? pass_ : last + 1.0 / video_->frameRate();
  }
  if (nextAt_ < 0.0) playing_ = false;
}

void VideoPlayer::onDestroy() { Stop(); }

}  // namespace fc
