// The edges of what content may be: a scene file at its size cap, brackets at the nesting
// cap, and the strings the nesting count must look past.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>


#include "engine/runtime/loader/json_text.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A valid scene of exactly `bytes` bytes: an empty scene padded with spaces.
std::string sceneOfSize(std::size_t bytes) {
  std::string text = R"({"objects": []})";
  text.resize(bytes, ' ');
  return text;
}

class SceneFileCap : public ::testing::Test {
 protected:
  // Builds the scene of `bytes` bytes from a file of the content folder and from text.
  std::vector<std::string> buildFromFileAndText(std::size_t bytes) {
    dir.write("big.json", sceneOfSize(bytes));
    RuntimeSettings settings;
    settings.contentDir = dir.string();
    testing::World w({}, settings);
    w.rt->catalog().declare("file", "big.json");
    w.rt->catalog().declareText("text", sceneOfSize(bytes), "text.json");
    std::vector<std::string> errors;
    for (const char* name : {"file", "text"})
      if (!w.rt->catalog().build(name, errors)) errors.push_back(std::string(name) + " not built");
    return errors;
  }
  const testing::TempFolder dir{"fc-scene-cap"};
};

TEST_F(SceneFileCap, ASceneOfExactlyFourMiBLoads) {
  const auto errors = buildFromFileAndText(4194304);
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

TEST_F(SceneFileCap, OneByteMoreIsRefusedNamingTheSizeAndTheCap) {
  const auto errors = buildFromFileAndText(4194305);
  ASSERT_EQ(errors.size(), 4u) << ::testing::PrintToString(errors);
  EXPECT_THAT(errors[0], HasSubstr("big.json: is 4194305 bytes, more than the cap of 4 MiB"));
  EXPECT_EQ(errors[2], "text.json: is 4194305 bytes, more than the cap of 4 MiB");
}

// The nesting count runs over the raw text before parsing: it must count brackets at the
// cap exactly and see no bracket inside a string, however the string escapes its quotes.
struct Nesting {
  const char* name;
  std::string text;
  const char* error;  // "" when the text parses
};

std::string arrays(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }
std::string objects(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += R"({"a":)";
    close += "}";
  }
  return open + "1" + close;
}

class JsonNesting : public ::testing::TestWithParam<Nesting> {};

TEST_P(JsonNesting, IsCountedOutsideStringsUpToTheCapOf256) {
  loader::json doc;
  std::string error;
  const bool parsed = loader::parseDoc("n.json", GetParam().text, doc, error);
  if (*GetParam().error == '\0') {
    EXPECT_TRUE(parsed) << error;
  } else {
    EXPECT_FALSE(parsed);
    EXPECT_EQ(error, GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonNesting,
    ::testing::Values(
        Nesting{"Arrays256Deep", arrays(256), ""},
        Nesting{"Arrays257Deep", arrays(257), "n.json:1:257: values nest deeper than 256 levels"},
        Nesting{"Objects256Deep", objects(256), ""},
        Nesting{"Objects257Deep", objects(257), "n.json:1:1281: values nest deeper than 256 levels"},
        // An escaped quote does not end the string: the brackets after it are text.
        Nesting{"BracketsAfterAnEscapedQuote", R"({"a": "x\")" + std::string(300, '[') + R"("})", ""},
        // An escaped backslash does not escape the quote after it: that quote ends the string.
        Nesting{"BracketsAfterAnEscapedBackslash", R"({"a": "x\\", "b": )" + arrays(256) + "}",
                "n.json:1:274: values nest deeper than 256 levels"}),
    [](const ::testing::TestParamInfo<Nesting>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fc
