#pragma once
// std::from_chars for float and double over strtod/strtof, with from_chars's rules: no
// leading space or '+', no hexadecimal without chars_format::hex, out-of-range values
// reported and not stored. (Emscripten 3.1.6's libc++ has the integer forms only.)
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace fc_web_compat {
template <class T, class Parse>
std::from_chars_result fromChars(const char* first, const char* last, T& value, Parse parse) {
  if (first == last || std::isspace(static_cast<unsigned char>(*first)) || *first == '+')
    return {first, std::errc::invalid_argument};
  std::string text(first, last);
  // from_chars reads "0x1p3" as 0 followed by "x1p3"; strtod would read it as hexadecimal.
  const std::size_t sign = text[0] == '-' ? 1 : 0;
  if (text.size() > sign + 1 && text[sign] == '0' && (text[sign + 1] == 'x' || text[sign + 1] == 'X'))
    text.resize(sign + 1);
  char* end = nullptr;
  errno = 0;
  const T v = parse(text.c_str(), &end);
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
  value = v;
  return {stop, std::errc()};
}
}  // namespace fc_web_compat
