// The whole command line: which command runs with which options, and what help, version
// and usage errors print, where, and with which exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli.h"

namespace fc {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Command = CommandLine::Command;

// Options are given both as `--content mine` and as `--scene=call`, so both spellings are covered
// in one line.
TEST(CommandLine, NoCommandIsWindowModeWithTheRunOptions) {
  const CommandLine l = parseCommandLine({"--content", "mine", "--scene=call", "--frames=3"});
  // `answer` is set when the line is to be answered with text instead of run. The streamed
  // `answer->text` is evaluated only when the assertion fails, which is when the optional holds a
  // value.
  ASSERT_FALSE(l.answer.has_value()) << l.answer->text;
  EXPECT_EQ(l.command, Command::Window);
  EXPECT_EQ(l.run.contentDir, "mine");
  EXPECT_EQ(l.run.scene, "call");
  EXPECT_EQ(l.run.frames, 3);
  EXPECT_FALSE(l.run.headless);
}

// Each command is parsed with options of its own, and the result is read from that command's part
// of `CommandLine`: `run`, `demo` or `checkDir`.
TEST(CommandLine, EachCommandGetsItsOwnOptions) {
  const CommandLine run = parseCommandLine({"run", "--headless", "--dt=0.5"});
  ASSERT_FALSE(run.answer.has_value()) << run.answer->text;
  EXPECT_EQ(run.command, Command::Run);
  EXPECT_TRUE(run.run.headless);
  EXPECT_FLOAT_EQ(run.run.dt, 0.5f);

  const CommandLine demo = parseCommandLine({"demo", "--out=here", "--content", "c"});
  ASSERT_FALSE(demo.answer.has_value()) << demo.answer->text;
  EXPECT_EQ(demo.command, Command::Demo);
  EXPECT_EQ(demo.demo.out, "here");
  EXPECT_EQ(demo.demo.content, "c");
  // Without `--out` the demo writes to its default folder name.
  EXPECT_EQ(parseCommandLine({"demo"}).demo.out, "demo-out");

  const CommandLine check = parseCommandLine({"check", "folder"});
  EXPECT_EQ(check.command, Command::Check);
  EXPECT_EQ(check.checkDir, "folder");
  // An empty `checkDir` means that no folder was named on the line.
  EXPECT_EQ(parseCommandLine({"check"}).checkDir, "");
}

// Beats arguments are handed on as a flat list in their original order. `--bias=30` becomes the
// two elements `--bias` and `30`, while `--out p.png` is already in two parts and stays as it is,
// so four arguments after the command become five.
TEST(CommandLine, BeatsGetsItsArgumentsWithTheEqualsFormSplit) {
  const CommandLine l = parseCommandLine({"beats", "music.wav", "--bias=30", "--out", "p.png"});
  ASSERT_FALSE(l.answer.has_value()) << l.answer->text;
  EXPECT_EQ(l.command, Command::Beats);
  EXPECT_EQ(l.beatsArgs, (std::vector<std::string>{"music.wav", "--bias", "30", "--out", "p.png"}));
}

TEST(CommandLine, HelpOfEveryCommandGoesToStandardOutputWithExitZero) {
  const std::vector<std::vector<std::string>> lines = {
      {"--help"}, {"-h"}, {"run", "--help"}, {"demo", "-h"}, {"check", "--help"}};
  // The loop covers the long and short flag, with and without a command. ASSERT stops before an
  // empty `answer` would be dereferenced.
  for (const auto& args : lines) {
    const CommandLine l = parseCommandLine(args);
    ASSERT_TRUE(l.answer.has_value()) << args[0];
    EXPECT_EQ(l.answer->exitCode, 0) << args[0];
    EXPECT_FALSE(l.answer->toStderr) << args[0];
    EXPECT_THAT(l.answer->text, HasSubstr("Usage: fakecall")) << args[0];
  }
  // Every option carries its line of explanation.
  const std::string run = parseCommandLine({"run", "--help"}).answer->text;
  // The option's name and its explanation are searched separately, so the column spacing between
  // them is free to change.
  EXPECT_THAT(run, HasSubstr("--frames N"));
  EXPECT_THAT(run, HasSubstr("stop after N frames"));
  // The general help has to list the commands; `beats` stands for them here.
  EXPECT_THAT(parseCommandLine({"--help"}).answer->text, HasSubstr("beats"));
}

TEST(CommandLine, VersionNamesTheCommit) {
  const CommandLine l = parseCommandLine({"--version"});
  ASSERT_TRUE(l.answer.has_value());
  EXPECT_EQ(l.answer->exitCode, 0);
  EXPECT_FALSE(l.answer->toStderr);
  EXPECT_THAT(l.answer->text, StartsWith("fakecall "));
  EXPECT_THAT(l.answer->text, HasSubstr("(commit "));
  // The previous check would also accept empty parentheses, so this one demands that something
  // follows `(commit `.
  EXPECT_EQ(l.answer->text.find("(commit )"), std::string::npos);
}

// `name` becomes the test's suffix through the lambda at the end of the table, so it must be
// unique and made of characters that are valid in a gtest name.
struct BadLine {
  const char* name;
  std::vector<std::string> args;
  const char* names;  // what the message must quote
};

class CommandLineRejects : public ::testing::TestWithParam<BadLine> {};

// Every rejected line must meet the same contract: exit code 2, text meant for standard error, the
// offending word quoted, and a pointer to `--help`.
TEST_P(CommandLineRejects, OnStandardErrorWithExitTwoNamingTheOption) {
  const CommandLine l = parseCommandLine(GetParam().args);
  ASSERT_TRUE(l.answer.has_value());
  EXPECT_EQ(l.answer->exitCode, 2);
  EXPECT_TRUE(l.answer->toStderr);
  EXPECT_THAT(l.answer->text, HasSubstr(GetParam().names));
  EXPECT_THAT(l.answer->text, HasSubstr("--help"));
}

// The rows cover an unknown command, unknown options, bad values, a missing value and a surplus
// argument. The last row shows that an option valid for `run` is still refused by `demo`, so
// options are not shared between commands.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineRejects,
    ::testing::Values(BadLine{"UnknownCommand", {"dance"}, "dance"},
                      BadLine{"UnknownWindowOption", {"--fast"}, "--fast"},
                      BadLine{"UnknownRunOption", {"run", "--fast"}, "--fast"},
                      BadLine{"BadRunValue", {"run", "--frames=ten"}, "--frames needs a whole number"},
                      BadLine{"BadWindowValue", {"--permission", "maybe"}, "--permission takes ask, grant or deny"},
                      BadLine{"MissingValue", {"demo", "--out"}, "--out"},
                      BadLine{"TwoFolders", {"check", "a", "b"}, "b"},
                      BadLine{"DemoTakesNoRunOption", {"demo", "--headless"}, "--headless"}),
    [](const ::testing::TestParamInfo<BadLine>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fc
