/*
 * Writes caller.json folders through the fixture and checks how they are found, read and decoded.
 * readProfile comes first: it checks the JSON, its fields and that the named files exist.
 * loadMedia then decodes those files, so a profile can pass the first step and fail the second.
 * Both report failures as text in the caller's errors vector, while the folder lookup answers with
 * a path or an empty string.
 */
#include <gtest/gtest.h>

#include "caller/profile.h"
#include "caller_fixture.h"

namespace fc::caller {
namespace {

using ProfileTest = testing::ProfileDir;

TEST_F(ProfileTest, AGoodProfileReadsEveryFieldAndDecodesItsFiles) {
  // A ring time of 12 differs from the default of 30, so a reader that ignored the field would
  // fail below.
  const std::string dir = profile("oliver", good("Oliver", 12.0f));
  std::vector<std::string> errors;
  auto p = readProfile(dir, errors);
  // Must stop the test on failure, as p is dereferenced next; the empty check keeps errors[0] from
  // being read when there is none.
  ASSERT_TRUE(p) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(p->id, "oliver");
  EXPECT_EQ(p->name, "Oliver");
  EXPECT_FLOAT_EQ(p->ringFor, 12.0f);
  ASSERT_EQ(p->messages.size(), 2u);
  EXPECT_EQ(p->messages[0].answer, "At the station.");
  EXPECT_EQ(p->messages[0].voice, "a1.wav");
  EXPECT_EQ(p->messages[1].voice, "");
  auto m = loadMedia(*p, errors);
  ASSERT_TRUE(m) << (errors.empty() ? "" : errors[0]);
  EXPECT_TRUE(m->photo && m->ringtone && m->greeting);
  // voices runs parallel to messages: a message without a voice still takes a slot, left null, so
  // the same index fits both lists.
  ASSERT_EQ(m->voices.size(), 2u);
  EXPECT_TRUE(m->voices[0]);
  EXPECT_FALSE(m->voices[1]);
}

TEST_F(ProfileTest, RingForDefaultsToThirtySeconds) {
  // Gives only the required fields, so ringFor has to come from the reader.
  const std::string dir = profile("min", R"({"name": "Min", "photo": "photo.png",
                                             "messages": [{"ask": "Hi", "answer": "Hello"}]})");
  std::vector<std::string> errors;
  auto p = readProfile(dir, errors);
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->ringFor, 30.0f);
}

