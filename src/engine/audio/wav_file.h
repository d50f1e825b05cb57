#pragma once
// Sound files the program writes itself (a synthesised voice), through the same library that
// reads them.
#include <cstdint>
#include <span>
#include <string>

namespace fc::audio {

// Writes `samples` (16-bit, `channels` interleaved, at `rate` Hz) as a WAV file, first as
// PATH.part and then renamed, so a failure leaves nothing under either name. False with
// "PATH: cannot be written (REASON)" (a full disk: "(No space left on device)").
bool writeWavFile(const std::string& path, std::span<const std::int16_t> samples, int channels, int rate,
                  std::string* error);

}  // namespace fc::audio
