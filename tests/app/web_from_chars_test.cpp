// The web build's floating-point from_chars (web/compat/from_chars.h) against the desktop
// library's own std::from_chars: same verdict, same stopping place, same value.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "../../web/compat/from_chars.h"

namespace {

template <class T>
void expectSameAsLibrary(const char* text) {
  const char* end = text + std::strlen(text);
  // Both start at -7, a value none of the texts spells, so a parser that stores something on
  // failure shows up as a difference.
  T want = T(-7), got = T(-7);
  const auto w = std::from_chars(text, end, want);
  // Float goes through strtof, because reading a double and narrowing it would round twice.
  const auto g = fc_web_compat::fromChars(text, end, got, [](const char* s, char** e) {
    if constexpr (std::is_same_v<T, float>)
      return std::strtof(s, e);
    else
      return std::strtod(s, e);
  });
  EXPECT_EQ(static_cast<int>(g.ec), static_cast<int>(w.ec)) << '"' << text << '"';
  // Offsets are compared to show partial reads: "123.25xyz" stops at 6, and "1e+" at 1 because its
  // exponent has no digits.
  EXPECT_EQ(g.ptr - text, w.ptr - text) << '"' << text << '"';
  // NaN is unequal even to itself, so it needs its own check.
  if (std::isnan(want))
    EXPECT_TRUE(std::isnan(got)) << text;
  else
    EXPECT_EQ(got, want) << '"' << text << '"';
}

TEST(WebFromChars, ReadsNumbersAndRefusesWhatTheLibraryRefuses) {
  for (const char* text : {"1.5", "-2", "0", "10", "1e3", "2.5E-2", ".5", "5.", "123.25xyz", "-0", "inf", "-infinity",
                           "nan", "abc", "", " 1", "+1", "-", "e5", "0x10", "-0x1", "0X", "1e", "1e+", "7.e1"}) {
    expectSameAsLibrary<double>(text);
    expectSameAsLibrary<float>(text);
  }
}

TEST(WebFromChars, ReportsOutOfRangeWithoutStoringIt) {
  for (const char* text : {"1e999", "-1e999"}) expectSameAsLibrary<double>(text);
  // 1e39 is past the largest float, about 3.4e38, but fits a double, so these run for float alone.
  for (const char* text : {"1e39", "-1e60"}) expectSameAsLibrary<float>(text);
}

}  // namespace
