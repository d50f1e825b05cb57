#pragma once
// Plays a video file on a RawImage (the caller's side of the call) with its own sound
// track through the mixer. Frames are decoded at the size the image is drawn, in step
// with the clock; nothing is allocated per frame once playing.
#include <memory>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/ui/components.h"

namespace fc {

template <class T> class TypeBuilder;
class VideoFile;

class VideoPlayer : public Behaviour {
 public:
  static constexpr const char* kTypeName = "VideoPlayer";
  static void describe(TypeBuilder<VideoPlayer>& t);
  VideoPlayer();
  ~VideoPlayer() override;

  bool loop = true;
  float volume = 1.0f;
  Ref<RawImage> target;  // empty: the RawImage on the same object

  // Opens a video file to be drawn at w x h pixels; false with a message naming the file.
  // Shows its first frame.
  bool open(const std::string& path, int w, int h, std::string* error);
  // Plays from the start, the sound with it.
  void Play();
  void Stop();
  bool playing() const { return playing_; }
  const VideoFile* file() const { return video_.get(); }
  // Frames drawn since Play.
  long framesShown() const { return frames_; }

 private:
  void update() override;
  void onDestroy() override;
  void show();

  std::unique_ptr<VideoFile> video_;
  audio::VoiceId sound_;
  bool playing_ = false;
  double playedAt_ = 0.0;
  double nextAt_ = 0.0;  // presentation time of the frame decoded ahead
  long frames_ = 0;
};

}  // namespace fc
