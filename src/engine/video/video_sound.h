#pragma once
// The sound track of a desktop video as a clip at the mixer's rate: decoded whole when it is
// short, streamed (decoded by each voice as it plays) when it is long.
#include <memory>
#include <string>

namespace fc::audio {
class AudioClip;
}

namespace fc::video {

// Decodes the sound track of `path` once to learn its length, keeping its samples only when
// it lasts at most AudioClip::kStreamSeconds; a longer one becomes a streamed clip that keeps
// the file open and decodes it again as it plays. At most `maxSeconds` of it are kept, as the
// whole decode cuts it. nullptr without a sound track (or an empty one), or when it cannot be
// decoded (`error` then says why). FFmpeg must be loaded.
std::shared_ptr<const audio::AudioClip> loadVideoSound(const std::string& path, double maxSeconds, std::string& error);

}  // namespace fc::video
