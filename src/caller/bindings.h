#pragma once
// Components that bind a scene to the chosen caller, so that the caller's name, photo,
// video and sounds are given once, in the profile, and never copied into scenes.
#include <memory>
#include <string>

#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"

namespace fc {
template <class T> class TypeBuilder;
class FramePlayer;
namespace audio {
class AudioSource;
}
}  // namespace fc

namespace fc::caller {

struct Media;
class CallSession;

// Base of the bindings: applies the caller when it starts and again whenever another
// caller is chosen.
class CallerBinding : public Behaviour {
 protected:
  virtual void apply() = 0;
  // The caller's media, for the bindings that play them: held while the binding lives, so
  // they are decoded when the scene starts and let go when it ends.
  std::shared_ptr<const Media> held_;

 private:
  void start() override;
  void update() override;
  std::uint64_t applied_ = 0;
};

// Sets the Text on its object to `format` with "{name}" replaced by the caller's name and
// "{label}" by the profile's label (empty without one).
class CallerText : public CallerBinding {
 public:
  static constexpr const char* kTypeName = "CallerText";
  static void describe(TypeBuilder<CallerText>& t);
  std::string format = "{name}";

 private:
  void apply() override;
};

// Shows the caller's photo in the Image on its object, filling its frame without
// distortion, cut round when `circle`.
class CallerPhoto : public CallerBinding {
 public:
  static constexpr const char* kTypeName = "CallerPhoto";
  static void describe(TypeBuilder<CallerPhoto>& t);
  bool circle = false;

 private:
  void apply() override;
};

// Plays the caller's video on the RawImage of its object: a video file through the
// VideoPlayer on the same object, PNG frames through the FramePlayer there.
class CallerVideo : public CallerBinding {
 public:
  static constexpr const char* kTypeName = "CallerVideo";
  static void describe(TypeBuilder<CallerVideo>& t);

 private:
  void apply() override;
  void showPhoto(CallSession& s, int w, int h);
};

// Gives the AudioSource on its object the caller's ringtone and, with `playOnStart`,
// starts it.
class CallerRingtone : public CallerBinding {
 public:
  static constexpr const char* kTypeName = "CallerRingtone";
  static void describe(TypeBuilder<CallerRingtone>& t);
  bool playOnStart = true;

 private:
  void apply() override;
};

}  // namespace fc::caller
