/*
 * Writes the samples to a partial file through libsndfile and renames it onto the final path once
 * writing and closing have both succeeded. The first failure is kept in `why`, and an empty `why`
 * is what lets the rename and the true result through. On failure the partial file is removed.
 */
#include "engine/audio/wav_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fc::audio {

bool writeWavFile(const std::string& path, std::span<const std::int16_t> samples, int channels, int rate,
                  std::string* error) {
  const std::string partial = path + ".part";
  std::string why;
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = std::strerror(errno);
  } else {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Cleared so that a nonzero errno afterwards comes from the library call and not from
    // something older.
    errno = 0;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);  // closes fd when it closes
    if (!file) {
      why = errno ? std::strerror(errno) : sf_strerror(nullptr);
      ::close(fd);
    } else {
      errno = 0;
      const auto count = static_cast<sf_count_t>(samples.size());
      // The count is in single samples, not frames, and must be a multiple of `channels`: one
      // second of stereo at 48000 Hz is 96000.
      if (sf_write_short(file, samples.data(), count) != count) why = errno ? std::strerror(errno) : sf_strerror(file);
      errno = 0;
      if (sf_close(file) != 0 && why.empty()) why = errno ? std::strerror(errno) : "it could not be closed";
      if (why.empty() && std::rename(partial.c_str(), path.c_str()) != 0) why = std::strerror(errno);
    }
  }
  if (why.empty()) return true;
  std::remove(partial.c_str());
  if (error) *error = path + ": cannot be written (" + why + ")";
  return false;
}

}  // namespace fc::audio
