// Finding where a value stands in a JSON text, for error messages with line and column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/json_position.h"

namespace fc {
namespace {

constexpr const char* kScene = R"({
  "objects": [
    { "name": "Canvas",
      "children": [
        { "name": "A", "components": [ { "type": "Text", "text": "a, \"b\": [1]" } ] },
        { "name": "B", "components": [
            { "type": "Image" },
            { "type": "Timer", "timer": "oops" }
        ] }
      ] }
  ]
})";

struct Case {
  const char* name;
  std::vector<std::string> path;
  int line, column;
};

class FindJsonValue : public ::testing::TestWithParam<Case> {};

TEST_P(FindJsonValue, GivesLineAndColumnOfTheValue) {
  const TextPosition p = findJsonValue(kScene, GetParam().path);
  EXPECT_EQ(p.line, GetParam().line);
  EXPECT_EQ(p.column, GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FindJsonValue,
    ::testing::Values(
        Case{"Root", {}, 1, 1}, Case{"Objects", {"objects"}, 2, 14}, Case{"FirstObject", {"objects", "0"}, 3, 5},
        Case{"NameOfFirst", {"objects", "0", "name"}, 3, 15},
        Case{"SecondChild", {"objects", "0", "children", "1"}, 6, 9},
        // A string holding what looks like a key and an array does not confuse the walk.
        Case{"FieldAfterTrickyString", {"objects", "0", "children", "1", "components", "1", "timer"}, 8, 41},
        Case{"SecondComponentType", {"objects", "0", "children", "1", "components", "1", "type"}, 8, 23},
        // Past what the text holds: the deepest value found on the way.
        Case{"MissingKey", {"objects", "0", "children", "1", "nope"}, 6, 9},
        Case{"IndexTooLarge", {"objects", "0", "children", "7"}, 4, 19}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(FindJsonValue, AKeyOfTheSameNameElsewhereIsNotTaken) {
  // "name" inside objects/0/children/0 must not be reported for objects/0/name.
  const TextPosition p = findJsonValue(R"({"objects":[{"children":[{"name":"x"}],"name":"y"}]})", {"objects", "0", "name"});
  EXPECT_EQ(p.line, 1);
  EXPECT_EQ(p.column, 47);
}

TEST(FindJsonValue, DeepNestingNeedsNoStack) {
  std::string deep(200000, '[');
  deep += std::string(200000, ']');
  const TextPosition p = findJsonValue(deep, {"0", "0", "0"});
  EXPECT_EQ(p.line, 1);
  EXPECT_EQ(p.column, 4);
}

}  // namespace
}  // namespace fc
