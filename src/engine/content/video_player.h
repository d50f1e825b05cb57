#pragma once
// Plays a video file on a RawImage (the caller's side of the call) with its own sound
// track through the mixer, on the music bus: under speech (a spoken answer, the greeting) it
// is ducked as music is. Frames are decoded at the size the image is drawn, in step
// with the clock; nothing is allocated per frame once playing. Picture and sound loop on
// one clock: a pass lasts as long as the sound track (or, without one, up to one frame
// after the last picture), so they start over together however long they loop.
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
  bool sound = true;  // false: the picture only (the pass still lasts as long as the sound track)
  Ref<RawImage> target;  // empty: the RawImage on the same object

  // Opens a video file to be drawn at w x h pixels; false with a message naming the file.
  // Shows its first frame once it is decoded (at once on the desktop; until then the image
  // shows its sprite). A file the browser turns out unable to decode is let go with a
  // warning naming it, the sprite still shown.
  bool open(const std::string& path, int w, int h, std::string* error);
  // Plays from the start, the sound with it (once the file is ready).
  void Play();
  void Stop();
  bool playing() const { return playing_; }
  // Lifetime: valid until the next open(), the player's end, or a file let go as open() says.
  const VideoFile* file() const { return video_.get(); }
  // Frames drawn since Play.
  long framesShown() const { return frames_; }
  // Presentation time of the picture shown, in seconds from the start of its pass.
  double pictureTime() const { return shownAt_; }

 private:
  void update() override;
  void onDestroy() override;
  bool showWhenReady();
  void beginPass();
  RawImage* image();

  std::unique_ptr<VideoFile> video_;
  audio::VoiceId sound_;
  bool playing_ = false;
  bool shown_ = false;    // the texture is on the image
  bool started_ = false;  // the pass has begun (Play waits for the file to be ready)
  double passAt_ = 0.0;   // clock time the pass of the frame decoded ahead starts
  double pass_ = 0.0;     // seconds of a pass: the sound's length, 0 without a sound
  double nextAt_ = 0.0;   // presentation time of the frame decoded ahead
  long frames_ = 0;
  double shownAt_ = 0.0;
};

}  // namespace fc