// Each broken profile is refused with an error naming the file and the field.
TEST_F(ProfileTest, BrokenProfilesNameTheFileAndTheField) {
  std::string eight;
  // Runs for i = 0 to 8 and so builds nine messages, one over the cap of 8; the comma goes before
  // each one but the first.
  for (int i = 0; i < 9; ++i) eight += std::string(i ? "," : "") + R"({"ask": "a", "answer": "b"})";
  // field is the path that must directly follow the file name in the error, with an index inside
  // lists, as in messages[0].voice; what is a fragment expected somewhere in the message.
  const struct {
    const char* id;
    std::string json;
    const char* field;
    const char* what;
  } cases[] = {
      {"noname", R"({"photo": "photo.png", "messages": [{"ask": "a", "answer": "b"}]})", "name", "missing"},
      {"emptyname", R"({"name": " ", "photo": "photo.png", "messages": [{"ask": "a", "answer": "b"}]})", "name", "is empty"},
      {"nophoto", R"({"name": "X", "photo": "gone.png", "messages": [{"ask": "a", "answer": "b"}]})", "photo", "not found"},
      {"escape", R"({"name": "X", "photo": "../photo.png", "messages": [{"ask": "a", "answer": "b"}]})", "photo", "inside the profile folder"},
      {"nomessages", R"({"name": "X", "photo": "photo.png", "messages": []})", "messages", "is empty"},
      {"toomany", R"({"name": "X", "photo": "photo.png", "messages": [)" + eight + "]}", "messages", "at most 8"},
      {"badvoice", R"({"name": "X", "photo": "photo.png", "messages": [{"ask": "a", "answer": "b", "voice": "v.wav"}]})",
       "messages[0].voice", "not found"},
      {"noanswer", R"({"name": "X", "photo": "photo.png", "messages": [{"ask": "a"}]})", "messages[0].answer", "missing"},
      {"badring", R"({"name": "X", "photo": "photo.png", "ringFor": -3, "messages": [{"ask": "a", "answer": "b"}]})",
       "ringFor", "must be a number"},
      {"badvideosound", R"({"name": "X", "photo": "photo.png", "videoSound": "no", "messages": [{"ask": "a", "answer": "b"}]})",
       "videoSound", "must be true or false, not a string"},
      {"nullvideosound", R"({"name": "X", "photo": "photo.png", "videoSound": null, "messages": [{"ask": "a", "answer": "b"}]})",
       "videoSound", "must be true or false, not null"},
      {"badnote", R"({"name": "X", "photo": "photo.png", "note": 5, "messages": [{"ask": "a", "answer": "b"}]})", "note",
       "must be a string, not a number"},
      {"typo", R"({"name": "X", "photo": "photo.png", "nmae": 1, "messages": [{"ask": "a", "answer": "b"}]})", "nmae",
       "unknown field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = profile(c.id, c.json);
    std::vector<std::string> errors;
    EXPECT_FALSE(readProfile(dir, errors));
    // Ends the whole test, not just this case, because errors[0] is read below.
    ASSERT_FALSE(errors.empty());
    const std::string expected = dir + "/caller.json: " + c.field + ": ";
    // rfind with position 0 can match only at the start, so this is a prefix test: any other text
    // gives npos, which is not 0.
    EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.what), std::string::npos) << errors[0];
  }
}

TEST_F(ProfileTest, MalformedJsonAndUndecodableFilesAreReportedWithTheirPlace) {
  const std::string dir = profile("syntax", "{\"name\": \"X\",\n \"photo\": }");
  std::vector<std::string> errors;
  EXPECT_FALSE(readProfile(dir, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("caller.json: line 2"), std::string::npos) << errors[0];

  // A "photo" that exists but is no picture fails when its media is loaded.
  const std::string bad = profile("notapicture", R"({"name": "X", "photo": "ring.wav", "messages": [{"ask": "a", "answer": "b"}]})");
  // The syntax error is still in the vector; without this, errors[0] below would be the old
  // message.
  errors.clear();
  auto p = readProfile(bad, errors);
  ASSERT_TRUE(p);
  EXPECT_FALSE(loadMedia(*p, errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].rfind(bad + "/caller.json: photo: ", 0), 0u) << errors[0];

  // So does a "video" that no decoder reads.
  const std::string noVideo = profile("notavideo", R"({"name": "X", "photo": "photo.png", "video": "caller.json",
                                                       "messages": [{"ask": "a", "answer": "b"}]})");
  errors.clear();
  p = readProfile(noVideo, errors);
  // The video named is caller.json itself, which exists in the folder, so reading succeeds and
  // only decoding can fail.
  ASSERT_TRUE(p);
  EXPECT_FALSE(loadMedia(*p, errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].rfind(noVideo + "/caller.json: video: ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("not a readable video"), std::string::npos) << errors[0];
}

TEST_F(ProfileTest, ACallerIsFoundByIdInTheContentOrAsAFolderAnywhere) {
  const std::string dir = profile("oliver", good());
  EXPECT_EQ(resolveProfileDir(root.string(), "oliver"), dir);
  EXPECT_EQ(resolveProfileDir(root.string(), dir), dir);
  // An unknown id gives an empty string, with no error text.
  EXPECT_EQ(resolveProfileDir(root.string(), "nobody"), "");
  EXPECT_EQ(profileDirs(root.string()), std::vector<std::string>{dir});
}

}  // namespace
}  // namespace fc::caller
