/*
 * Keeps track of the mixer voices a scene object starts: one for its own clip and a list for
 * one-shots. Play() and playOnce() start voices, update() passes a changed volume on to them, and
 * Stop(), which the destructor also calls, ends them and forgets their ids. The bus is read when a
 * sound starts, so a later change of `bus` applies from the next sound on.
 */
#include "engine/content/audio_source.h"

#include <algorithm>

#include "engine/runtime/runtime.h"

namespace fc::audio {

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
  t.field("clip", &AudioSource::clip)
      .field("volume", &AudioSource::volume)
      .field("loop", &AudioSource::loop)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("bus", &AudioSource::bus);
  t.op("Play", &AudioSource::Play).op("Stop", &AudioSource::Stop);
}

AudioSource::AudioSource() { oneShots_.reserve(8); }

// Voices never outlive their source.
AudioSource::~AudioSource() { Stop(); }

Mixer& AudioSource::mixer() const { return runtime().audio(); }

Bus AudioSource::busKind() const {
  if (bus == "music") return Bus::Music;
  if (bus == "speech") return Bus::Speech;
  return Bus::Other;
}

void AudioSource::awake() {
  // Recorded before playing, so update() sends nothing to the mixer until `volume` changes.
  appliedVolume_ = volume;
  if (playOnAwake) Play();
}

void AudioSource::update() {
  // Follow changes of `volume` made by other behaviours or the scene.
  if (volume == appliedVolume_) return;
  appliedVolume_ = volume;
  Mixer& m = mixer();
  m.setVolume(voice_, volume);
  // The stored scale lets the product be rebuilt: a one-shot with scale 0.5 goes from 0.5 to 0.2
  // when `volume` drops from 1 to 0.4.
  for (const OneShot& s : oneShots_) m.setVolume(s.voice, volume * s.scale);
}

void AudioSource::Play() {
  Mixer& m = mixer();
  m.stop(voice_);
  voice_ = m.play(clip, volume, loop, busKind());
}

void AudioSource::Stop() {
  // Nothing to stop also covers a source that never joined a scene (and has no runtime).
  if (!voice_.valid() && oneShots_.empty()) return;
  Mixer& m = mixer();
  m.stop(voice_);
  voice_ = {};
  for (const OneShot& s : oneShots_) m.stop(s.voice);
  oneShots_.clear();
}

void AudioSource::playOnce(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
  if (!oneShot) {
    log().warning("playOnce was called with a null audio clip on '" + object().path() + "'");
    return;
  }
  Mixer& m = mixer();
  // Ended one-shots are dropped before a new one is added, so the list does not grow with every
  // sound played.
  std::erase_if(oneShots_, [&m](const OneShot& s) { return !m.isPlaying(s.voice); });
  const VoiceId v = m.play(std::move(oneShot), volume * volumeScale, false, busKind());
  if (v.valid()) oneShots_.push_back({v, volumeScale});
}

// The id is tested first, so a source that has no voice does not ask for the runtime.
bool AudioSource::isPlaying() const { return voice_.valid() && mixer().isPlaying(voice_); }

std::size_t AudioSource::playingOneShots() const {
  if (oneShots_.empty()) return 0;
  const Mixer& m = mixer();
  return static_cast<std::size_t>(std::count_if(
      oneShots_.begin(), oneShots_.end(), [&m](const OneShot& s) { return m.isPlaying(s.voice); }));
}

}  // namespace fc::audio
