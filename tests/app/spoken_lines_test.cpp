// A caller made on the phone, whose greeting and answers are words for the device's voices
// rather than sound files, played on the desktop: each line is heard when it shows, spoken
// once by espeak-ng and found again by the next run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "../caller/zip_maker.h"
#include "engine/audio/clip.h"
#include "fakecall_process.h"

namespace fc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace fc::testing;

// caller.json as the page's "New caller" screen writes it: no ringtone, a greeting and two
// answers "Spoken by the phone" (a browser voice's name that espeak-ng does not have, and none).
constexpr const char* kPhoneCaller = R"({
  "name": "Pat Phone",
  "photo": "photo.png",
  "greetingSpeak": {"text": "Hello, it is me, calling from the phone.", "lang": "en-GB", "voice": "Daniel"},
  "ringFor": 30,
  "messages": [
    {"ask": "Where are you?", "answer": "At the station, by the clock.", "voice": null, "speak": {"lang": "en-GB", "voice": null}},
    {"ask": "Coming?", "answer": "Ja, ich komme gleich nach Hause.", "voice": null, "speak": {"lang": "de-DE", "voice": null}}
  ]
}
)";

// Accepts at 2.5 s; the answers show two seconds after their asks are tapped (6 s and 10 s).
constexpr const char* kScript =
    "at 1.0 permission grant\n"
    "at 1.5 tap \"Canvas/StartCall\"\n"
    "at 2.5 tap \"Canvas/Incoming/Accept\"\n"
    "at 4.0 tap \"Canvas/Answered/Chat/Asks/Message1\"\n"
    "at 8.0 tap \"Canvas/Answered/Chat/Asks/Message2\"\n"
    "at 12.0 quit\n";

