// `caller new`: the espeak-ng voice that speaks a caller's texts, from --language (the
// user's locale by default) and --voice-gender, and the note in caller.json that names it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/caller_new.h"
#include "caller/profile.h"
#include "platform/speech/speech.h"

#include "caller_new_texts.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using fc::testing::readAll;

const std::string kPhoto = fc::testing::kCallerPhoto;

// ---- the locale's language and the language espeak-ng speaks it in

TEST(VoiceLanguage, ALocaleValueGivesItsLanguageInEspeakForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "de-de"}, {"pt_BR", "pt-br"}, {"sr_RS@latin", "sr-rs"}, {"fr.ISO-8859-1", "fr"},
      {"en_GB.UTF-8@euro", "en-gb"}, {"C", ""}, {"C.UTF-8", ""}, {"POSIX", ""}, {"", ""},
  };
  for (const auto& [value, language] : cases) EXPECT_EQ(platform::localeLanguage(value), language) << value;
}

TEST(VoiceLanguage, ALanguageIsSpokenByItselfElseByItsShorterForm) {
  const std::vector<std::string> have{"de", "en-gb", "en-us", "pt", "pt-br"};
  const std::pair<const char*, const char*> cases[] = {
      {"de", "de"},       {"de-at", "de"}, {"pt-br", "pt-br"}, {"pt-pt", "pt"}, {"en-us", "en-us"},
      {"en-ie", ""},  // no plain "en" in this list: never another English by guess
      {"d", ""},          {"xx", ""},      {"", ""},
  };
  for (const auto& [wanted, spoken] : cases) EXPECT_EQ(platform::matchLanguage(wanted, have), spoken) << wanted;
}

TEST(VoiceLanguage, NearLanguagesShareTheBaseElseAreOneLetterOff) {
  const std::vector<std::string> have{"da", "de", "el", "en-gb", "en-us", "es", "pt-br"};
  EXPECT_THAT(platform::nearLanguages("en-ie", have), ::testing::ElementsAre("en-gb", "en-us"));
  EXPECT_THAT(platform::nearLanguages("ge", have), ::testing::ElementsAre("de"));
  EXPECT_THAT(platform::nearLanguages("dx", have), ::testing::ElementsAre("da", "de"));
  EXPECT_THAT(platform::nearLanguages("qqq", have), ::testing::ElementsAre());
}

TEST(VoiceLanguage, TheVoiceOfALanguageIsMaleOrFemaleByItsVariant) {
  EXPECT_EQ(platform::voiceFor("de", platform::VoiceGender::Male), "de+m3");
  EXPECT_EQ(platform::voiceFor("de", platform::VoiceGender::Female), "de+f3");
}

// Each language by the voice file espeak-ng is asked for, which is not always its own name.
TEST(VoiceLanguage, EspeakNgListsTheLanguagesItSpeaksEachWithTheVoiceThatSpeaksIt) {
  std::string error;
  const std::map<std::string, std::string> voices = platform::speechVoices(&error);
  ASSERT_FALSE(voices.empty()) << error;
  const std::pair<const char*, const char*> cases[] = {
      {"de", "de"}, {"en-us", "en-us"}, {"en-gb", "en"}, {"fr-fr", "fr"}, {"fr", "fr"}, {"pt-br", "pt-br"},
  };
  for (const auto& [language, voice] : cases) {
    const auto at = voices.find(language);
    ASSERT_NE(at, voices.end()) << language;
    EXPECT_EQ(at->second, voice) << language;
  }
  EXPECT_EQ(voices.count("variant"), 0u);
}

// ---- the command

// Sets the locale's variables for the test and puts back what they were.
class LocaleScope {
 public:
  LocaleScope(const char* all, const char* messages, const char* lang) {
    set("LC_ALL", all);
    set("LC_MESSAGES", messages);
    set("LANG", lang);
  }
  ~LocaleScope() {
    for (auto& [name, value] : saved_) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }

