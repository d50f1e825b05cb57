// Whatever a command prints to a terminal is text that cannot drive it: names from content,
// file names and option values are shown with their control characters and invalid bytes
// escaped, as the log shows them; the newlines that end lines stay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "fakecall_process.h"

namespace fc {
namespace {

using ::testing::HasSubstr;
using namespace fc::testing;

// The bytes that would reach the terminal's parser as commands: controls other than the
// newline, DEL, and the C1 controls as UTF-8.
std::string controlBytesIn(const std::string& text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where plain char is signed, bytes from 0x80 up are negative and would pass the `< 0x20`
    // test, so the value is made unsigned first.
    const auto c = static_cast<unsigned char>(text[i]);
    // In UTF-8 a C1 control is 0xc2 followed by 0x80 to 0x9f. From 0xc2 0xa0 on the characters are
    // printable and must not count, nor must é (0xc3 0xa9). The size test keeps a 0xc2 at the very
    // end from reading past the text.
    const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0 &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80;
    // Gives the byte in decimal and its offset, so an ESC at offset 8 adds "27 at 8; ". A C1
    // control is listed by its lead byte, 194. An empty result means the text holds none of them,
    // which is what the command tests compare with.
    if ((c < 0x20 && c != '\n') || c == 0x7f || c1) found += std::to_string(c) + " at " + std::to_string(i) + "; ";
  }
  return found;
}

// Runs the text through a real stream, because printTerminal writes to a FILE. The rewind is
// needed between the writing and the reading: it flushes what was written and goes back to the
// start.
std::string printed(std::string_view text) {
  std::FILE* f = std::tmpfile();
  printTerminal(f, text);
  std::rewind(f);
  std::string out;
  // `c` is an int so that a byte 0xff in the output stays different from EOF and does not end the
  // loop early.
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  std::fclose(f);
  return out;
}

struct Shown {
  const char* name;
  std::string text, shows;
};
// GoogleTest finds this by argument type and prints a failing case by its name, rather than
// dumping the bytes of the struct.
void PrintTo(const Shown& c, std::ostream* os) { *os << c.name; }


class PrintTerminal : public ::testing::TestWithParam<Shown> {};

TEST_P(PrintTerminal, EscapesEachLineAndKeepsTheNewlinesThatEndThem) {
  EXPECT_EQ(printed(GetParam().text), GetParam().shows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintTerminal,
    ::testing::Values(Shown{"Plain", "a line\nanother é\n", "a line\nanother é\n"},
                      Shown{"ClearScreen", "object 'Evil\x1b[2J'\n", "object 'Evil\\x1b[2J'\n"},
                      Shown{"Retitle", "\x1b]0;owned\x07 x\n", "\\x1b]0;owned\\x07 x\n"},
                      Shown{"CarriageReturnAndTab", "a\rb\tc\n", "a\\x0db\\x09c\n"},
                      Shown{"NoNewlineAtTheEnd", "status", "status"},
                      Shown{"EmptyLines", "\n\nx\n", "\n\nx\n"},
                      Shown{"InvalidByte", "bad \xff\n", "bad \\xff\n"},
                      Shown{"EightBitControl", "csi \xc2\x9b" "2J\n", "csi \\u009b2J\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PrintfTerminal, FormatsTextOfAnyLengthWhole) {
  // 511 characters fit the formatter's own buffer with its terminating zero, 512 do not.
  for (std::size_t n : {511u, 512u, 4000u}) {
    const std::string value(n, 'v');
    std::FILE* f = std::tmpfile();
    // The ESC comes after the long value, so the comparison fails if the tail is lost as well as
    // if it arrives unescaped.
    printfTerminal(f, "[%s]\x1b\n", value.c_str());
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(out, "[" + value + "]\\x1b\n") << n;
  }
}

// ---- every command

TEST(TerminalText, CheckShowsAHostileObjectNameEscaped) {
  const TempFolder dir{"fc-terminal"};
  const fs::path c = dir / "content";
  dir.write(c / "settings.json", R"({"scenes": {"a": "scenes/a.json"}})");
  // The doubled backslashes put JSON escapes in the file, since JSON allows no raw control
  // characters in a string. The real ESC and BEL exist only once the name has been parsed.
  dir.write(c / "scenes" / "a.json",
            "{\"objects\": [{\"name\": \"Evil\\u001b[2J\\u001b]0;owned\\u0007\", \"components\": [{\"type\": \"Nope\"}]}]}");
  const Ended e = runFakecall({"check", c.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_THAT(e.err, HasSubstr("object 'Evil\\x1b[2J\\x1b]0;owned\\x07', components[0]: unknown component type 'Nope'"));
  // Finding the escaped form does not rule out a raw copy elsewhere in the output, so both streams
  // are searched whole.
  EXPECT_EQ(controlBytesIn(e.err), "");
  EXPECT_EQ(controlBytesIn(e.out), "");
}

struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  const char* shows;  // on stderr
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }


class TerminalTextOfCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(TerminalTextOfCommands, ShowsAHostileValueEscaped) {
  const TempFolder dir{"fc-terminal"};
  const Ended e = runFakecall(GetParam().args, dir.path());
  // The cases fail in different ways, from usage errors to a missing file, so just a failure is
  // asked for and not one exit code.
  EXPECT_NE(e.exitCode, 0);
  EXPECT_THAT(e.err, HasSubstr(GetParam().shows));
  EXPECT_EQ(controlBytesIn(e.err), "") << e.err;
  EXPECT_EQ(controlBytesIn(e.out), "") << e.out;
}

// Each hostile value is one its command has to refuse, which makes the error message quote it. The
// demo's folder cannot be made even by root, because /dev/null is not a directory.
INSTANTIATE_TEST_SUITE_P(
    Commands, TerminalTextOfCommands,
    ::testing::Values(
        CommandCase{"UsageErrorOfRun", {"run", "--frames", "\x1b]0;owned\x07"},
                    "fakecall run: --frames needs a whole number, 0 or more, not '\\x1b]0;owned\\x07'\n"},
        CommandCase{"UsageErrorOfTheParser", {"run", "--fast\x1b[2J"}, "--fast\\x1b[2J"},
        CommandCase{"UnknownCommand", {"da\x1b[2Jnce"}, "da\\x1b[2Jnce"},
        CommandCase{"RunOfAnUnknownCaller", {"run", "--headless", "--caller", "em\x1b[2Jma"},
                    "error: --caller 'em\\x1b[2Jma': no caller profile of that id"},
        CommandCase{"BeatsOfAFileThatIsNotThere", {"beats", "/nonexistent/\x1b[2J.wav"}, "\\x1b[2J.wav"},
        CommandCase{"BeatsUsageError", {"beats", "a.wav", "--bias", "\x1b[2J"},
                    "fakecall beats: option --bias: '\\x1b[2J' is not a number\n"},
        CommandCase{"DemoFolderThatCannotBeMade", {"demo", "--out", "/dev/null/\x1b[2J"},
                    "fakecall demo: cannot create /dev/null/\\x1b[2J: "}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TerminalText, TheRunsLastLinesShowAHostileScriptLineEscaped) {
  const TempFolder dir{"fc-terminal"};
  // Here the raw ESC byte itself is in the script. The tap fails at 0.1 s and the run goes on to
  // the quit at 0.3 s, after which the failure is summed up.
  dir.write("run.script", "at 0.1 tap \"Canvas/\x1b[2JNoSuchButton\"\nat 0.3 quit\n");
  const Ended e = runFakecall({"run", "--headless", "--quiet", "--script", (dir / "run.script").string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_THAT(e.err, HasSubstr("error: 1 script line could not be carried out, the first: "));
  // Checked apart from the line's beginning because the path between the two holds the temporary
  // folder, which differs from run to run.
  EXPECT_THAT(e.err, HasSubstr("run.script:1: tap \"Canvas/\\x1b[2JNoSuchButton\" found no active button there\n"));
  EXPECT_EQ(controlBytesIn(e.err), "") << e.err;
}

}  // namespace
}  // namespace fc
