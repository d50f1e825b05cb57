// Outputs of the real binary stay whole however it stops: the JSON Lines log holds whole
// lines only after a run is ended at once by a second signal or killed, and the demo's
// summary names only files that exist whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "fakecall_process.h"

namespace fc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace fc::testing;

// A content folder of one empty scene: nothing in it logs, so every line of a run's log
// comes from its script.
fs::path quietContent(const TempFolder& dir) {
  const fs::path c = dir / "content";
  dir.write(c / "settings.json", R"({"scenes": {"a": "scenes/a.json"}})");
  dir.write(c / "scenes" / "a.json", R"({"objects": []})");
  fs::copy(fs::path(FAKECALL_SOURCE_CONTENT) / "ads", c / "ads", fs::copy_options::recursive);
  return c;
}

// `bursts` frames that each log `lines` lines, then (when `quitAt` > 0) a quit.
fs::path loggingScript(const TempFolder& dir, int bursts, int lines, double quitAt) {
  const fs::path p = dir / "log.script";
  std::ofstream s(p);
  for (int b = 0; b < bursts; ++b)
    for (int i = 0; i < lines; ++i) s << "at " << 0.1 * (b + 1) << " log \"burst " << b << " line " << i << "\"\n";
  if (quitAt > 0) s << "at " << quitAt << " quit\n";
  return p;
}

// Every line of the file is a whole record, and the file ends with the end of a line.
void expectWholeLines(const std::string& log) {
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n') << "the log ends in a cut line: ..." << log.substr(log.size() - std::min<std::size_t>(80, log.size()));
  std::istringstream lines(log);
  std::string line;
  std::size_t n = 0;
  while (std::getline(lines, line)) {
    ++n;
    ASSERT_TRUE(nlohmann::json::accept(line)) << "line " << n << ": " << line;
  }
}

std::uintmax_t sizeOf(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

TEST(WholeLogLines, ARunEndedAtOnceByASecondSignalMidBurstLeavesOnlyWholeLines) {
#ifdef __SANITIZE_THREAD__
  // ThreadSanitizer holds a signal back until the thread reaches a point of its own, so the
  // stop that the first asks for at the end of the frame can come before the second arrives.
  GTEST_SKIP() << "ThreadSanitizer delays the delivery of signals";
#endif
  const TempFolder dir{"fc-whole-outputs"};
  const fs::path log = dir / "log.jsonl";
  // Nine frames of 10,000 lines each: the signals land inside a frame's burst.
  FakecallProcess child({"run", "--headless", "--quiet", "--content", quietContent(dir).string(), "--script",
                         loggingScript(dir, 9, 10000, 0).string(), "--log-jsonl", log.string()},
                        dir.path());
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitUntil([&] { return sizeOf(log) > 64 * 1024; }));
  // The first asks for a stop at the end of the frame, the second for the end at once.
  child.signal(SIGINT);
  child.signal(SIGTERM);
  const Ended e = child.wait();
  EXPECT_EQ(e.signal, SIGTERM) << "exit code " << e.exitCode << ": " << e.err;
  expectWholeLines(readFile(log));
}

TEST(WholeLogLines, AKilledRunLeavesEveryLineWrittenBeforeTheKillWhole) {
  const TempFolder dir{"fc-whole-outputs"};
  const fs::path log = dir / "log.jsonl";
  // 1,500 lines, then nothing more is logged until the kill.
  FakecallProcess child({"run", "--headless", "--quiet", "--content", quietContent(dir).string(), "--script",
                         loggingScript(dir, 1, 1500, 100000000).string(), "--log-jsonl", log.string()},
                        dir.path());
  ASSERT_TRUE(child.started());
  // Killed once the file has stopped growing for 200 ms, after the burst.
  std::uintmax_t last = 0;
  auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(child.waitUntil([&] {
    const auto now = std::chrono::steady_clock::now();
    if (const auto size = sizeOf(log); size != last) {
      last = size;
      since = now;
    }
    return last > 0 && now - since > std::chrono::milliseconds(200);
  }));
  child.signal(SIGKILL);
  const Ended e = child.wait();
  EXPECT_EQ(e.signal, SIGKILL);
  const std::string text = readFile(log);
  expectWholeLines(text);
  EXPECT_THAT(text, HasSubstr("\"message\":\"burst 0 line 1499\"}\n"));
}

