#pragma once
#include <cstddef>
#include <span>

namespace fc {

// Writes a call's running time as minutes and seconds, "MM:SS", into `out` and returns its
// length (no terminating NUL). The whole count of seconds is taken first, by the "00"
// number pattern (seven significant digits, halves up, then a whole number, halves up),
// and then split, so the seconds never read 60: 59.5 s reads 01:00. Minutes are never
// cut: an hour reads 60:00. A negative time gets a leading '-'. `out` should hold 48 chars.
std::size_t formatCallClock(float seconds, std::span<char> out);

}  // namespace fc
