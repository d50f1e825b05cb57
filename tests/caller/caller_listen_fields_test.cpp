// A listening caller's fields: "listen", "turnPause" (0.3 to 3 s), "fillers" (up to three
// sound files) and "goodbye" ({"text", "voice"}), read and checked as the others are.
#include <gtest/gtest.h>

#include <filesystem>

#include "caller/archive.h"
#include "caller/profile.h"
#include "caller_fixture.h"
#include "engine/audio/clip.h"

namespace fc::caller {
namespace {

using ListenFieldsTest = testing::ProfileDir;

// A complete, valid profile with the given fields added at its end, so whatever is refused must be
// due to those fields.
std::string with(const std::string& fields) {
  return R"({"name": "Lena", "photo": "photo.png", "messages": [{"ask": "Where are you?", "answer": "Home."}])" +
         (fields.empty() ? std::string() : ", " + fields) + "}";
}

// Both ends of the pause's range, 0.3 and 3, are allowed, and a whole number is accepted as well
// as a fraction. The fields do not depend on each other: "turnPause" and "fillers" are read even
// where the caller does not listen.
TEST_F(ListenFieldsTest, TheFieldsAreReadWithTheirDefaults) {
  const struct {
    const char* id;
    std::string fields;
    bool listen;
    float turnPause;
    std::size_t fillers;
    const char* goodbyeText;
    const char* goodbyeVoice;
  } cases[] = {
      {"none", "", false, 0.7f, 0, "", ""},
      {"on", R"("listen": true)", true, 0.7f, 0, "", ""},
      {"off", R"("listen": false, "turnPause": 1.25)", false, 1.25f, 0, "", ""},
      {"shortest", R"("listen": true, "turnPause": 0.3)", true, 0.3f, 0, "", ""},
      {"longest", R"("listen": true, "turnPause": 3)", true, 3.0f, 0, "", ""},
      {"three", R"("fillers": ["a1.wav", "hello.wav", "ring.wav"])", false, 0.7f, 3, "", ""},
      {"nofillers", R"("fillers": [])", false, 0.7f, 0, "", ""},
      {"bye", R"("goodbye": {"text": "Bye now.", "voice": "a1.wav"})", false, 0.7f, 0, "Bye now.", "a1.wav"},
      {"byetext", R"("goodbye": {"text": "Bye now.", "voice": null})", false, 0.7f, 0, "Bye now.", ""},
      {"byenull", R"("goodbye": null)", false, 0.7f, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<std::string> errors;
    auto p = readProfile(profile(c.id, with(c.fields)), errors);
    // The message is built only on failure, so errors[0] relies on a refused profile leaving at
    // least one error.
    ASSERT_TRUE(p) << errors[0];
    EXPECT_EQ(p->listen, c.listen);
    // The pause is a float, so the comparison allows for the last bits lost in turning decimal
    // text such as 0.3 into one.
    EXPECT_FLOAT_EQ(p->turnPause, c.turnPause);
    EXPECT_EQ(p->fillers.size(), c.fillers);
    EXPECT_EQ(p->goodbyeText, c.goodbyeText);
    EXPECT_EQ(p->goodbye, c.goodbyeVoice);
    // It is the text that makes a goodbye, not the sound: "byetext" has no voice and still counts
    // as having one.
    EXPECT_EQ(p->hasGoodbye, std::string(c.goodbyeText) != "");
  }
}

// The pauses 0.29 and 3.01 lie just outside the range. List errors carry the index of the bad
// element, counted from 0: in "fillergone" the first sound exists, so the error names fillers[1].
TEST_F(ListenFieldsTest, BadFieldsAreRefusedNamingTheFileAndTheField) {
  const struct {
    const char* id;
    std::string fields;
    // Where the text ends in a colon and a space, only the field is checked and the wording after
    // it is left open.
    std::string error;  // after "DIR/caller.json: "
  } cases[] = {
      {"listenword", R"("listen": "yes")", "listen: must be true or false, not a string"},
      {"tooshort", R"("turnPause": 0.29)", "turnPause: must be a number of seconds from 0.3 to 3"},
      {"toolong", R"("turnPause": 3.01)", "turnPause: must be a number of seconds from 0.3 to 3"},
      {"pausetext", R"("turnPause": "1")", "turnPause: must be a number of seconds from 0.3 to 3"},
      {"four", R"("fillers": ["a1.wav", "a1.wav", "a1.wav", "a1.wav"])", "fillers: 4 sounds; at most 3"},
      {"fillerword", R"("fillers": "a1.wav")", "fillers: must be a list of sound files, not a string"},
      {"fillernumber", R"("fillers": [7])", "fillers[0]: must be a sound file's name, not a number"},
      {"fillergone", R"("fillers": ["a1.wav", "gone.wav"])", "fillers[1]: "},
      {"fillerout", R"("fillers": ["../a1.wav"])", "fillers[0]: '../a1.wav' must be a file name inside the profile folder"},
      {"byeword", R"("goodbye": "Bye")", "goodbye: must be an object {\"text\", \"voice\"}, not a string"},
      {"byenotext", R"("goodbye": {"voice": "a1.wav"})", "goodbye.text: "},
      {"byeextra", R"("goodbye": {"text": "Bye", "after": 2})", "goodbye.after: unknown field (known: text, voice)"},
      {"byevoicegone", R"("goodbye": {"text": "Bye", "voice": "gone.wav"})", "goodbye.voice: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = profile(c.id, with(c.fields));
    std::vector<std::string> errors;
    EXPECT_FALSE(readProfile(dir, errors));
    // One mistake must give one error, and the next line needs an element to look at.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // rfind with position 0 can match only at the very start, so this asks whether the error
    // begins with the expected text.
    EXPECT_EQ(errors[0].rfind(dir + "/caller.json: " + c.error, 0), 0u) << errors[0];
  }
}

// Two steps: readProfile yields the files' names, and loadMedia turns them into clips.
TEST_F(ListenFieldsTest, TheSoundsDecodeWithTheMedia) {
  std::vector<std::string> errors;
  auto p = readProfile(profile("sounds", with(R"("listen": true, "fillers": ["a1.wav", "hello.wav"],
                                               "goodbye": {"text": "Bye", "voice": "ring.wav"})")),
                       errors);
  ASSERT_TRUE(p) << errors[0];
  auto m = loadMedia(*p, errors);
  ASSERT_TRUE(m) << errors[0];
  EXPECT_EQ(m->fillers.size(), 2u);
  ASSERT_TRUE(m->goodbye);
  // The clip is named after its file without the extension, which shows that "ring.wav" went into
  // the goodbye and not one of the fillers.
  EXPECT_EQ(m->goodbye->name(), "ring");
}

// A listening caller carried in one file: its signs and closing line go out and come back.
TEST_F(ListenFieldsTest, AnArchiveCarriesTheSignsAndTheClosingLine) {
  const std::string dir = profile("ada", with(R"("listen": true, "fillers": ["a1.wav", "hello.wav"],
                                               "goodbye": {"text": "Bye", "voice": "ring.wav"})"));
  std::vector<std::string> errors;
  const std::string zip = (root / "ada.zip").string();
  ASSERT_TRUE(exportProfile(dir, zip, errors)) << ::testing::PrintToString(errors);
  std::string error;
  // A folder apart from the original profile. Sounds must lie inside the profile's own folder, so
  // the ones found here can only have come out of the archive.
  const std::string back = (root / "back").string();
  std::filesystem::create_directories(back);
  ASSERT_TRUE(extractArchive(zip, "ada.zip", back, error)) << error;
  auto p = readProfile(back, errors);
  ASSERT_TRUE(p) << ::testing::PrintToString(errors);
  // The names alone would survive in caller.json; decoding shows that the sound files were packed
  // too.
  ASSERT_TRUE(loadMedia(*p, errors)) << ::testing::PrintToString(errors);
  // Compared as a whole list, so the order of the fillers has to survive the trip as well.
  EXPECT_EQ(p->fillers, (std::vector<std::string>{"a1.wav", "hello.wav"}));
  EXPECT_EQ(p->goodbye, "ring.wav");
}

}  // namespace
}  // namespace fc::caller
