// The app's script lines: arguments that the grammar alone cannot judge are refused before
// anything runs, each with its line number; good ones pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"

namespace fc {
namespace {

// One table row. `error` is only a fragment that the message must contain, so the rest of the
// wording can change without touching the table.
struct ArgCase {
  const char* line;
  const char* error;  // "" for a line that must pass
};

class ScriptArguments : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ScriptArguments, AreCheckedBeforeTheRun) {
  const std::string text = std::string("at 0 quit\n") + GetParam().line + "\n";
  std::vector<ScriptLine> lines;
  std::vector<std::string> errors;
  // The grammar has to accept the bad rows too. That proves their refusal comes from the argument
  // check and not from the parser.
  ASSERT_TRUE(parseScript(text, "t.script", App::grammar(), lines, errors));
  const bool ok = App::checkScriptArguments(lines, "t.script", errors);
  // An empty `error` starts with its terminating zero, which selects the passing branch.
  if (*GetParam().error == 0) {
    EXPECT_TRUE(ok) << errors.front();
  } else {
    ASSERT_FALSE(ok);
    // Exactly one error also shows that the good first line was not reported, and makes
    // `errors[0]` valid below.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("t.script:2: "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(GetParam().error), std::string::npos) << errors[0];
  }
}

// Refused forms stand beside accepted ones of the same command where it has both.
INSTANTIATE_TEST_SUITE_P(Table, ScriptArguments,
                         ::testing::Values(ArgCase{"at 1 tap 540 960.5", ""},
                                           ArgCase{"at 1 tap \"Canvas/Go\"", ""},
                                           ArgCase{"at 1 tap 540 x", "two numbers"},
                                           ArgCase{"at 1 press 540 960.5", ""},
                                           ArgCase{"at 1 press \"Canvas/Title\"", ""},
                                           ArgCase{"at 1 press x 960", "press X Y needs two numbers"},
                                           ArgCase{"at 1 release", ""},
                                           ArgCase{"at 1 permission grant", ""},
                                           ArgCase{"at 1 permission maybe", "grant or deny"},
                                           ArgCase{"at 1 ad wait", ""},
                                           ArgCase{"at 1 ad skip", "close or wait"},
                                           ArgCase{"at 1 capture step_01", ""},
                                           ArgCase{"at 1 capture ../outside", "plain file name"}));

}  // namespace
}  // namespace fc