 private:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class CallerVoiceTest : public ::testing::Test {
 protected:
  int make(const std::string& folder, std::vector<std::string> more) {
    std::vector<std::string> args{(root / folder).string(), "--name", "Jonas", "--photo", kPhoto,
                                  "--greeting", "Hallo, kannst du mich sehen?"};
    args.insert(args.end(), more.begin(), more.end());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int rc = callerNewCommand(args);
    err = ::testing::internal::GetCapturedStderr();
    out = ::testing::internal::GetCapturedStdout();
    return rc;
  }
  // The note of the profile written in `folder`.
  std::string note(const std::string& folder) {
    std::vector<std::string> errors;
    auto p = caller::readProfile((root / folder).string(), errors);
    return p ? p->note : "(no profile: " + (errors.empty() ? std::string() : errors[0]) + ")";
  }
  bool nothingWritten() const { return fs::is_empty(root.path()); }

  const testing::TempFolder root{"fc-caller-voice"};
  std::string out, err;
};

TEST_F(CallerVoiceTest, AGermanCallerGetsAGermanVoiceAndTheGenderChangesItsVariant) {
  LocaleScope locale(nullptr, nullptr, "C.UTF-8");
  ASSERT_EQ(make("de-f", {"--language", "de"}), 0) << err;
  ASSERT_EQ(make("de-m", {"--language", "de", "--voice-gender", "male"}), 0) << err;
  ASSERT_EQ(make("en", {}), 0) << err;
  EXPECT_EQ(note("de-f"), "Greeting and answers spoken by espeak-ng, voice de+f3");
  EXPECT_EQ(note("de-m"), "Greeting and answers spoken by espeak-ng, voice de+m3");
  EXPECT_EQ(note("en"), "Greeting and answers spoken by espeak-ng, voice en-us+f3");
  // The same greeting in three voices: three different recordings.
  const std::string f = readAll(root / "de-f" / "greeting.wav"), m = readAll(root / "de-m" / "greeting.wav"),
                    e = readAll(root / "en" / "greeting.wav");
  EXPECT_GT(f.size(), 44u);
  EXPECT_NE(f, m);
  EXPECT_NE(f, e);
  EXPECT_EQ(err, "");
}

TEST_F(CallerVoiceTest, ALanguageIsTakenInAnyCaseWithEitherSeparator) {
  ASSERT_EQ(make("br", {"--language", "pt_BR", "--voice-gender", "female"}), 0) << err;
  EXPECT_EQ(note("br"), "Greeting and answers spoken by espeak-ng, voice pt-br+f3");
  ASSERT_EQ(make("at", {"--language", "DE-AT", "--greeting", ""}), 0) << err;
  EXPECT_EQ(note("at"), "Answers spoken by espeak-ng, voice de+f3");
}

TEST_F(CallerVoiceTest, WithoutALanguageTheLocaleChoosesItAndEnglishIsTheFallback) {
  const struct {
    const char* name;
    const char *all, *messages, *lang;
    std::string voice, notice;
  } cases[] = {
      {"lang", nullptr, nullptr, "de_DE.UTF-8", "de+f3", ""},
      {"messagesOverLang", nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "fr+f3", ""},
      {"allOverAll", "pt_BR.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "pt-br+f3", ""},
      {"emptyAllIsUnset", "", nullptr, "de_DE.UTF-8", "de+f3", ""},
      {"c", nullptr, nullptr, "C.UTF-8", "en-us+f3", ""},
      {"none", nullptr, nullptr, nullptr, "en-us+f3", ""},
      {"lacking", "xx_YY.UTF-8", nullptr, nullptr, "en-us+f3",
       "fakecall caller new: espeak-ng has no voice for the locale's language 'xx-yy'; speaking English (en-us)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocaleScope locale(c.all, c.messages, c.lang);
    ASSERT_EQ(make(c.name, {}), 0) << err;
    EXPECT_EQ(note(c.name), "Greeting and answers spoken by espeak-ng, voice " + c.voice);
    EXPECT_EQ(err, c.notice);
  }
}

TEST_F(CallerVoiceTest, AVoiceGivenByNameIsUsedAsItIsAndNamedInTheNote) {
  LocaleScope locale(nullptr, nullptr, "de_DE.UTF-8");
  ASSERT_EQ(make("named", {"--voice", "en+m1"}), 0) << err;
  EXPECT_EQ(note("named"), "Greeting and answers spoken by espeak-ng, voice en+m1");
}

// Refused with exit 2 and the usage before anything is spoken or written.
TEST_F(CallerVoiceTest, BadVoiceOptionsAreRefusedBeforeAnythingIsWritten) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--language", "xx"}, "--language: espeak-ng has no voice for 'xx'; `espeak-ng --voices` lists the languages it has"},
      {{"--language", "en-zz", "--voice-gender", "male"}, ""},  // spoken as "en": accepted (see below)
      {{"--language", "ge"}, "--language: espeak-ng has no voice for 'ge' (near ones: be, de, ga, gd, gn, gu, he, ne, te)"},
      {{"--language", "de;rm"}, "--language takes a language code such as de or pt-BR, not 'de;rm'"},
      {{"--language", ""}, ""},  // empty: the locale's (accepted)
      {{"--language", std::string(36, 'a')},
       "--language takes a language code such as de or pt-BR, not '" + std::string(36, 'a') + "'"},
      {{"--voice-gender", "other"}, "--voice-gender takes male or female, not 'other'"},
      {{"--voice-gender", "Male"}, "--voice-gender takes male or female, not 'Male'"},
      {{"--voice", "de+m3", "--language", "de"},
       "--voice names the espeak-ng voice itself; give either it or --language and --voice-gender"},
      {{"--voice", "de+m3", "--voice-gender", "male"},
       "--voice names the espeak-ng voice itself; give either it or --language and --voice-gender"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = "c" + std::to_string(n++);
    SCOPED_TRACE(c.args[1]);
    const int rc = make(folder, c.args);
    if (c.message.empty()) {
      EXPECT_EQ(rc, 0) << err;
      fs::remove_all(root / folder);
      continue;
    }
    EXPECT_EQ(rc, 2);
    EXPECT_THAT(err, StartsWith("fakecall caller new: " + c.message + "\nusage: fakecall caller new DIR"));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(nothingWritten());
  }
}

TEST_F(CallerVoiceTest, HelpNamesTheVoiceOptions) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(callerNewCommand({"--help"}), 0);
  const std::string help = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(help, HasSubstr("  --voice-gender male|female  a male or a female voice of that language (default female)\n"));
  EXPECT_THAT(help, HasSubstr("  --language LANG        the language the texts are spoken in, such as de or pt-BR"));
}

}  // namespace
}  // namespace fc
