/*
 * Plays the mixer's output through SDL. On the main thread pump makes this object the mixer's
 * sink, and consume pushes the mixed samples into the ring; on SDL's audio thread the callback
 * pops them through fill. The two sides share only the ring and an atomic count of silent frames.
 * open and close keep the device and the audio subsystem paired.
 */
#include "platform/audio/audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fc::platform {
namespace {

// SDL gives the length in bytes, while fill counts single floats: 8192 bytes are 2048 samples, or
// 1024 stereo frames.
void callback(void* user, Uint8* stream, int bytes) {
  static_cast<AudioDevice*>(user)->fill(reinterpret_cast<float*>(stream),
                                        static_cast<std::size_t>(bytes) / sizeof(float));
}

}  // namespace

AudioDevice::AudioDevice(AudioDeviceSettings settings)
    : settings_(settings),
      // Room for the queue plus a device buffer, so a full queue never blocks the mixer.
      ring_(static_cast<std::size_t>(
                std::ceil(settings.queueSeconds * audio::Mixer::kRate) +
                settings.deviceBufferFrames * 2) *
            audio::Mixer::kChannels) {}

AudioDevice::~AudioDevice() { close(); }

bool AudioDevice::open(std::string* error) {
  if (device_ != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = std::string("no audio output: ") + SDL_GetError();
    return false;
  }
  sdlAudioInit_ = true;
  SDL_AudioSpec want{};
  want.freq = audio::Mixer::kRate;
  want.format = AUDIO_F32SYS;
  want.channels = audio::Mixer::kChannels;
  want.samples = static_cast<Uint16>(std::clamp(settings_.deviceBufferFrames, 64, 8192));
  want.callback = &callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware wants behind the callback.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    if (error) *error = std::string("cannot open the audio output device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudioInit_ = false;
    return false;
  }
  // SDL opens a device paused; without this the callback would never run.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioDevice::close() {
  // The device goes first, which ends the callbacks that use this object. Each step checks and
  // clears its own mark, so a second close, or the destructor after one, does nothing.
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (sdlAudioInit_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudioInit_ = false;
  }
}

// Tops the queue up rather than mixing a fixed amount. At 48 kHz, 0.05 seconds are 2400 frames, so
// with 1900 queued it mixes 500, or fewer if the ring lacks room.
void AudioDevice::pump(audio::Mixer& mixer) {
  const auto target = static_cast<std::size_t>(settings_.queueSeconds * audio::Mixer::kRate);
  const std::size_t queued = queuedFrames();
  if (queued >= target) return;
  const std::size_t fits = ring_.space() / audio::Mixer::kChannels;
  mixer.setSink(this);
  mixer.mixFrames(std::min(target - queued, fits));
  mixer.setSink(nullptr);
}

void AudioDevice::consume(std::span<const float> interleaved) {
  // Clamp to full scale here, on the producer side, so the callback stays a plain copy.
  float chunk[256];
  while (!interleaved.empty()) {
    const std::size_t n = std::min(interleaved.size(), std::size(chunk));
    for (std::size_t i = 0; i < n; ++i) chunk[i] = std::clamp(interleaved[i], -1.0f, 1.0f);
    ring_.push(std::span<const float>(chunk, n));
    interleaved = interleaved.subspan(n);
  }
}

// A short queue is padded with zeros, since SDL plays the whole buffer. If 2000 of 2048 samples
// are there, 48 are silent and 24 frames are counted.
void AudioDevice::fill(float* out, std::size_t samples) {
  const std::size_t got = ring_.pop(std::span<float>(out, samples));
  if (got < samples) {
    std::fill(out + got, out + samples, 0.0f);
    underrunFrames_.fetch_add((samples - got) / audio::Mixer::kChannels,
                              std::memory_order_relaxed);
  }
}

}  // namespace fc::platform
