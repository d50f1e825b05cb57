#include "engine/content/video_player.h"

#include "engine/runtime/runtime.h"
#include "engine/scene/types.h"
#include "engine/video/video_file.h"

namespace fc {

void VideoPlayer::describe(TypeBuilder<VideoPlayer>& t) {
  t.field("loop", &VideoPlayer::loop).field("volume", &VideoPlayer::volume).field("target", &VideoPlayer::target);
  t.op("Play", &VideoPlayer::Play).op("Stop", &VideoPlayer::Stop);
}

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() {
  if (sound_.valid() && video_) runtime().audio().stop(sound_);
}

bool VideoPlayer::open(const std::string& path, int w, int h, std::string* error) {
  Stop();
  video_ = VideoFile::open(path, w, h, error);
  if (!video_) return false;
  show();  // its first picture, decoded by open
  return true;
}

void VideoPlayer::show() {
  if (!target.get()) target = getComponent<RawImage>();
  RawImage& image = *target;
  image.texture = video_->texture();
}

void VideoPlayer::Play() {
  if (!video_) return;
  Stop();
  video_->rewind();
  playing_ = true;
  frames_ = 0;
  playedAt_ = runtime().clock().time;
  nextAt_ = video_->decode(loop);
  show();
  if (auto s = video_->sound()) sound_ = runtime().audio().play(s, volume, loop, audio::Bus::Speech);
  update();  // the first frame shows at once
}

void VideoPlayer::Stop() {
  playing_ = false;
  if (sound_.valid()) runtime().audio().stop(sound_);
  sound_ = {};
}

void VideoPlayer::update() {
  if (!playing_ || !video_) return;
  const double now = runtime().clock().time;
  // The frame decoded ahead is drawn once its time has come, then the next one is decoded
  // ahead. A late update catches up a few frames at most, so a stall costs no burst.
  for (int n = 0; n < 8 && nextAt_ >= 0.0 && nextAt_ <= now - playedAt_ + 1e-6; ++n) {
    video_->present();
    ++frames_;
    nextAt_ = video_->decode(loop);
    // After the last frame the next pass starts one frame later.
    if (video_->wrapped()) playedAt_ = now + 1.0 / video_->frameRate() - nextAt_;
  }
  if (nextAt_ < 0.0) playing_ = false;
}

void VideoPlayer::onDestroy() { Stop(); }

}  // namespace fc
