#pragma once
// A caller archive: one zip file that carries a profile between machines. Its root holds
// caller.json and the files it names, by the names it gives them, exactly as in the profile
// folder (a frames folder is a folder of the zip). Nothing else is in it. A zip is read as
// untrusted: every entry is checked before and while it is written (see extractArchive).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "caller/profile.h"

namespace fc::caller {

// The entries a profile can have: caller.json, the photo, the ringtone, the greeting, 8
// voices, and a video file or a frames folder of at most 600 frames with the folder's own
// entry (600 + 1 + 1 + 1 + 1 + 1 + 8).
inline constexpr std::size_t kMaxArchiveEntries = 613;
// All entries together, as they are written: the largest video (2 GiB) and 512 MiB for the
// rest (the photo's 16 MiB, 20 minutes of sounds are 230 MB at 48 kHz 16-bit stereo, or
// the frames' 64 Mi pixels, whose PNG files stay near 256 MiB).
inline constexpr std::uint64_t kMaxArchiveBytes = (std::uint64_t{2} << 30) + (std::uint64_t{512} << 20);

struct ArchiveCaps {
  std::size_t entries = kMaxArchiveEntries;
  std::uint64_t totalBytes = kMaxArchiveBytes;
};

// The files of a checked profile folder that go into its archive: caller.json first, then
// each file it names once (a frames folder as its PNG frames), as "name in the zip" and
// "path on disk".
struct ArchiveFile {
  std::string entry, path;
};
std::vector<ArchiveFile> archiveFiles(const Profile& p);

// Writes the profile folder `dir` (read and checked first, media decoded, as `fakecall
// check` does) into `zipFile`: built as a hidden file beside it and renamed when whole, so a
// failure or a stop (`stop` set, by a signal) never leaves a part of one at `zipFile`; an
// existing `zipFile` is replaced only then. False with the profile's errors, or one error
// naming the zip, in `errors`.
bool exportProfile(const std::string& dir, const std::string& zipFile, std::vector<std::string>& errors,
                   const std::atomic<int>* stop = nullptr);

// Extracts the zip file into the existing empty folder `into`, refusing it whole on the first
// entry that is not: a relative plain name (no absolute path, no drive such as "C:", no "."
// or ".." part, no empty part, no backslash, UTF-8 without control characters, not twice), a regular file or a
// folder (no symbolic link or special file by its unix mode), not encrypted, compressed by a
// method this libzip reads, named by caller.json (a file it names, a PNG frame of its frames
// folder, or a folder on the way to one), and within its cap: caller.json 1 MiB, a picture
// 16 MiB, a sound 128 MiB, a video file 2 GiB, 600 frames, `caps.entries` entries and
// `caps.totalBytes` together. Nothing is written before every entry's header has passed,
// the sizes they declare among it (each against its cap, all summed against the total);
// the bytes are counted again as they come out, since a declared size may lie, and a zip
// bomb ends at a cap. `shown` names the zip in the error: "SHOWN: entry 'NAME': what". On a
// refusal `into` may hold a part: the caller removes it. Never throws for bad input.
bool extractArchive(const std::string& zipFile, const std::string& shown, const std::string& into, std::string& error,
                    const std::atomic<int>* stop = nullptr, const ArchiveCaps& caps = {});
// The same for a zip held in memory.
bool extractArchiveBytes(std::string_view bytes, const std::string& shown, const std::string& into, std::string& error,
                         const std::atomic<int>* stop = nullptr, const ArchiveCaps& caps = {});

}  // namespace fc::caller
