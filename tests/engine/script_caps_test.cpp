// A script is refused whole beyond its cap of lines, with the line where it ran over.
#include <gtest/gtest.h>

#include <string>

#include "engine/runtime/script.h"

namespace fc {
namespace {

TEST(ScriptCaps, MoreActionsThanTheCapAreRefusedAtTheLineThatRunsOver) {
  ScriptGrammar grammar{{"tap", {1, 1, "tap NAME"}}};
  std::string text;
  text.reserve((kMaxScriptLines + 1) * 12);
  for (std::size_t i = 0; i <= kMaxScriptLines; ++i) text += "at 1 tap A\n";
  std::vector<ScriptLine> lines;
  std::vector<std::string> errors;
  EXPECT_FALSE(parseScript(text, "big.script", grammar, lines, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "big.script:" + std::to_string(kMaxScriptLines + 1) + ": more than " +
                           std::to_string(kMaxScriptLines) + " actions, the cap of a script");
  EXPECT_TRUE(lines.empty());
  // At the cap it is fine.
  text.resize(kMaxScriptLines * 11);
  errors.clear();
  EXPECT_TRUE(parseScript(text, "big.script", grammar, lines, errors));
  EXPECT_EQ(lines.size(), kMaxScriptLines);
}

}  // namespace
}  // namespace fc
