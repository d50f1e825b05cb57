// The log as hostile text reaches it: the terminal gets no control characters, JSON Lines
// stay valid UTF-8, and a write that fails is reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

// True when every byte sequence of `s` is valid UTF-8.
bool validUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string terminalLine(const std::string& message) {
  std::FILE* f = std::tmpfile();
  Log log;
  log.setTerminal(f);
  log.info(message);
  std::fflush(f);
  std::rewind(f);
  char buf[4096];
  const std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return std::string(buf, n);
}

struct Hostile {
  const char* name;
  std::string message;
  std::string terminalShows;  // what the terminal line shows of it
};

class LogHostileText : public ::testing::TestWithParam<Hostile> {};

TEST_P(LogHostileText, ReachesTheTerminalEscapedAndTheJsonLinesAsValidUtf8) {
  const Hostile& h = GetParam();
  const std::string line = terminalLine(h.message);
  EXPECT_EQ(line, "[     0     0.000] " + h.terminalShows + "\n");
  for (char c : line.substr(0, line.size() - 1))
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << "control byte " << int(c);
  EXPECT_TRUE(validUtf8(line));

  // Each case runs as a process of its own beside the others: a file of its own.
  const testing::TempFolder dir("fc-log-hostile");
  const std::string path = (dir / "log.jsonl").string();
  {
    Log log;
    log.setTerminal(nullptr);
    ASSERT_TRUE(log.openJsonl(path));
    log.info(h.message);
    std::string err;
    ASSERT_TRUE(log.closeJsonl(&err)) << err;
  }
  const std::string jsonl = dir.read("log.jsonl");
  EXPECT_TRUE(validUtf8(jsonl)) << jsonl;
  const auto record = nlohmann::json::parse(jsonl);  // throws on invalid UTF-8
  EXPECT_EQ(record["level"], "info");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogHostileText,
    ::testing::Values(Hostile{"Plain", "Dispayeeedu1 00:05 é", "Dispayeeedu1 00:05 é"},
                      Hostile{"EscapeSequence", "obj\x1b]0;owned\x07\x1b[2J", "obj\\x1b]0;owned\\x07\\x1b[2J"},
                      Hostile{"NewlineAndDelete", "a\nb\x7f", "a\\x0ab\\x7f"},
                      Hostile{"InvalidByte", "bad \xff byte", "bad \\xff byte"},
                      Hostile{"EightBitControl", "csi \xc2\x9b" "31m", "csi \\u009b31m"},
                      Hostile{"CutSequence", "cut \xe2\x82", "cut \\xe2\\x82"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LogJsonl, ReplacesInvalidBytesWithTheReplacementCharacter) {
  std::string out;
  appendJsonEscaped(out, "a\xff" "b\xc3\xa9");
  EXPECT_EQ(out, "a\\ufffdb\xc3\xa9");
}

TEST(LogJsonl, AWriteToAFullDiskIsReportedWhenTheLogCloses) {
  Log log;
  log.setTerminal(nullptr);
  ASSERT_TRUE(log.openJsonl("/dev/full"));
  for (int i = 0; i < 1000; ++i) log.info("a line that will not fit on the disk");
  std::string err;
  EXPECT_FALSE(log.closeJsonl(&err));
  EXPECT_NE(err.find("/dev/full: the log could not be written"), std::string::npos) << err;
}

}  // namespace
}  // namespace fc

namespace fc {
namespace {

std::string readBack(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST(LogTerminal, ShowsOnlyTheLevelsAskedForWhileEveryLineIsKept) {
  Log log;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  log.setTerminal(f);
  log.setKeep(true);
  log.setTerminalLevel(LogLevel::Warning);
  log.info("hidden");
  log.warning("shown");
  log.error("also shown");
  EXPECT_EQ(readBack(f), "[     0     0.000] warning: shown\n[     0     0.000] error: also shown\n");
  EXPECT_EQ(log.entries().size(), 3u);
}

TEST(LogTerminal, ALineClearsTheStatusLineFirst) {
  Log log;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  log.setTerminal(f);
  log.setTerminalStatusLine(true);
  log.warning("w");
  EXPECT_EQ(readBack(f), "\r\033[K[     0     0.000] warning: w\n");
}

}  // namespace
// A service thread writes while the main thread moves the clock on: every line carries a
// frame and the time of that same frame (ThreadSanitizer watches the clock's reads).
TEST(LogThreads, LinesFromAnotherThreadCarryAFrameAndItsOwnTime) {
  Log log;
  log.setTerminal(nullptr);
  log.setKeep(true);
  std::thread sdk([&] {
    for (int i = 0; i < 2000; ++i) log.info("event");
  });
  for (std::int64_t frame = 1; frame <= 2000; ++frame) log.setNow(frame, static_cast<double>(frame) * 0.5);
  sdk.join();
  ASSERT_EQ(log.entries().size(), 2000u);
  for (const LogEntry& e : log.entries()) ASSERT_EQ(e.time, static_cast<double>(e.frame) * 0.5) << e.frame;
}

namespace {

// A line of 1 MiB goes into a FIFO whose reader takes its first 4 KiB and only then asks for
// the end, as the handler of a second stop signal does; then it takes the rest. The writer is
// in the middle of that line all the while (the pipe holds far less), so the process must end
// by the signal as soon as the line is whole, with no further line to wait for. Returns only
// when it did not.
void writeALineThroughASecondSignal(const std::string& fifo) {
  std::thread reader([&fifo] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[4096];
    if (fd < 0 || ::read(fd, buffer, sizeof buffer) <= 0) std::_Exit(3);
    endProcessBetweenLines(SIGTERM);
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  reader.detach();
  Log log;
  log.setTerminal(nullptr);
  if (!log.openJsonl(fifo)) std::_Exit(4);
  log.info(std::string(1 << 20, 'x'));
  std::_Exit(0);  // the line is whole and the process still runs: the end waits for a next line
}

TEST(LogJsonlDeathTest, ASecondSignalMidLineEndsTheProcessAsSoonAsTheLineIsWhole) {
  const testing::TempFolder dir{"fc-log-signal"};
  const std::string fifo = (dir / "log.jsonl").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(writeALineThroughASecondSignal(fifo), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace fc
