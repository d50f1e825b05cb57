// The espeak-ng voice a line given as words is spoken by: the one it names when espeak-ng has
// it, else the language's own (or that of its nearest shorter form).
#include <gtest/gtest.h>

#include <string>

#include "platform/speech/speech.h"

namespace fc::platform {
namespace {

struct VoiceCase {
  const char* name;
  const char* lang;
  const char* voice;
  std::string spokenBy;
  std::string error;
};
void PrintTo(const VoiceCase& c, std::ostream* os) { *os << c.name; }

class EspeakVoiceTest : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(EspeakVoiceTest, ChoosesTheVoiceOfTheLine) {
  const VoiceCase& c = GetParam();
  std::string error;
  EXPECT_EQ(espeakVoiceFor(c.lang, c.voice, &error), c.spokenBy);
  EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EspeakVoiceTest,
    ::testing::Values(VoiceCase{"ALanguageAsThePageNamesIt", "en-GB", "", "en+f3", ""},
                      VoiceCase{"AnyCaseAndSeparator", "EN_gb", "", "en+f3", ""},
                      VoiceCase{"ANearShorterForm", "de-AT", "", "de+f3", ""},
                      VoiceCase{"ABrowsersVoiceEspeakNgLacks", "fr-FR", "Amelie", "fr+f3", ""},
                      VoiceCase{"AnEspeakNgVoiceWithItsVariant", "en-GB", "de+m3", "de+m3", ""},
                      VoiceCase{"AnEspeakNgVoiceAlone", "en-GB", "de", "de", ""},
                      VoiceCase{"ALanguageWithoutAVoice", "xx", "", "", "espeak-ng has no voice for 'xx'"},
                      VoiceCase{"AnEmptyLanguage", "", "", "", "espeak-ng has no voice for ''"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fc::platform
