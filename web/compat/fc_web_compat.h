#pragma once
// Included before every source of the web build: what Emscripten 3.1.6's libc++ lacks.
#ifdef __cplusplus
#include "from_chars.h"

namespace std {
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  return fc_web_compat::fromChars(first, last, value, [](const char* s, char** e) { return std::strtod(s, e); });
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  return fc_web_compat::fromChars(first, last, value, [](const char* s, char** e) { return std::strtof(s, e); });
}
}  // namespace std
#endif
