#pragma once
// A sound emitter on a scene object: plays its own clip (looped or once) and extra one-shot
// sounds through the runtime's mixer.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/mixer.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/types.h"

namespace fc::audio {

class AudioSource : public Behaviour {
 public:
  static constexpr const char* kTypeName = "AudioSource";
  static void describe(TypeBuilder<AudioSource>& t);

  AudioSource();
  ~AudioSource() override;

  std::shared_ptr<const AudioClip> clip;  // the source's own clip
  float volume = 1.0f;                    // applies to every voice of the source, from the next mixed frame
  bool loop = false;                      // the own clip starts over at its end
  bool playOnAwake = false;               // play the own clip when the source wakes up
  // "music" (turned down while speech plays), "speech" (voices), anything else: neither.
  std::string bus;

  // Starts the own clip from its beginning, replacing the own clip's voice if it plays.
  // One-shot sounds go on. Without a clip nothing plays.
  void Play();
  // Silences the source: its own clip and every one-shot sound it started.
  void Stop();
  // Plays `oneShot` once from its start at volume * volumeScale as an extra sound: the own
  // clip is not replaced and what already plays goes on. A null clip plays nothing and logs
  // a warning naming the object.
  void playOnce(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1.0f);

  // True while the own clip plays (one-shots not counted).
  bool isPlaying() const;
  // One-shot sounds of this source still playing.
  std::size_t playingOneShots() const;

 private:
  struct OneShot {
    VoiceId voice;
    float scale;
  };
  void awake() override;
  void update() override;
  Mixer& mixer() const;
  Bus busKind() const;

  VoiceId voice_;
  std::vector<OneShot> oneShots_;  // reserved up front; ended voices are reused
  float appliedVolume_ = 1.0f;
};

}  // namespace fc::audio
