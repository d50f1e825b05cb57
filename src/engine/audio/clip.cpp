#include "engine/audio/clip.h"

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fc::audio {
namespace {

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// Converts `frames` frames of `channels` interleaved samples at `rate` into stereo at the
// clip rate: channel mapping first, then linear resampling when the rates differ.
std::vector<float> toClipFormat(std::span<const float> in, int channels, int rate) {
  const std::size_t frames = in.size() / static_cast<std::size_t>(channels);
  std::vector<float> stereo(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const float* f = &in[i * static_cast<std::size_t>(channels)];
    stereo[2 * i] = f[0];
    stereo[2 * i + 1] = channels == 1 ? f[0] : f[1];
  }
  if (rate == AudioClip::kRate || frames == 0) return stereo;

  // Output frame j sits at source position j * rate / kRate; the last output frame is the
  // last one whose position still lies within the source.
  const double step = static_cast<double>(rate) / AudioClip::kRate;
  const auto outFrames = static_cast<std::size_t>(std::floor((frames - 1) / step)) + 1;
  std::vector<float> out(outFrames * 2);
  for (std::size_t j = 0; j < outFrames; ++j) {
    const double pos = static_cast<double>(j) * step;
    const auto i0 = static_cast<std::size_t>(pos);
    const std::size_t i1 = i0 + 1 < frames ? i0 + 1 : i0;
    const auto t = static_cast<float>(pos - static_cast<double>(i0));
    for (int c = 0; c < 2; ++c) {
      const float a = stereo[2 * i0 + c];
      const float b = stereo[2 * i1 + c];
      out[2 * j + c] = a + (b - a) * t;
    }
  }
  return out;
}

bool wavDataTruncated(SNDFILE* file) {
  char log[4096] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  const std::string_view text(log);
  for (std::size_t at = text.find("data : "); at != std::string_view::npos;
       at = text.find("data : ", at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    const std::size_t end = text.find('\n', at);
    if (text.substr(at, end - at).find("should be") != std::string_view::npos) return true;
  }
  return false;
}

std::string stemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

std::shared_ptr<const AudioClip> AudioClip::load(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    setError(error, "audio file '" + path + "' does not exist");
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(status)) {
    setError(error, "audio file '" + path + "' is not a regular file");
    return nullptr;
  }

  if (std::filesystem::file_size(path, ec) == 0 && !ec) {
    setError(error, "audio file '" + path + "' is empty");
    return nullptr;
  }

  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    setError(error, "audio file '" + path + "' is not a readable WAV, FLAC or Ogg Vorbis file (" +
                        sf_strerror(nullptr) + ")");
    return nullptr;
  }
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{file};

  if (info.channels < 1 || info.samplerate <= 0) {
    setError(error, "audio file '" + path + "' has an invalid format (" +
                        std::to_string(info.channels) + " channels at " +
                        std::to_string(info.samplerate) + " Hz)");
    return nullptr;
  }
  if (info.frames <= 0) {
    setError(error, "audio file '" + path + "' contains no audio frames (empty or truncated)");
    return nullptr;
  }

  // A WAV cut short in its data still opens: the decoder shortens the clip and notes the
  // data chunk's announced length as "data : N (should be M)" in its log. Refuse it rather
  // than play a clip that silently lacks its end.
  if (wavDataTruncated(file)) {
    setError(error, "audio file '" + path + "' is truncated: its data chunk is shorter than "
                    "its header announces");
    return nullptr;
  }

  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> raw(static_cast<std::size_t>(info.frames) * channels);
  const sf_count_t got = sf_readf_float(file, raw.data(), info.frames);
  if (got < info.frames || sf_error(file) != SF_ERR_NO_ERROR) {
    setError(error, "audio file '" + path + "' is truncated: its header announces " +
                        std::to_string(info.frames) + " frames but only " +
                        std::to_string(got < 0 ? 0 : got) + " could be read");
    return nullptr;
  }
  return std::shared_ptr<const AudioClip>(
      new AudioClip(stemOf(path), toClipFormat(raw, info.channels, info.samplerate)));
}

std::shared_ptr<const AudioClip> AudioClip::fromSamples(std::string name,
                                                        std::span<const float> interleaved,
                                                        int channels, int rate,
                                                        std::string* error) {
  if (channels < 1 || rate <= 0) {
    setError(error, "audio clip '" + name + "': invalid format (" + std::to_string(channels) +
                        " channels at " + std::to_string(rate) + " Hz)");
    return nullptr;
  }
  if (interleaved.size() % static_cast<std::size_t>(channels) != 0) {
    setError(error, "audio clip '" + name + "': " + std::to_string(interleaved.size()) +
                        " samples do not divide into " + std::to_string(channels) + " channels");
    return nullptr;
  }
  return std::shared_ptr<const AudioClip>(
      new AudioClip(std::move(name), toClipFormat(interleaved, channels, rate)));
}

}  // namespace fc::audio
