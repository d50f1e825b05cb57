// Functions taken from shared libraries when first needed: all of a table or none of it, and
// a failure kept for the life of the process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/shared_library.h"

namespace fc {
namespace {

// A slot's value before the call: a load that fails must not leave it (nor a found address).
int unsetMark = 0;
void* const kUnset = &unsetMark;

struct LoadCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> symbols;  // library, function
  bool ok;
  std::string error;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class OpenSharedLibrariesTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(OpenSharedLibrariesTest, FillsEverySlotOrLeavesEveryOneNull) {
  const LoadCase& c = GetParam();
  std::vector<void*> slots(c.symbols.size(), kUnset);
  std::vector<LibrarySymbol> symbols;
  for (std::size_t i = 0; i < c.symbols.size(); ++i) symbols.push_back({c.symbols[i].first, c.symbols[i].second, &slots[i]});
  std::string error = "untouched";
  EXPECT_EQ(openSharedLibraries(symbols.data(), static_cast<int>(symbols.size()), &error), c.ok);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (c.ok)
      EXPECT_TRUE(slots[i] != nullptr && slots[i] != kUnset) << c.symbols[i].second;
    else
      EXPECT_EQ(slots[i], nullptr) << c.symbols[i].second;
  }
  EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, OpenSharedLibrariesTest,
    ::testing::Values(
        LoadCase{"AllFound", {{"libc.so.6", "strlen"}, {"libc.so.6", "memcpy"}, {"libm.so.6", "cos"}}, true, "untouched"},
        // The functions found before the one that is missing are not left behind.
        LoadCase{"AMissingFunctionAfterFoundOnes",
                 {{"libc.so.6", "strlen"}, {"libc.so.6", "memcpy"}, {"libc.so.6", "fc_no_such_function"}, {"libm.so.6", "cos"}},
                 false, "libc.so.6 has no fc_no_such_function (another version of it is installed)"},
        LoadCase{"ALibraryThatCannotBeOpenedAfterAFoundOne",
                 {{"libc.so.6", "strlen"}, {"libfc-none.so.1", "fc_open"}},
                 false,
                 "libfc-none.so.1 cannot be opened (libfc-none.so.1: cannot open shared object file: No such file or "
                 "directory)"},
        LoadCase{"TheFirstFunctionMissing", {{"libc.so.6", "fc_no_such_function"}, {"libc.so.6", "strlen"}}, false,
                 "libc.so.6 has no fc_no_such_function (another version of it is installed)"}),
    [](const auto& p) { return std::string(p.param.name); });

// Two tables, one of libraries that are there and one of a library that is not; each counts
// the times it was opened.
#define FC_TEST_FOUND_FUNCTIONS(X) X("libc.so.6", strlen) X("libm.so.6", cos)
struct FoundTable {
  static constexpr const char* kWhat = "the test library";
  FC_TEST_FOUND_FUNCTIONS(FC_LIBRARY_SLOT)
  std::vector<LibrarySymbol> symbols() { return {FC_TEST_FOUND_FUNCTIONS(FC_LIBRARY_SYMBOL)}; }
  void opened() { ++openedTimes; }
  static inline int openedTimes = 0;
};

#define FC_TEST_MISSING_FUNCTIONS(X) X("libc.so.6", strlen) X("libfc-none.so.1", memcpy)
struct MissingTable {
  static constexpr const char* kWhat = "the missing library";
  FC_TEST_MISSING_FUNCTIONS(FC_LIBRARY_SLOT)
  std::vector<LibrarySymbol> symbols() {
    ++symbolsAsked;
    return {FC_TEST_MISSING_FUNCTIONS(FC_LIBRARY_SYMBOL)};
  }
  void opened() { ++openedTimes; }
  static inline int symbolsAsked = 0;
  static inline int openedTimes = 0;
};

TEST(LoadLibraryTable, OpensOnceAndCallsTheTablesFunctionsThroughIt) {
  std::string error = "untouched";
  const FoundTable* first = loadLibraryTable<FoundTable>(&error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->strlen("four"), 4u);
  EXPECT_EQ(first->cos(0.0), 1.0);
  EXPECT_EQ(loadLibraryTable<FoundTable>(&error), first);
  EXPECT_EQ(FoundTable::openedTimes, 1);
  EXPECT_EQ(error, "untouched");
}

TEST(LoadLibraryTable, AFailureIsKeptAndGivenAgainWithoutTryingAgain) {
  for (int call = 0; call < 3; ++call) {
    std::string error;
    EXPECT_EQ(loadLibraryTable<MissingTable>(&error), nullptr);
    EXPECT_EQ(error,
              "the missing library cannot be loaded: libfc-none.so.1 cannot be opened (libfc-none.so.1: cannot open "
              "shared object file: No such file or directory)");
  }
  EXPECT_EQ(loadLibraryTable<MissingTable>(nullptr), nullptr);
  EXPECT_EQ(MissingTable::symbolsAsked, 1);
  EXPECT_EQ(MissingTable::openedTimes, 0);
}

}  // namespace
}  // namespace fc