// The root mean square of both channels of `clip` from `from` to `to` seconds, full scale 1.
double level(const audio::AudioClip& clip, double from, double to) {
  const auto first = static_cast<std::size_t>(from * audio::AudioClip::kRate) * 2;
  const auto last = std::min(static_cast<std::size_t>(to * audio::AudioClip::kRate) * 2, clip.frames() * 2);
  double sum = 0.0;
  for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(clip.sample(i)) * clip.sample(i);
  return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// The kept files of a cache folder: name -> (inode, modification time in ns).
std::map<std::string, std::pair<ino_t, long long>> kept(const fs::path& dir) {
  std::map<std::string, std::pair<ino_t, long long>> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::stat(it->path().c_str(), &st) == 0)
      out[it->path().filename().string()] = {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return out;
}

class SpokenLinesTest : public ::testing::Test {
 protected:
  SpokenLinesTest() {
    const char* old = std::getenv("XDG_CACHE_HOME");
    hadCache_ = old != nullptr;
    if (old) oldCache_ = old;
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    fs::create_directories(dir_ / "tmp");  // where the run unpacks the zip
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    makeZip(dir_ / "pat.zip",
            {{"caller.json", kPhoneCaller},
             {"photo.png", readBytes(fs::path(FAKECALL_SOURCE_CONTENT) / "images" / "avatar.png")}});
    dir_.write("call.script", kScript);
  }
  ~SpokenLinesTest() override {
    ::unsetenv("TMPDIR");
    if (hadCache_)
      ::setenv("XDG_CACHE_HOME", oldCache_.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
  }

  // Plays the caller with the script; the sound it played.
  std::shared_ptr<const audio::AudioClip> play(const std::string& out) {
    const Ended e = runFakecall({"run", "--headless", "--caller", (dir_ / "pat.zip").string(), "--script",
                                 (dir_ / "call.script").string(), "--audio-out", (dir_ / out).string()},
                                dir_.path());
    EXPECT_EQ(e.exitCode, 0) << e.err;
    EXPECT_THAT(e.err, HasSubstr("] call answered: Pat Phone\n"));
    EXPECT_THAT(e.err, Not(HasSubstr("null audio clip")));
    EXPECT_THAT(e.err, Not(HasSubstr("cannot be spoken")));
    std::string error;
    auto clip = audio::AudioClip::load((dir_ / out).string(), &error, audio::AudioClip::Decode::Whole);
    EXPECT_NE(clip, nullptr) << error;
    return clip;
  }

  // Each line is heard from the moment it shows, and nothing is before it.
  static void expectEachLineHeard(const audio::AudioClip& sound) {
    struct Line {
      const char* what;
      double shows;
    };
    for (const Line& line : {Line{"the greeting", 2.5}, Line{"answer 1", 6.0}, Line{"answer 2", 10.0}}) {
      EXPECT_LT(level(sound, line.shows - 0.45, line.shows - 0.05), 0.001) << line.what << ": sound before it";
      EXPECT_GT(level(sound, line.shows + 0.1, line.shows + 0.5), 0.01) << line.what << " is not heard";
    }
  }

  const TempFolder dir_{"fc-spoken-lines"};
  bool hadCache_ = false;
  std::string oldCache_;
};

TEST_F(SpokenLinesTest, APhoneMadeCallersGreetingAndAnswersAreHeardWhenTheyShow) {
  const auto sound = play("first.wav");
  ASSERT_NE(sound, nullptr);
  expectEachLineHeard(*sound);
  // One file a line, kept under the user's cache.
  EXPECT_EQ(kept(dir_ / "cache" / "fakecall" / "speech").size(), 3u);
}

TEST_F(SpokenLinesTest, ALaterRunSpeaksFromTheKeptFilesWithoutMakingThemAgain) {
  ASSERT_NE(play("first.wav"), nullptr);
  const auto before = kept(dir_ / "cache" / "fakecall" / "speech");
  ASSERT_EQ(before.size(), 3u);
  const auto again = play("second.wav");
  ASSERT_NE(again, nullptr);
  expectEachLineHeard(*again);
  EXPECT_EQ(kept(dir_ / "cache" / "fakecall" / "speech"), before);
}

TEST_F(SpokenLinesTest, AKeptFileThatNoLongerReadsIsSpokenAgain) {
  ASSERT_NE(play("first.wav"), nullptr);
  for (auto& [name, stamp] : kept(dir_ / "cache" / "fakecall" / "speech"))
    dir_.write(dir_ / "cache" / "fakecall" / "speech" / name, "RIFF");
  const auto again = play("second.wav");
  ASSERT_NE(again, nullptr);
  expectEachLineHeard(*again);
}

TEST_F(SpokenLinesTest, ImportingTheCallerSpeaksItsLinesOnceForEveryLaterCall) {
  const fs::path content = dir_ / "content";
  fs::create_directories(content);
  const Ended imported = runFakecall({"caller", "import", (dir_ / "pat.zip").string(), content.string()}, dir_.path());
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  const auto made = kept(dir_ / "cache" / "fakecall" / "speech");
  EXPECT_EQ(made.size(), 3u);
  // The imported caller's call finds them made.
  const Ended run = runFakecall({"run", "--headless", "--caller", (content / "callers" / "pat").string(), "--script",
                                 (dir_ / "call.script").string()},
                                dir_.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("] call answered: Pat Phone\n"));
  EXPECT_EQ(kept(dir_ / "cache" / "fakecall" / "speech"), made);
}

// `check` and `caller list` of the caller's folder: which lines are spoken, and by which voice.
struct ReportCase {
  const char* name;
  const char* from;  // replaced in caller.json by `to`
  const char* to;
  std::string checkOut, checkErr, listOut;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class SpokenLinesReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(SpokenLinesReportTest, CheckAndTheListSayWhichLinesAreSpokenAndWhichCannotBe) {
  const ReportCase& c = GetParam();
  const TempFolder dir{"fc-spoken-report"};
  std::string profile = kPhoneCaller;
  if (*c.from) profile.replace(profile.find(c.from), std::string(c.from).size(), c.to);
  dir.write("pat/caller.json", profile);
  dir.write("pat/photo.png", readBytes(fs::path(FAKECALL_SOURCE_CONTENT) / "images" / "avatar.png"));
  const std::string file = (dir / "pat" / "caller.json").string();
  const Ended check = runFakecall({"check", (dir / "pat").string()}, dir.path());
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.out, file + c.checkOut + (dir / "pat").string() + ": 1 caller profile, no errors\n");
  EXPECT_EQ(check.err, c.checkErr.empty() ? "" : "warning: " + file + c.checkErr);
  const Ended list = runFakecall({"caller", "list", (dir / "pat").string()}, dir.path());
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, c.listOut);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SpokenLinesReportTest,
    ::testing::Values(
        ReportCase{"AllSpoken", "", "",
                   ": spoken by espeak-ng: greeting (en-GB, voice en+f3), answer 1 (en-GB, voice en+f3), "
                   "answer 2 (de-DE, voice de+f3)\n",
                   "", "pat          Pat Phone            2 messages, spoken: greeting, answers 1, 2\n"},
        // A voice espeak-ng has is taken as it is named; a language near one it has is spoken by that one.
        ReportCase{"VoicesAndNearLanguages", R"("lang": "de-DE", "voice": null)", R"("lang": "de-AT", "voice": "de+m3")",
                   ": spoken by espeak-ng: greeting (en-GB, voice en+f3), answer 1 (en-GB, voice en+f3), "
                   "answer 2 (de-AT, voice de+m3)\n",
                   "", "pat          Pat Phone            2 messages, spoken: greeting, answers 1, 2\n"},
        ReportCase{"ALanguageWithoutAVoice", R"("lang": "de-DE")", R"("lang": "xx-YY")",
                   ": spoken by espeak-ng: greeting (en-GB, voice en+f3), answer 1 (en-GB, voice en+f3)\n",
                   ": messages[1].speak: espeak-ng has no voice for 'xx-YY'; this computer leaves answer 2 unspoken\n",
                   "pat          Pat Phone            2 messages, spoken: greeting, answers 1, 2\n"},
        ReportCase{"OnlyTheGreeting", R"("voice": null, "speak": {"lang": "de-DE", "voice": null})", R"("voice": null)",
                   ": spoken by espeak-ng: greeting (en-GB, voice en+f3), answer 1 (en-GB, voice en+f3)\n", "",
                   "pat          Pat Phone            2 messages, spoken: greeting, answer 1\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fc
