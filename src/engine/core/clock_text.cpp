#include "engine/core/clock_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fc {

namespace {

// Raises the decimal digits in digits[0..last] by one unit in the last place; returns
// true when the carry runs off the front (999 -> 000).
bool raise(char* digits, int last) {
  for (int i = last; i >= 0; --i) {
    if (digits[i] == '.') continue;
    if (digits[i] < '9') {
      digits[i]++;
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// The decimal digits of n without leading zeros ("0" for zero); returns their count.
int writeDigits(std::uint64_t n, char* out) {
  char rev[24];
  int len = 0;
  do {
    rev[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (int i = 0; i < len; ++i) out[i] = rev[len - 1 - i];
  return len;
}

// The "00" pattern's whole number for 0.1 <= a < 2^24, in integers: a is m / 2^k exactly
// (m below 2^24, k at most 27), so every quotient below is exact and fits 64 bits.
std::uint64_t patternWholeNumberOfSmall(float a) {
  int exp = 0;
  const float f = std::frexp(a, &exp);  // a = f 2^exp, 0.5 <= f < 1
  const auto m = static_cast<std::uint64_t>(std::ldexp(f, 24));
  const int k = 24 - exp;
  const std::uint64_t two_k = std::uint64_t{1} << k;
  // The leading digit's place p (a >= 0.1, so p >= -1): the first p with a < 10^(p+1).
  int p = -1;
  std::uint64_t bound = 1;  // 10^(p+1)
  while (m >= bound * two_k) bound *= 10, ++p;
  // Seven significant digits, halves up: q units of 10^(p-6).
  if (p >= 6) {
    const std::uint64_t unit = p == 6 ? 1 : 10;
    return (2 * m + unit * two_k) / (2 * unit * two_k) * unit;
  }
  std::uint64_t scale = 1;  // 10^(6-p)
  for (int i = p; i < 6; ++i) scale *= 10;
  const std::uint64_t q = (2 * m * scale + two_k) / (2 * two_k);
  // Then a whole number, halves up.
  return (2 * q + scale) / (2 * scale);
}

// The whole number the "00" pattern gives for |v|, as decimal digits without leading
// zeros ("0" for zero). Works on the exact decimal expansion of the float, so halves are
// found exactly. Returns the number of digits written to `out` (at most 40).
int patternWholeNumber(float v, char* out) {
  const double a = std::fabs(static_cast<double>(v));
  // Below 0.1 even the seven-digit value stays under 0.5. Infinity and NaN cannot come
  // from adding frame times; they read as zero rather than as digits.
  if (!(a >= 0.1) || std::isinf(a)) {
    out[0] = '0';
    return 1;
  }
  // Every call clock stays below 2^24 s (194 days): worked out in integers, without the
  // decimal expansion below that a frame could not afford.
  if (a < 16777216.0) return writeDigits(patternWholeNumberOfSmall(static_cast<float>(a)), out);
  // A float of at least 0.1 has at most 27 fractional digits, so this is exact. One
  // leading '0' leaves room for a carry.
  char buf[80];
  const int n = std::snprintf(buf, sizeof buf, "0%.30f", a);
  const int dot = static_cast<int>(std::strchr(buf, '.') - buf);

  // Seven significant digits, halves up.
  int first = 0;
  while (buf[first] == '0' || buf[first] == '.') ++first;
  int kept = first, count = 0;
  for (int i = first; i < n && count < 7; ++i)
    if (buf[i] != '.') kept = i, ++count;
  int dropped = kept + 1;
  if (buf[dropped] == '.') ++dropped;
  if (dropped < n && buf[dropped] >= '5') raise(buf, kept);
  for (int i = kept + 1; i < n; ++i)
    if (buf[i] != '.') buf[i] = '0';

  // Then a whole number, halves up.
  if (dot + 1 < n && buf[dot + 1] >= '5') raise(buf, dot - 1);

  int start = 0;
  while (start < dot - 1 && buf[start] == '0') ++start;
  const int len = dot - start;
  std::memcpy(out, buf + start, static_cast<std::size_t>(len));
  return len;
}

}  // namespace

std::size_t formatCallClock(float seconds, std::span<char> out) {
  char total[48];
  int len = patternWholeNumber(seconds, total);

  // Long division of the decimal digits by 60.
  char minutes[48];
  int mlen = 0, rest = 0;
  for (int i = 0; i < len; ++i) {
    rest = rest * 10 + (total[i] - '0');
    const int q = rest / 60;
    rest %= 60;
    if (mlen > 0 || q > 0) minutes[mlen++] = static_cast<char>('0' + q);
  }

  char text[64];
  std::size_t n = 0;
  if (seconds < 0.0f && (mlen > 0 || rest > 0)) text[n++] = '-';
  if (mlen < 2) text[n++] = '0';
  if (mlen == 0) text[n++] = '0';
  for (int i = 0; i < mlen; ++i) text[n++] = minutes[i];
  text[n++] = ':';
  text[n++] = static_cast<char>('0' + rest / 10);
  text[n++] = static_cast<char>('0' + rest % 10);
  if (n > out.size()) n = out.size();
  std::memcpy(out.data(), text, n);
  return n;
}

}  // namespace fc
