#pragma once
// What the tests of `caller new` give it and read back from it.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fc::testing {

inline const std::string kCallerContent = FAKECALL_SOURCE_CONTENT;
inline const std::string kCallerPhoto = kCallerContent + "/images/menu_bg.png";  // 23,058 bytes

inline std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// 500 characters: about 35 s of speech, which espeak-ng takes about 70 ms to make.
inline const std::string kLongText = repeat("Hello there, ", 37) + "I am on my way home";

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace fc::testing
