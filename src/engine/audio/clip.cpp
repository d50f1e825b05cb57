#include "engine/audio/clip.h"

#include "engine/audio/clip_stream.h"

#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace fc::audio {
namespace {

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

std::string stemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The rate and length caps, checked before anything is allocated. `what` names the clip
// ("audio file 'x.wav'"). Empty when the clip is within them.
std::string capError(const std::string& what, int rate, double frames) {
  if (rate < AudioClip::kMinRate || rate > AudioClip::kMaxRate)
    return what + " has a sample rate of " + std::to_string(rate) + " Hz; clips must be " +
           std::to_string(AudioClip::kMinRate / 1000) + " to " + std::to_string(AudioClip::kMaxRate / 1000) +
           " kHz";
  const double seconds = frames / rate;
  if (seconds > AudioClip::kMaxSeconds)
    return what + " lasts " + std::to_string(static_cast<long long>(std::ceil(seconds))) +
           " s; clips may last at most " + std::to_string(static_cast<int>(AudioClip::kMaxSeconds / 60)) +
           " minutes";
  return "";
}

// Fills `block` with up to `frames` interleaved frames of the source's channels and returns
// how many it read; 0 at the end.
using Reader = std::function<std::size_t(float* block, std::size_t frames)>;

// Appends `frames` frames of `channels` (1 or 2) channels to `out` as 16-bit samples.
void emit(std::vector<std::int16_t>& out, const float* p, std::size_t frames, std::size_t channels) {
  const std::size_t at = out.size();
  out.resize(at + frames * channels);
  for (std::size_t i = 0; i < frames * channels; ++i) out[at + i] = detail::toSample(p[i]);
}

// The clip's frames at the clip rate for `sourceFrames` at `rate`, the length toClipFormat gives.
std::size_t clipFrames(std::size_t sourceFrames, int rate) {
  return static_cast<std::size_t>(
      std::llround(static_cast<double>(sourceFrames) * AudioClip::kRate / static_cast<double>(rate)));
}

using detail::Resampler;

// Converts a source of `channels` channels at `rate` Hz into the clip rate, a block at a
// time so that only the result is held whole: mono stays one channel (it plays on both
// sides), channels beyond two are dropped, and other rates go through a
// band-limited resampler (libsoxr), which keeps tones above the new Nyquist frequency from
// folding back as aliases. The result has the source's duration, rounded to whole frames.
// Throws on a resampler failure.
std::vector<std::int16_t> toClipFormat(const Reader& read, int channels, int rate, std::size_t sourceFrames) {
  constexpr std::size_t kBlock = 4096;
  const auto ch = static_cast<std::size_t>(channels);
  const std::size_t kept = std::min<std::size_t>(ch, 2);  // the channels that go through
  const std::size_t expected = clipFrames(sourceFrames, rate);
  std::vector<float> raw(kBlock * ch), picked(kBlock * kept);
  std::vector<std::int16_t> out;
  out.reserve(expected * kept);

  std::optional<Resampler> resampler;
  std::vector<float> resampled;
  if (rate != AudioClip::kRate) {
    resampler.emplace(rate, static_cast<unsigned>(kept));
    resampled.resize((kBlock * AudioClip::kRate / static_cast<std::size_t>(rate) + 64) * kept);
  }
  // Feeds `n` frames (or the end of input when `in` is null) through the resampler.
  auto push = [&](const float* in, std::size_t n) {
    if (!resampler) return emit(out, in, n, kept);
    const std::size_t room = resampled.size() / kept;
    for (;;) {
      std::size_t used = 0, made = 0;
      if (soxr_error_t err = soxr_process(resampler->s, in, n, &used, resampled.data(), room, &made))
        throw std::runtime_error(std::string("the resampler failed: ") + err);
      emit(out, resampled.data(), made, kept);
      if (!in) {
        if (made == 0) return;  // flushed
        continue;
      }
      in += used * kept;
      n -= used;
      if (n == 0 && made < room) return;
    }
  };

  for (;;) {
    const std::size_t got = read(raw.data(), kBlock);
    if (got == 0) break;
    const float* in = raw.data();
    if (ch > 2) {  // the first two channels only
      for (std::size_t i = 0; i < got; ++i) {
        picked[2 * i] = raw[i * ch];
        picked[2 * i + 1] = raw[i * ch + 1];
      }
      in = picked.data();
    }
    push(in, got);
  }
  if (resampler) push(nullptr, 0);
  if (out.size() > expected * kept) out.resize(expected * kept);
  out.shrink_to_fit();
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

// A clip file opened and checked up to its samples: the descriptor and the decoder's handle
// on it, the decoder let go first.
struct OpenClip {
  int fd = -1;
  SNDFILE* file = nullptr;
  SF_INFO info{};
  OpenClip() = default;
  OpenClip(const OpenClip&) = delete;
  OpenClip& operator=(const OpenClip&) = delete;
  ~OpenClip() {
    if (file) sf_close(file);
    if (fd >= 0) ::close(fd);
  }
};

// Opens `path` and makes every check that needs no decoding. `what` names it in errors.
bool openChecked(const std::string& path, const std::string& what, OpenClip& c, std::string* error) {
  auto fail = [&](std::string message) {
    setError(error, what + message);
    return false;
  };
  // The checks and the decoder read one open file, so the file cannot be swapped for a FIFO
  // (which would block the decoder) between them. Opened without blocking, then switched back.
  c.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (c.fd < 0)
    return fail(errno == ENOENT ? std::string(" does not exist")
                                : " cannot be opened (" + std::string(std::strerror(errno)) + ")");
  struct stat st {};
  if (::fstat(c.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(" is not a regular file");
  if (st.st_size == 0) return fail(" is empty");
  ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) & ~O_NONBLOCK);

  c.file = sf_open_fd(c.fd, SFM_READ, &c.info, SF_FALSE);
  if (!c.file) return fail(std::string(" is not a readable WAV, FLAC or Ogg Vorbis file (") + sf_strerror(nullptr) + ")");
  const SF_INFO& info = c.info;
  if (info.channels < 1 || info.samplerate <= 0)
    return fail(" has an invalid format (" + std::to_string(info.channels) + " channels at " +
                std::to_string(info.samplerate) + " Hz)");
  if (info.frames <= 0) return fail(" contains no audio frames (empty or truncated)");
  if (std::string e = capError(what, info.samplerate, static_cast<double>(info.frames)); !e.empty()) {
    setError(error, std::move(e));
    return false;
  }
  // A WAV cut short in its data still opens: the decoder shortens the clip and notes the
  // data chunk's announced length as "data : N (should be M)" in its log. Refuse it rather
  // than play a clip that silently lacks its end.
  if (wavDataTruncated(c.file)) return fail(" is truncated: its data chunk is shorter than its header announces");
  return true;
}

// 16-bit samples at the clip rate, in one or two channels: read as they are, as the float
// round trip (v / 32768, then v * 32768 rounded) gives back the same values.
bool isClipFormatAlready(const SF_INFO& info) {
  return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 && info.samplerate == AudioClip::kRate &&
         (info.channels == 1 || info.channels == 2);
}

// The file's frames as 16-bit samples in its one or two channels; `total` counts the frames
// read.
std::vector<std::int16_t> readSamples(SNDFILE* file, const SF_INFO& info, sf_count_t& total) {
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<std::int16_t> out(static_cast<std::size_t>(info.frames) * channels);
  const sf_count_t got = sf_readf_short(file, out.data(), info.frames);
  total = got > 0 ? got : 0;
  out.resize(static_cast<std::size_t>(total) * channels);
  return out;
}

// The checked file of a clip to stream, its descriptor taken over from `c`.
std::shared_ptr<const StreamSource> keepOpen(const std::string& path, OpenClip& c, std::size_t frames) {
  auto file = std::make_shared<StreamedFile>();
  file->file = path;
  file->info = c.info;
  file->clipFrames = frames;
  file->fd = c.fd;
  c.fd = -1;
  return file;
}

// Makes the clip: a whole one from its samples in `channels` channels, or a streamed one of
// `frames` frames from its source.
using Maker = std::function<std::shared_ptr<const AudioClip>(std::string, std::vector<std::int16_t>, int,
                                                             std::shared_ptr<const StreamSource>, std::size_t)>;

std::shared_ptr<const AudioClip> loadChecked(const std::string& path, std::string* error, AudioClip::Decode decode,
                                             const Maker& make) {
  const std::string what = "audio file '" + path + "'";
  OpenClip c;
  if (!openChecked(path, what, c, error)) return nullptr;
  const SF_INFO& info = c.info;
  const std::size_t length = clipFrames(static_cast<std::size_t>(info.frames), info.samplerate);
  if (decode == AudioClip::Decode::StreamLong &&
      static_cast<double>(length) > AudioClip::kStreamSeconds * AudioClip::kRate)
    return make(stemOf(path), {}, 2, keepOpen(path, c, length), length);
  sf_count_t total = 0;
  const Reader read = [&](float* block, std::size_t frames) -> std::size_t {
    const sf_count_t want = std::min<sf_count_t>(static_cast<sf_count_t>(frames), info.frames - total);
    if (want <= 0) return 0;
    const sf_count_t got = sf_readf_float(c.file, block, want);
    if (got <= 0) return 0;
    total += got;
    return static_cast<std::size_t>(got);
  };
  std::vector<std::int16_t> samples =
      isClipFormatAlready(info) ? readSamples(c.file, info, total)
                                : toClipFormat(read, info.channels, info.samplerate, static_cast<std::size_t>(info.frames));
  if (total < info.frames || sf_error(c.file) != SF_ERR_NO_ERROR) {
    setError(error, what + " is truncated: its header announces " + std::to_string(info.frames) +
                        " frames but only " + std::to_string(total) + " could be read");
    return nullptr;
  }
  return make(stemOf(path), std::move(samples), info.channels == 1 ? 1 : 2, nullptr, 0);
}

// Runs a decoding step so that nothing it throws leaves the clip's maker: a failed
// allocation or resampler becomes an error naming the clip.
template <class F>
std::shared_ptr<const AudioClip> guarded(const std::string& what, std::string* error, F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    setError(error, what + " cannot be decoded: not enough memory");
  } catch (const std::exception& e) {
    setError(error, what + " cannot be decoded: " + e.what());
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<const AudioClip> AudioClip::load(const std::string& path, std::string* error, Decode decode) {
  return guarded("audio file '" + path + "'", error, [&] {
    return loadChecked(path, error, decode,
                       [](std::string name, std::vector<std::int16_t> samples, int channels,
                          std::shared_ptr<const StreamSource> file, std::size_t frames) {
                         if (file)
                           return std::shared_ptr<const AudioClip>(new AudioClip(std::move(name), std::move(file), frames));
                         return std::shared_ptr<const AudioClip>(new AudioClip(std::move(name), std::move(samples), channels));
                       });
  });
}

bool AudioClip::check(const std::string& path, Header* header, std::string* error) {
  const std::string what = "audio file '" + path + "'";
  try {
    OpenClip c;
    if (!openChecked(path, what, c, error)) return false;
    if (header) {
      header->channels = c.info.channels;
      header->rate = c.info.samplerate;
      header->frames = clipFrames(static_cast<std::size_t>(c.info.frames), c.info.samplerate);
    }
    return true;
  } catch (const std::bad_alloc&) {
    setError(error, what + " cannot be read: not enough memory");
  }
  return false;
}

std::shared_ptr<const AudioClip> AudioClip::fromStream(std::string name, std::shared_ptr<const StreamSource> source) {
  if (!source) return nullptr;
  const std::size_t frames = source->frames();
  return std::shared_ptr<const AudioClip>(new AudioClip(std::move(name), std::move(source), frames));
}

std::shared_ptr<const AudioClip> AudioClip::fromSamples(std::string name, std::span<const float> interleaved,
                                                        int channels, int rate, std::string* error) {
  const std::string what = "audio clip '" + name + "'";
  if (channels < 1 || rate <= 0) {
    setError(error, what + ": invalid format (" + std::to_string(channels) + " channels at " +
                        std::to_string(rate) + " Hz)");
    return nullptr;
  }
  if (interleaved.size() % static_cast<std::size_t>(channels) != 0) {
    setError(error, what + ": " + std::to_string(interleaved.size()) + " samples do not divide into " +
                        std::to_string(channels) + " channels");
    return nullptr;
  }
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  if (std::string e = capError(what, rate, static_cast<double>(frames)); !e.empty()) {
    setError(error, std::move(e));
    return nullptr;
  }
  return guarded(what, error, [&] {
    std::size_t at = 0;
    const Reader read = [&](float* block, std::size_t n) {
      const std::size_t take = std::min(n, frames - at);
      std::copy_n(interleaved.data() + at * static_cast<std::size_t>(channels),
                  take * static_cast<std::size_t>(channels), block);
      at += take;
      return take;
    };
    return std::shared_ptr<const AudioClip>(
        new AudioClip(std::move(name), toClipFormat(read, channels, rate, frames), channels == 1 ? 1 : 2));
  });
}

}  // namespace fc::audio
