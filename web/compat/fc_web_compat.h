#pragma once
// Included before every source of the web build: what Emscripten 3.1.6's libc++ lacks.
#ifdef __cplusplus
#include <bit>
#include <cstring>
#include <type_traits>

#include "from_chars.h"

#ifndef __cpp_lib_bit_cast
namespace std {
// The bits of `from` as a `To` of the same size (the library's own from C++20 on).
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
To bit_cast(const From& from) noexcept {
  To to;
  std::memcpy(&to, &from, sizeof(To));
  return to;
}
}  // namespace std
#endif

namespace std {
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  return fc_web_compat::fromChars(first, last, value, [](const char* s, char** e) { return std::strtod(s, e); });
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  return fc_web_compat::fromChars(first, last, value, [](const char* s, char** e) { return std::strtof(s, e); });
}
}  // namespace std
#endif
