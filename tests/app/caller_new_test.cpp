// `fakecall caller new`: every argument checked before anything is spoken or written, and a
// profile folder that appears whole or not at all, whatever stops the command: a bad file, a
// full disk, SIGINT, SIGTERM or SIGKILL (whose leftover is named and kept, never deleted).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/caller_new.h"
#include "caller/profile.h"

#include "caller_new_texts.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kContent = fc::testing::kCallerContent;
const std::string kPhoto = fc::testing::kCallerPhoto;
const char* kUsageStart = "usage: fakecall caller new DIR --name NAME --photo FILE [--video FILE]\n";

using fc::testing::kLongText;
using fc::testing::readAll;
using fc::testing::repeat;

class CallerNewTest : public ::testing::Test {
 protected:
  // The command in this process: its exit code, with what it printed in out and err.
  int make(const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int rc = callerNewCommand(args);
    err = ::testing::internal::GetCapturedStderr();
    out = ::testing::internal::GetCapturedStdout();
    return rc;
  }
  std::string dir(const std::string& name) const { return (root / name).string(); }

  const testing::TempFolder root{"fc-caller-new"};
  std::string out, err;
};

// ---- arguments: refused with exit 2, a message naming the option, before anything is done

struct Refused {
  const char* name;
  std::vector<std::string> args;  // after the folder root/n
  std::string message;            // the whole first line after "fakecall caller new: "
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class RefusedArgumentTest : public CallerNewTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedArgumentTest, ExitsTwoNamingTheOptionAndLeavesNothing) {
  const Refused& c = GetParam();
  std::vector<std::string> args{dir("n")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(make(args), 2);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(err, "fakecall caller new: " + c.message + "\n" + kUsageStart +
                     "                           [--message \"ASK\" \"ANSWER\"]... [--greeting TEXT]\n"
                     "                           [--ringtone FILE] [--ring-for SECONDS] [--voice ESPEAK_VOICE]\n"
                     "                           [--label TEXT] [--language LANG] [--voice-gender male|female]\n"
                     "                           [--no-video-sound] [--listen [--turn-pause SECONDS] [--goodbye TEXT]]\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(root.entries(), "");
  EXPECT_LT(seconds, 1.0);  // checked before speaking: nothing was spoken
}

std::vector<std::string> named(std::vector<std::string> more) {
  std::vector<std::string> args{"--name", "Nia", "--photo", kPhoto};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

Refused ringFor(const char* name, const std::string& value) {
  return {name, named({"--ring-for", value}), "--ring-for takes seconds from 1 to 600, not '" + value + "'"};
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedArgumentTest,
    ::testing::Values(
        Refused{"NameNotUtf8", {"--name", "bad\xff", "--photo", kPhoto}, "--name is not UTF-8 text (byte 0xFF at byte 4)"},
        Refused{"AskCutShort", named({"--message", "wh\xc3", "fine"}),
                "the ask of --message 1 is not UTF-8 text (byte 0xC3 at byte 3)"},
        Refused{"AnswerASurrogate", named({"--message", "a", "b", "--message", "c", "\xed\xa0\x80"}),
                "the answer of --message 2 is not UTF-8 text (byte 0xED at byte 1)"},
        Refused{"GreetingOverlong", named({"--greeting", "\xc0\xaf"}), "--greeting is not UTF-8 text (byte 0xC0 at byte 1)"},
        Refused{"NameThatClearsTheScreen", {"--name", "Evil\x1b[2J", "--photo", kPhoto},
                "--name holds a control character (U+001B at character 5)"},
        Refused{"NameOnTwoLines", {"--name", "A\nB", "--photo", kPhoto},
                "--name holds a control character (U+000A at character 2)"},
        Refused{"AnswerWithAC1Control", named({"--message", "a", "b\xc2\x9b" "c"}),
                "the answer of --message 1 holds a control character (U+009B at character 2)"},
        Refused{"Label41Characters", named({"--label", repeat("\xc3\xa9", 41)}), "--label has 41 characters; at most 40"},
        Refused{"LabelOnTwoLines", named({"--label", "Mobile\nWork"}),
                "--label holds a control character (U+000A at character 7)"},
        Refused{"LabelNotUtf8", named({"--label", "Mob\xff"}), "--label is not UTF-8 text (byte 0xFF at byte 4)"},
        Refused{"Name65Characters", {"--name", repeat("\xc3\xa9", 65), "--photo", kPhoto},
                "--name has 65 characters; at most 64"},
        Refused{"Ask201Characters", named({"--message", repeat("a", 201), "b"}),
                "the ask of --message 1 has 201 characters; at most 200"},
        Refused{"Answer501Characters", named({"--message", "a", repeat("b", 501)}),
                "the answer of --message 1 has 501 characters; at most 500"},
        Refused{"AnAnswerOf100kB", named({"--message", "a", repeat("b", 100000)}),
                "the answer of --message 1 has 100000 characters; at most 500"},
        Refused{"Greeting501Characters", named({"--greeting", repeat("g", 501)}), "--greeting has 501 characters; at most 500"},
        Refused{"PhotoExtensionNotUtf8", {"--name", "Nia", "--photo", "me.\xff"},
                "--photo: the file name ends in '.\\xff'; a plain extension such as .png or .mp4 is expected"},
        Refused{"VoiceWithAShellWord", named({"--voice", "en;rm"}),
                "--voice takes an espeak-ng voice name such as en-us+m3, not 'en;rm'"},
        Refused{"NineMessages", named({"--message", "1", "1", "--message", "2", "2", "--message", "3", "3", "--message",
                                       "4", "4", "--message", "5", "5", "--message", "6", "6", "--message", "7", "7",
                                       "--message", "8", "8", "--message", "9", "9"}),
                "9 messages; at most 8 fit on the call screen"}),
    [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(Numbers, RefusedArgumentTest,
                         ::testing::Values(ringFor("JustUnderOne", "0.99"), ringFor("JustOver600", "600.5"),
                                           ringFor("Zero", "0"), ringFor("Hex", "0x10"), ringFor("LeadingSpace", " 5"),
                                           ringFor("TrailingSpace", "5 "), ringFor("Exponent", "1e2"),
                                           ringFor("Minus", "-5"), ringFor("Plus", "+5"), ringFor("Infinity", "inf"),
                                           ringFor("NotANumber", "nan"), ringFor("Empty", ""),
                                           ringFor("BareDot", "5."), ringFor("NoWholePart", ".5")),
                         [](const auto& p) { return std::string(p.param.name); });

// How the command line itself is read: options without their values, options it does not
// know, words no option takes.
INSTANTIATE_TEST_SUITE_P(
    Parsing, RefusedArgumentTest,
    ::testing::Values(Refused{"NameWithoutItsValue", {"--photo", kPhoto, "--name"}, "--name needs a value"},
                      Refused{"PhotoWithoutItsValue", {"--name", "Nia", "--photo"}, "--photo needs a value"},
                      Refused{"MessageWithOneText", named({"--message", "Where?"}),
                              "--message needs two texts: the ask and the answer"},
                      Refused{"MessageWithNoText", named({"--message"}),
                              "--message needs two texts: the ask and the answer"},
                      Refused{"UnknownOption", named({"--colour", "red"}), "unknown option '--colour'"},
                      Refused{"ShortUnknownOption", named({"-x"}), "unknown option '-x'"},
                      Refused{"AWordNoOptionTakes", named({"extra"}), "unknown option 'extra'"},
                      Refused{"AThirdTextAfterAMessage", named({"--message", "a", "b", "c"}), "unknown option 'c'"},
                      Refused{"AWordAfterARingTime", named({"--ring-for", "5", "6"}), "unknown option '6'"},
                      Refused{"TheFirstOfTwoRingTimesBad", named({"--ring-for", "0", "--ring-for", "30"}),
                              "--ring-for takes seconds from 1 to 600, not '0'"},
                      Refused{"TheLastOfTwoRingTimesBad", named({"--ring-for", "30", "--ring-for", "601"}),
                              "--ring-for takes seconds from 1 to 600, not '601'"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CallerNewArgs, AValueIsTheNextArgumentWhateverItLooksLike) {
  CallerNewArgs c;
  std::string error;
  ASSERT_TRUE(parseCallerNewArgs({"d", "--name", "-Nia-", "--photo", "--p.png", "--message", "--help", "-h",
                                  "--message", "a", "b", "--label", "x", "--label", "Work", "--ring-for", "5",
                                  "--ring-for", "600", "--no-video-sound"},
                                 c, error))
      << error;
  EXPECT_FALSE(c.help);
  EXPECT_EQ(c.dir, "d");
  EXPECT_EQ(c.name, "-Nia-");
  EXPECT_EQ(c.photo, "--p.png");
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[0], (std::pair<std::string, std::string>{"--help", "-h"}));
  EXPECT_EQ(c.messages[1], (std::pair<std::string, std::string>{"a", "b"}));
  EXPECT_EQ(c.label, "Work");
  EXPECT_EQ(c.ringFor, 600.0);
  EXPECT_FALSE(c.videoSound);
  EXPECT_FALSE(c.voiceGiven);
  ASSERT_TRUE(parseCallerNewArgs({"d", "--name", "N", "--photo", "p.png", "--voice", "en-us+m3"}, c, error)) << error;
  EXPECT_TRUE(c.voiceGiven);
  EXPECT_EQ(c.voice.name, "en-us+m3");
  EXPECT_TRUE(c.videoSound);
  EXPECT_EQ(c.ringFor, 30.0);
}

Refused turnPause(const char* name, const std::string& value) {
  return {name, named({"--listen", "--turn-pause", value}), "--turn-pause takes seconds from 0.3 to 3, not '" + value + "'"};
}

INSTANTIATE_TEST_SUITE_P(Listening, RefusedArgumentTest,
                         ::testing::Values(turnPause("PauseJustUnder", "0.29"), turnPause("PauseJustOver", "3.01"),
                                           turnPause("PauseMinus", "-1"), turnPause("PauseWord", "long"),
                                           Refused{"GoodbyeWithoutListen", named({"--goodbye", "Bye"}),
                                                   "--goodbye and --turn-pause are for a listening caller: add --listen"},
                                           Refused{"PauseWithoutListen", named({"--turn-pause", "1"}),
                                                   "--goodbye and --turn-pause are for a listening caller: add --listen"},
                                           Refused{"Goodbye501Characters", named({"--listen", "--goodbye", repeat("g", 501)}),
                                                   "--goodbye has 501 characters; at most 500"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(CallerNewTest, AFolderWithoutAUsableNameIsAUsageError) {
  EXPECT_EQ(make({"", "--name", "Nia", "--photo", kPhoto}), 2);
  EXPECT_THAT(err, StartsWith("fakecall caller new: '' names no new folder; give the profile folder a name\n"));
  EXPECT_EQ(make({dir(".secret"), "--name", "Nia", "--photo", kPhoto}), 2);
  EXPECT_THAT(err, StartsWith("fakecall caller new: the folder name '.secret' starts with '.'; such folders are "
                              "skipped as hidden\n"));
  EXPECT_EQ(make({dir(repeat("n", 129)), "--name", "Nia", "--photo", kPhoto}), 2);
  EXPECT_THAT(err, StartsWith("fakecall caller new: the folder name has 129 bytes; at most 128\n"));
  EXPECT_EQ(make({dir("bad\xff"), "--name", "Nia", "--photo", kPhoto}), 2);
  EXPECT_THAT(err, StartsWith("fakecall caller new: the folder name is not UTF-8 text (byte 0xFF at byte 4)\n"));
  EXPECT_EQ(make({dir("n.partial"), "--name", "Nia", "--photo", kPhoto}), 2);
  EXPECT_THAT(err, StartsWith("fakecall caller new: the folder name 'n.partial' ends in '.partial'; such folders "
                              "are skipped as unfinished\n"));
  EXPECT_EQ(root.entries(), "");
}

TEST_F(CallerNewTest, HelpIsPrintedOnStandardOutputAndIsNotAnError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {dir("n"), "--name", "Nia", "--help"}}) {
    EXPECT_EQ(make(args), 0) << args.back();
    EXPECT_THAT(out, StartsWith(kUsageStart)) << args.back();
    EXPECT_THAT(out, HasSubstr("--name NAME            shown on the call screens; at most 64 characters\n"));
    EXPECT_EQ(err, "") << args.back();
  }
  EXPECT_EQ(root.entries(), "");
}

// ---- the accepted boundaries, read back as a run reads them

struct Accepted {
  const char* name;
  std::vector<std::string> args;  // after --photo
  float ringFor;
  std::string nameRead, askRead, answerRead;
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class AcceptedArgumentTest : public CallerNewTest, public ::testing::WithParamInterface<Accepted> {};

TEST_P(AcceptedArgumentTest, WritesAProfileThatReadsBack) {
  const Accepted& c = GetParam();
  std::vector<std::string> args{dir("n"), "--photo", kPhoto};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ASSERT_EQ(make(args), 0) << err;
  std::vector<std::string> errors;
  auto p = caller::readProfile(dir("n"), errors);
  ASSERT_TRUE(p) << errors[0];
  EXPECT_EQ(p->ringFor, c.ringFor);
  EXPECT_EQ(p->name, c.nameRead);
  ASSERT_EQ(p->messages.size(), 1u);
  EXPECT_EQ(p->messages[0].ask, c.askRead);
  EXPECT_EQ(p->messages[0].answer, c.answerRead);
  EXPECT_EQ(root.entries(), "n");
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, AcceptedArgumentTest,
    ::testing::Values(
        Accepted{"RingForOne", {"--name", "Nia", "--ring-for", "1"}, 1.0f, "Nia", "Where are you?", "On my way, see you soon!"},
        Accepted{"RingFor600", {"--name", "Nia", "--ring-for", "600"}, 600.0f, "Nia", "Where are you?",
                 "On my way, see you soon!"},
        Accepted{"RingForAFraction", {"--name", "Nia", "--ring-for", "2.5"}, 2.5f, "Nia", "Where are you?",
                 "On my way, see you soon!"},
        Accepted{"Name64Characters", {"--name", repeat("\xc3\xa9", 64)}, 30.0f, repeat("\xc3\xa9", 64), "Where are you?",
                 "On my way, see you soon!"},
        Accepted{"TextsAtTheirCaps",
                 {"--name", "Nia", "--greeting", kLongText, "--message", repeat("a", 200), kLongText},
                 30.0f, "Nia", repeat("a", 200), kLongText},
        Accepted{"LineBreaksInAnAskAndAnAnswer", {"--name", "Nia", "--message", "Where\nare you?", "Here.\nSoon."}, 30.0f,
                 "Nia", "Where\nare you?", "Here.\nSoon."}),
    [](const auto& p) { return std::string(p.param.name); });

// The label is written when given (up to its cap), and left out when not given or blank.
TEST_F(CallerNewTest, ALabelIsWrittenOnlyWhenGiven) {
  const struct {
    const char* folder;
    std::vector<std::string> more;
    std::string label;
    bool written;
  } cases[] = {
      {"mobile", {"--label", "Mobile"}, "Mobile", true},
      {"forty", {"--label", repeat("\xc3\xa9", 40)}, repeat("\xc3\xa9", 40), true},
      {"blank", {"--label", " "}, "", false},
      {"none", {}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<std::string> args{dir(c.folder), "--name", "Nia", "--photo", kPhoto};
    args.insert(args.end(), c.more.begin(), c.more.end());
    ASSERT_EQ(make(args), 0) << err;
    std::vector<std::string> errors;
    auto p = caller::readProfile(dir(c.folder), errors);
    ASSERT_TRUE(p) << errors[0];
    EXPECT_EQ(p->label, c.label);
    EXPECT_EQ(readAll(root / c.folder / "caller.json").find("\"label\"") != std::string::npos, c.written);
  }
}

// --no-video-sound writes "videoSound": false; without it the field is left out (true).
TEST_F(CallerNewTest, NoVideoSoundTurnsTheVideosSoundOff) {
  const std::string video = std::string(FAKECALL_TEST_DATA) + "/clock_25fps_2s.mkv";
  const struct {
    const char* folder;
    bool off;
  } cases[] = {{"off", true}, {"on", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<std::string> args{dir(c.folder), "--name", "Nia", "--photo", kPhoto, "--video", video};
    if (c.off) args.push_back("--no-video-sound");
    ASSERT_EQ(make(args), 0) << err;
    std::vector<std::string> errors;
    auto p = caller::readProfile(dir(c.folder), errors);
    ASSERT_TRUE(p) << errors[0];
    EXPECT_EQ(p->videoSound, !c.off);
    EXPECT_EQ(readAll(root / c.folder / "caller.json").find("\"videoSound\": false") != std::string::npos, c.off);
  }
}

// --listen writes the listening fields and speaks three listening signs (and the closing
// line, with --goodbye); without it none of them is written.
TEST_F(CallerNewTest, ListenWritesTheListeningFieldsAndSpeaksTheSigns) {
  const struct {
    const char* folder;
    std::vector<std::string> more;
    bool listen;
    float turnPause;
    const char* goodbye;
    const char* files;  // the profile's sounds beyond the greeting, answer and ringtone
  } cases[] = {
      {"plain", {}, false, 0.7f, "", ""},
      {"listening", {"--listen"}, true, 0.7f, "", "filler1.wav filler2.wav filler3.wav"},
      {"slow", {"--listen", "--turn-pause", "3", "--goodbye", "Bye for now."}, true, 3.0f, "Bye for now.",
       "filler1.wav filler2.wav filler3.wav goodbye.wav"},
      {"quick", {"--listen", "--turn-pause", "0.3"}, true, 0.3f, "", "filler1.wav filler2.wav filler3.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<std::string> args{dir(c.folder), "--name", "Nia", "--photo", kPhoto};
    args.insert(args.end(), c.more.begin(), c.more.end());
    ASSERT_EQ(make(args), 0) << err;
    std::vector<std::string> errors;
    auto p = caller::readProfile(dir(c.folder), errors);
    ASSERT_TRUE(p) << errors[0];
    EXPECT_EQ(p->listen, c.listen);
    EXPECT_FLOAT_EQ(p->turnPause, c.turnPause);
    EXPECT_EQ(p->goodbyeText, c.goodbye);
    std::string extra;
    for (const char* f : {"filler1.wav", "filler2.wav", "filler3.wav", "goodbye.wav"})
      if (fs::exists(root / c.folder / f)) extra += (extra.empty() ? "" : " ") + std::string(f);
    EXPECT_EQ(extra, c.files);
    EXPECT_EQ(p->fillers.size(), c.listen ? 3u : 0u);
    auto media = caller::loadMedia(*p, errors);
    ASSERT_TRUE(media) << errors[0];
    EXPECT_EQ(media->fillers.size(), c.listen ? 3u : 0u);
  }
}

TEST(ListeningSigns, ThreeWordsInTheVoicesLanguageAndHumsWithoutAList) {
  const struct {
    const char* voice;
    std::array<std::string, 3> words;
  } cases[] = {
      {"en-us+f3", {"mm-hmm", "yes", "right"}}, {"en", {"mm-hmm", "yes", "right"}},
      {"de+m3", {"mhm", "ja", "genau"}},        {"fr", {"mm-hmm", "oui", "d'accord"}},
      {"eu", {"mm", "mhm", "hmm"}},             {"", {"mm", "mhm", "hmm"}},
  };
  for (const auto& c : cases) EXPECT_EQ(listeningSigns(c.voice), c.words) << c.voice;
}

// ---- the folder: named as the user gave it, never half made, never someone's data deleted

TEST_F(CallerNewTest, AFolderGivenWithATrailingSlashIsMade) {
  ASSERT_EQ(make({dir("n8") + "/", "--name", "Nia", "--photo", kPhoto}), 0) << err;
  EXPECT_THAT(out, StartsWith(dir("n8") + "/: caller Nia with 1 message written in "));
  EXPECT_EQ(root.entries(), "n8");
  EXPECT_EQ(root.entries("n8"), "answer1.wav caller.json greeting.wav photo.png ringtone.wav");
}

TEST_F(CallerNewTest, AFolderNameOf128BytesIsMade) {
  ASSERT_EQ(make({dir(repeat("n", 128)), "--name", "Nia", "--photo", kPhoto}), 0) << err;
  EXPECT_EQ(root.entries(), repeat("n", 128));
}

TEST_F(CallerNewTest, ErrorsNameTheUsersFolderAndNothingIsLeftIncludingParentFolders) {
  const std::string target = dir("a/b/n");
  EXPECT_EQ(make({target, "--name", "Nia", "--photo", kPhoto, "--video", kContent + "/settings.json"}), 1);
  EXPECT_THAT(err, StartsWith("fakecall caller new: " + target + "/caller.json: video: " + target + "/video.json: "));
  EXPECT_THAT(err, Not(HasSubstr("partial")));
  EXPECT_EQ(root.entries(), "");
}

TEST_F(CallerNewTest, AnUnfinishedFolderOfAKilledTryIsNamedAndKept) {
  root.write(".keep.partial/notes.txt", "mine");
  EXPECT_EQ(make({dir("keep"), "--name", "Nia", "--photo", kPhoto}), 1);
  EXPECT_EQ(err, "fakecall caller new: " + dir("keep") + ": the unfinished folder of an earlier try that was killed "
                 "is in the way: " + dir(".keep.partial") +
                 " (nothing was deleted; keep what you need from it, remove it, and try again)\n");
  EXPECT_EQ(readAll(root / ".keep.partial" / "notes.txt"), "mine");
  EXPECT_EQ(root.entries(), ".keep.partial");
}

TEST_F(CallerNewTest, AFolderNamedLikeAnOlderPartialOneIsNotTouched) {
  root.write("keep.partial/notes.txt", "mine");
  EXPECT_EQ(make({dir("keep"), "--name", "Nia", "--photo", kPhoto}), 0) << err;
  EXPECT_EQ(readAll(root / "keep.partial" / "notes.txt"), "mine");
  EXPECT_EQ(root.entries(), "keep keep.partial");
}

}  // namespace
}  // namespace fc
