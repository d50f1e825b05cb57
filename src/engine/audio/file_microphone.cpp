#include "engine/audio/file_microphone.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/audio/clip.h"

namespace fc::audio {

std::unique_ptr<FileMicrophone> FileMicrophone::load(const std::string& path, std::string& error) {
  const auto clip = AudioClip::load(path, &error, AudioClip::Decode::Whole);
  if (!clip) return nullptr;
  // 48 kHz to 16 kHz mono: the mean of three frames of every channel the clip holds (one for
  // a mono file, two otherwise; a box filter: enough for a detector that listens below 4 kHz).
  const std::size_t n = clip->frames() / kMixerFramesPerSample;
  const std::size_t perSample = kMixerFramesPerSample * static_cast<std::size_t>(clip->channels());
  std::vector<std::int16_t> mono(n);
  const std::int16_t* pcm = clip->pcm();
  for (std::size_t i = 0; i < n; ++i) {
    int sum = 0;
    for (std::size_t k = 0; k < perSample; ++k) sum += pcm[i * perSample + k];
    mono[i] = static_cast<std::int16_t>(sum / static_cast<int>(perSample));
  }
  return std::make_unique<FileMicrophone>(std::filesystem::path(path).filename().string(), std::move(mono));
}

FileMicrophone::FileMicrophone(std::string name, std::vector<std::int16_t> samples)
    : name_(std::move(name)), samples_(std::move(samples)) {}

bool FileMicrophone::open(std::uint64_t mixedFrames, std::string&) {
  if (open_) return true;
  open_ = true;
  next_ = mixedFrames / kMixerFramesPerSample;
  return true;
}

std::size_t FileMicrophone::read(std::span<std::int16_t> out, std::uint64_t mixedFrames) {
  if (!open_) return 0;
  const std::uint64_t due = mixedFrames / kMixerFramesPerSample;
  if (due <= next_) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - next_, out.size()));
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = next_ + i;
    out[i] = k < samples_.size() ? samples_[static_cast<std::size_t>(k)] : std::int16_t{0};
  }
  next_ += n;
  return n;
}

}  // namespace fc::audio
