#include "engine/content/frame_player.h"

#include <cmath>

#include "engine/runtime/runtime.h"
#include "engine/scene/types.h"

namespace fc {

void FramePlayer::describe(TypeBuilder<FramePlayer>& t) {
  t.field("frames", &FramePlayer::frames)
      .field("fps", &FramePlayer::fps)
      .field("loop", &FramePlayer::loop)
      .field("target", &FramePlayer::target)
      .field("playOnStart", &FramePlayer::playOnStart);
  t.op("Play", &FramePlayer::Play).op("Stop", &FramePlayer::Stop);
}

void FramePlayer::Play() {
  playing_ = true;
  playedAt_ = runtime().clock().time;
  index_ = 0;
  show();
}

void FramePlayer::Stop() { playing_ = false; }

void FramePlayer::start() {
  if (playOnStart)
    Play();
  else
    show();
}

void FramePlayer::update() {
  if (!playing_ || frames.empty() || !(fps > 0.0f)) return;
  // A small allowance keeps a frame boundary that the clock reaches exactly, but for
  // rounding, on the later frame.
  const double position = (runtime().clock().time - playedAt_) * static_cast<double>(fps) + 1e-6;
  const auto n = static_cast<double>(frames.size());
  if (position >= n && !loop) {
    index_ = frames.size() - 1;
    playing_ = false;
  } else {
    index_ = static_cast<std::size_t>(std::fmod(position, n));
  }
  show();
}

void FramePlayer::show() {
  if (frames.empty()) return;
  if (!target.get()) target = getComponent<RawImage>();
  RawImage& image = *target;
  image.sprite = frames[index_];
  image.texture.reset();  // a texture would be drawn instead of the frame
}

}  // namespace fc
