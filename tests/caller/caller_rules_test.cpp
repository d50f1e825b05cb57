// The rules a caller is held to wherever it is made (the desktop's commands, the phone's
// page): the texts' caps and characters as the profile reader checks them, the table the page
// reads them from, and the id a caller's name gives.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "caller/profile.h"
#include "caller_fixture.h"

namespace fc::caller {
namespace {

using RulesTest = testing::ProfileDir;

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// caller.json with `name`, the ask, the answer and the greeting's words as given (JSON texts).
std::string doc(const std::string& name, const std::string& ask = "\"a\"", const std::string& answer = "\"b\"",
                const std::string& greeting = "\"Hi\"") {
  return R"({"name": )" + name + R"(, "photo": "photo.png", "greetingSpeak": {"text": )" + greeting +
         R"(, "lang": "en-GB"}, "messages": [{"ask": )" + ask + R"(, "answer": )" + answer + "}]}";
}

TEST_F(RulesTest, TextsAreTakenUpToTheirCapsAndRefusedOneOver) {
  const std::string e = "\xc3\xa9";  // one character of two bytes
  const struct {
    const char* id;
    std::string json;
    std::string error;  // after "DIR/caller.json: "; "" when taken
  } cases[] = {
      {"name64", doc("\"" + repeat(e, 64) + "\""), ""},
      {"name65", doc("\"" + repeat(e, 65) + "\""), "name: has 65 characters; at most 64"},
      {"ask200", doc("\"N\"", "\"" + repeat("a", 200) + "\""), ""},
      {"ask201", doc("\"N\"", "\"" + repeat("a", 201) + "\""), "messages[0].ask: has 201 characters; at most 200"},
      {"answer500", doc("\"N\"", "\"a\"", "\"" + repeat("b", 500) + "\""), ""},
      {"answer501", doc("\"N\"", "\"a\"", "\"" + repeat("b", 501) + "\""),
       "messages[0].answer: has 501 characters; at most 500"},
      {"greeting500", doc("\"N\"", "\"a\"", "\"b\"", "\"" + repeat("g", 500) + "\""), ""},
      {"greeting501", doc("\"N\"", "\"a\"", "\"b\"", "\"" + repeat("g", 501) + "\""),
       "greetingSpeak.text: has 501 characters; at most 500"},
      // Line breaks: in the texts of a bubble or of speech, never in the name's one line.
      {"asklines", doc("\"N\"", R"("Where\nare you?")"), ""},
      {"namelines", doc(R"("Ada\nLovelace")"), "name: holds a control character (U+000A at character 4)"},
      {"nameesc", doc(R"("Ada\u001b[2J")"), "name: holds a control character (U+001B at character 4)"},
      {"namebel", doc(R"("\u0007Ada")"), "name: holds a control character (U+0007 at character 1)"},
      {"namenul", doc(R"("Ad\u0000a")"), "name: holds a control character (U+0000 at character 3)"},
      {"answeresc", doc("\"N\"", "\"a\"", R"("b\u001b")"),
       "messages[0].answer: holds a control character (U+001B at character 2)"},
      {"askc1", doc("\"N\"", R"("a\u009b")"), "messages[0].ask: holds a control character (U+009B at character 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = profile(c.id, c.json);
    std::vector<std::string> errors;
    const auto p = readProfile(dir, errors);
    if (c.error.empty()) {
      EXPECT_TRUE(p) << (errors.empty() ? "" : errors[0]);
    } else {
      EXPECT_FALSE(p);
      EXPECT_EQ(errors, std::vector<std::string>{dir + "/caller.json: " + c.error});
    }
  }
}

// A name of a million characters, or of a hundred thousand marks on one letter, is refused
// at once, by its count.
TEST_F(RulesTest, AHugeNameIsRefusedQuickly) {
  const struct {
    const char* id;
    std::string name;
    const char* error;
  } cases[] = {
      {"million", repeat("x", 1000000), "name: has 1000000 characters; at most 64"},
      {"marks", "a" + repeat("\xcc\x81", 100000), "name: has 100001 characters; at most 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = profile(c.id, doc("\"" + c.name + "\""));
    std::vector<std::string> errors;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(readProfile(dir, errors));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(errors, std::vector<std::string>{dir + "/caller.json: " + c.error});
    EXPECT_LT(ms, 1000.0);
  }
}

TEST(CallerRules, TheTableHoldsEveryCapAndRange) {
  EXPECT_EQ(rulesJson(),
            R"({"nameChars": 64, "labelChars": 40, "askChars": 200, "answerChars": 500, "greetingChars": 500, )"
            R"("messages": 8, "photoBytes": 16777216, "photoSide": 4096, "videoBytes": 2147483648, )"
            R"("soundBytes": 134217728, "zipBytes": 2684354560, "required": ["name", "photo", "messages"], )"
            R"("ringFor": {"min": 1, "max": 600, "default": 30}, "turnPause": {"min": 0.3, "max": 3, "default": 0.7}, )"
            R"("fillers": 3})");
}

TEST(CallerRules, AnIdKeepsTheNamesLettersReadable) {
  const auto none = [](const std::string&) { return false; };
  const struct {
    const char* name;
    const char* id;
  } cases[] = {
      {"J\xc3\xbcrgen M\xc3\xbcller", "jurgen-muller"},                   // precomposed
      {"Ju\xcc\x88rgen Mu\xcc\x88ller", "jurgen-muller"},                 // decomposed
      {"Stra\xc3\x9f" "e", "strasse"},
      {"\xc5\x81\xc3\xb3\x64\xc5\xba", "lodz"},                           // Łódź
      {"Fran\xc3\xa7ois \xc3\x86sop \xc3\x98stergaard", "francois-aesop-ostergaard"},
      {"\xc8\x98tefan \xc8\x9a" "epe\xc8\x99", "stefan-tepes"},             // Ștefan Țepeș
      {"Nguy\xe1\xbb\x85n", "nguyen"},                                     // Nguyễn
      {"\xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9", "\xd0\xb4\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9"},  // Дмитрий
      {"\xce\x9d\xce\xaf\xce\xba\xce\xbf\xcf\x82", "\xce\xbd\xce\xaf\xce\xba\xce\xbf\xcf\x82"},  // Νίκος
      {"\xe7\x8e\x8b\xe8\x8a\xb3", "\xe7\x8e\x8b\xe8\x8a\xb3"},           // 王芳, kept as it is
      {"\xe7\x8e\x8b\xe3\x80\x80\xe8\x8a\xb3", "\xe7\x8e\x8b-\xe8\x8a\xb3"},  // an ideographic space
      {"  Dr. Ada   O'Neil!  ", "dr-ada-o-neil"},
      {"R2-D2", "r2-d2"},
      {"\xef\xbc\xa1\xef\xbd\x84\xef\xbd\x81", "ada"},                      // full-width Ada
      {"Mum \xe2\x9d\xa4\xef\xb8\x8f", "mum"},                              // a heart and its selector
      {"\xf0\x9f\x93\x9e\xf0\x9f\x93\x9e", "caller"},                        // nothing but symbols
      {"", "caller"},
      {"Ada\x1b[2J", "ada-2j"},
      {"\xff\xfe" "Ada", "ada"},                                            // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(callerId(c.name, none), c.id);
  }
}

TEST(CallerRules, AnIdIsAtMostFortyCharactersAndCutBetweenWords) {
  const auto none = [](const std::string&) { return false; };
  const std::string forty(40, 'a');
  EXPECT_EQ(callerId(forty, none), forty);
  EXPECT_EQ(callerId(forty + "b", none), forty);
  EXPECT_EQ(callerId(std::string(39, 'a') + " b", none), std::string(39, 'a'));  // no '-' left at the end
  EXPECT_EQ(callerId(std::string(38, 'a') + " bc", none), std::string(38, 'a') + "-b");
  EXPECT_EQ(callerId(std::string(39, 'a') + "\xc3\x9f", none), std::string(39, 'a'));  // "ss" does not fit
  // Letters of four bytes: 25 of them fill the 100 bytes an id may have.
  EXPECT_EQ(callerId(repeat("\xf0\xa0\x80\x80", 30), none), repeat("\xf0\xa0\x80\x80", 25));
  EXPECT_EQ(callerId(repeat("a", 1000000), none), forty);
}

TEST(CallerRules, AnIdIsUniqueAgainstWhatIsKept) {
  const struct {
    std::set<std::string> kept;
    const char* id;
  } cases[] = {
      {{}, "emma"},
      {{"emma"}, "emma-2"},
      {{"emma", "emma-2"}, "emma-3"},
      {{"emma-2"}, "emma"},
      {{"emma", "emma-3"}, "emma-2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(callerId("Emma", [&](const std::string& id) { return c.kept.count(id) > 0; }), c.id);
  }
}

}  // namespace
}  // namespace fc::caller
