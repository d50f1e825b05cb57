/*
 * Captures sound on SDL's audio thread and hands it to the main thread as 16-bit samples. The
 * callback passes floats to heard, which queues them in the ring, and read takes them out and
 * converts them. The position starts from the mixer's frame count at open and moves on with each
 * read.
 */
#include "platform/audio/sdl_microphone.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace fc::platform {

namespace {
constexpr std::size_t kRingSamples = audio::Microphone::kRate;  // a second
}

SdlMicrophone::SdlMicrophone(std::string device)
    : device_(std::move(device)), ring_(kRingSamples), scratch_(kRingSamples) {}

SdlMicrophone::~SdlMicrophone() { close(); }

std::string SdlMicrophone::describe() const {
  return device_.empty() ? "the default microphone" : "the microphone '" + device_ + "'";
}

bool SdlMicrophone::open(std::uint64_t mixedFrames, std::string& why) {
  if (id_ != 0) return true;
  if (!sdlAudioInit_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = std::string("no sound system: ") + SDL_GetError();
      return false;
    }
    sdlAudioInit_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 256;
  want.callback = [](void* self, Uint8* stream, int len) {
    static_cast<SdlMicrophone*>(self)->heard(reinterpret_cast<const float*>(stream),
                                             static_cast<std::size_t>(len) / sizeof(float));
  };
  want.userdata = this;
  SDL_AudioSpec have{};
  id_ = SDL_OpenAudioDevice(device_.empty() ? nullptr : device_.c_str(), 1, &want, &have, 0);
  if (id_ == 0) {
    // The message is built before the subsystem is shut down, while SDL's error text still belongs
    // to the failed open.
    why = describe() + " cannot be opened: " + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudioInit_ = false;
    return false;
  }
  // Set before the device is unpaused, so the position is in place when the first samples arrive.
  next_ = mixedFrames / kMixerFramesPerSample;
  SDL_PauseAudioDevice(id_, 0);
  return true;
}

void SdlMicrophone::close() {
  if (id_ != 0) {
    SDL_CloseAudioDevice(id_);
    id_ = 0;
  }
  if (sdlAudioInit_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudioInit_ = false;
  }
}

// Never waits for room, as it runs in the audio callback; what the ring doesn't take is only
// counted.
void SdlMicrophone::heard(const float* samples, std::size_t count) {
  const std::size_t kept = ring_.push({samples, count});
  if (kept < count) dropped_.fetch_add(count - kept, std::memory_order_relaxed);
}

std::size_t SdlMicrophone::read(std::span<std::int16_t> out, std::uint64_t) {
  const std::size_t n = ring_.pop(std::span<float>(scratch_).first(std::min(out.size(), scratch_.size())));
  // Scales symmetrically: 1.0 gives 32767, -1.0 gives -32767 and 0.5 rounds to 16384. The clamp
  // keeps louder input from overflowing 16 bits.
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(scratch_[i], -1.0f, 1.0f) * 32767.0f));
  next_ += n;
  return n;
}

}  // namespace fc::platform