TEST(WholeLogLines, AFullDiskLeavesTheLogWholeUpToTheLineThatDidNotFitAndFailsTheRun) {
  const TempFolder dir{"fc-whole-outputs"};
  const Ended e = runFakecall({"run", "--headless", "--quiet", "--content", quietContent(dir).string(), "--script",
                               loggingScript(dir, 1, 20, 0.5).string(), "--log-jsonl", "/dev/full"},
                              dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_THAT(e.err, HasSubstr("error: /dev/full: the log could not be written (No space left on device)\n"));
}

TEST(WholeLogLines, ALineCutByAFullDiskIsTakenBackAndNoLaterLineIsWritten) {
  const TempFolder dir{"fc-whole-outputs"};
  const fs::path path = dir / "log.jsonl";
  // The file may grow to 1,080 bytes: ten lines of 100 bytes fit, the eleventh is cut at 80,
  // and a line of 61 bytes after it would fit again.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1080;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  bool closed = true;
  {
    Log log;
    log.setTerminal(nullptr);
    EXPECT_TRUE(log.openJsonl(path.string()));
    const std::string message(44, 'm');  // a line of 100 bytes at frame 0
    for (int i = 0; i < 11; ++i) log.info(message);
    log.info("short");  // 61 bytes: comes after a lost line
    closed = log.closeJsonl(&error);
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(closed);
  EXPECT_EQ(error, path.string() + ": the log could not be written (File too large)");
  const std::string text = readFile(path);
  EXPECT_EQ(text.size(), 1000u);
  expectWholeLines(text);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
}

// ---- the demo's summary

TEST(DemoSummary, ASoundFileCutByAFullDiskIsRemovedLeftUnnamedAndFailsTheDemo) {
  const TempFolder dir{"fc-whole-outputs"};
  const fs::path out = dir / "out";
  // No file may grow past 4 MB: the contact sheet (1.4 MB) fits, the sound (11.9 MB) is cut
  // about 21 s into the tour.
  FakecallProcess child({"demo", "--out", out.string()}, dir.path(), 4u << 20);
  ASSERT_TRUE(child.started());
  const Ended e = child.wait();
  EXPECT_EQ(e.exitCode, 1) << e.err;
  EXPECT_FALSE(fs::exists(out / "sound.wav"));
  EXPECT_THAT(e.out, Not(HasSubstr("sound:         " + (out / "sound.wav").string())));
  EXPECT_THAT(e.out, HasSubstr("  sound:         not written ("));
  EXPECT_THAT(e.out, HasSubstr("(the file is removed))\n"));
  // The other files are whole, and named.
  EXPECT_THAT(e.out, HasSubstr("  log (JSONL):   " + (out / "log.jsonl").string() + "\n"));
  EXPECT_THAT(e.out, HasSubstr("  contact sheet: " + (out / "contact-sheet.png").string() + "\n"));
  EXPECT_THAT(e.err, HasSubstr("error: --audio-out: "));
}

TEST(DemoSummary, AFullDiskUnderTheJsonLinesLogSaysItIsNotWhole) {
  const TempFolder dir{"fc-whole-outputs"};
  const fs::path out = dir / "out";
  fs::create_directories(out);
  fs::create_symlink("/dev/full", out / "log.jsonl");
  const Ended e = runFakecall({"demo", "--out", out.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1) << e.err;
  EXPECT_THAT(e.out, HasSubstr("  log (JSONL):   not whole (" + (out / "log.jsonl").string() +
                               ": the log could not be written (No space left on device))\n"));
  EXPECT_THAT(e.out, HasSubstr("  sound:         " + (out / "sound.wav").string() + "\n"));
}

TEST(DemoSummary, NamesEveryFileOfAWholeDemo) {
  const TempFolder dir{"fc-whole-outputs"};
  const fs::path out = dir / "out";
  const Ended e = runFakecall({"demo", "--out", out.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 0) << e.err;
  EXPECT_THAT(e.out, HasSubstr("fakecall demo: 3720 frames, 62.0 s simulated, 1324 log lines (0 warnings, 0 errors), "
                               "292 beats\n"));
  for (const char* f : {"log:           log.txt", "log (JSONL):   log.jsonl", "contact sheet: contact-sheet.png",
                        "sound:         sound.wav"}) {
    const std::string line(f);
    const auto gap = line.find_last_of(' ');
    EXPECT_THAT(e.out, HasSubstr("  " + line.substr(0, gap + 1) + (out / line.substr(gap + 1)).string() + "\n"));
  }
}

}  // namespace
}  // namespace fc
