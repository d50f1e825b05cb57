#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/ui/components.h"

namespace fc {

template <class T> class TypeBuilder;

// Plays a list of pictures as a short video on a RawImage: the caller's side of the call.
//
// Frame k is shown from k / fps seconds after Play; with `loop` the sequence starts over
// after the last frame, without it playback stops on the last frame. The first frame is
// shown from start() on, whether or not the player plays yet.
class FramePlayer : public Behaviour {
 public:
  static constexpr const char* kTypeName = "FramePlayer";
  static void describe(TypeBuilder<FramePlayer>& t);

  std::vector<std::shared_ptr<const ImageAsset>> frames;
  float fps = 12.0f;  // frames per second; 0 or less holds the current frame
  bool loop = true;
  Ref<RawImage> target;  // empty: the RawImage on the same object
  bool playOnStart = true;

  // Starts playback from the first frame (again, when already playing).
  void Play();
  // Halts playback; the frame on show stays.
  void Stop();

  bool playing() const { return playing_; }
  // The index of the frame on show (0 when there are no frames).
  std::size_t frameIndex() const { return index_; }

 private:
  void start() override;
  void update() override;
  void show();

  bool playing_ = false;
  double playedAt_ = 0.0;  // clock time of the last Play
  std::size_t index_ = 0;
};

}  // namespace fc
