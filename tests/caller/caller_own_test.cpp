// The user's own callers (a second folder of profiles made on the device) and the spoken
// answers of a message ("speak").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "caller/profile.h"
#include "caller/session.h"
#include "caller_fixture.h"

namespace fc::caller {
namespace {

// Two folders of profiles: the bundled ones under root and the user's own in a folder beside it. A
// test writes its profiles first and then calls start(); what is added or deleted later is seen
// after reload().
class OwnCallersTest : public testing::ProfileDir {
 protected:
  void SetUp() override {
    ProfileDir::SetUp();
    own = root.string() + "_own";
    // Clears what an earlier, interrupted run may have left, which would otherwise show up as
    // extra callers.
    std::filesystem::remove_all(own);
  }
  void TearDown() override {
    // The run ends before its folder is deleted, so nothing of it is still at work on those files.
    world.reset();
    std::filesystem::remove_all(own);
  }
  // own/callers/<id>/ as profile() makes them in the content.
  std::string ownProfile(const std::string& id, const std::string& json) {
    // profile() can only write among the bundled callers, so the folder is made there under a
    // passing name and then moved, leaving nothing behind. The move cannot replace a folder that
    // has files in it, so each id is to be used once per test.
    const std::string made = profile(".made-" + id, json);
    std::filesystem::create_directories(own / "callers");
    std::filesystem::rename(made, own / "callers" / id);
    return (own / "callers" / id).string();
  }
  void start() {
    RuntimeSettings rs;
    rs.contentDir = root.string();
    world = std::make_unique<fc::testing::World>(nullptr, rs);
    // Set before the scene starts, so the session finds the second folder when it loads its
    // callers.
    world->rt->catalog().setValue("ownCallers", own.string());
    world->scene("menu", R"({"objects": []})");
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(world->start("menu"));
  }
  CallSession& session() { return CallSession::in(*world->rt); }
  // Lists the callers from the current one onwards. After count() steps next() has come full
  // circle, so the choice is the same as before the call.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < session().count(); ++i) {
      out.push_back(session().current()->profile.name);
      session().next();
    }
    return out;
  }

  std::filesystem::path own;
  std::unique_ptr<fc::testing::World> world;
};

TEST_F(OwnCallersTest, NextCallerGoesThroughTheBundledCallersThenTheOwnOnes) {
  profile("bea", good("Bea"));
  profile("cal", good("Cal"));
  // Zoe is made before Ann but listed after her, so the order within the folder does not follow
  // creation.
  ownProfile("zoe", good("Zoe"));
  ownProfile("ann", good("Ann"));
  start();
  EXPECT_EQ(names(), (std::vector<std::string>{"Bea", "Cal", "Ann", "Zoe"}));
  EXPECT_EQ(session().current()->profile.dir, root.string() + "/callers/bea");
}

// The broken profile costs only itself: Bea still loads, and the problems name first the file and
// field, then the caller left out.
TEST_F(OwnCallersTest, ABrokenOwnCallerIsLeftOutWithTheErrorsOfABundledOne) {
  profile("bea", good("Bea"));
  const std::string dir = ownProfile("bad", R"({"name": "Bad", "photo": "nope.png", "messages": [{"ask": "a", "answer": "b"}]})");
  // A folder still being written, with a dot in front of its name. It is passed over in silence:
  // neither among the names nor among the problems.
  std::filesystem::create_directories(own / "callers" / ".half.partial");
  std::ofstream(own / "callers" / ".half.partial" / "caller.json") << good("Half");
  start();
  EXPECT_EQ(names(), (std::vector<std::string>{"Bea"}));
  EXPECT_EQ(session().problems(), (std::vector<std::string>{dir + "/caller.json: photo: file 'nope.png' not found",
                                                            "caller 'bad' is left out"}));
}

TEST_F(OwnCallersTest, AReloadFindsCallersSavedAndDeletedSinceAndKeepsTheChosenOne) {
  profile("bea", good("Bea"));
  const std::string ann = ownProfile("ann", good("Ann"));
  start();
  session().next();
  ASSERT_EQ(session().current()->profile.name, "Ann");
  // The session's counter must grow with a reload. The test asks only for a larger value, so the
  // size of the step is free.
  const std::uint64_t before = session().generation();
  ownProfile("abe", good("Abe"));
  session().reload();
  EXPECT_EQ(session().current()->profile.name, "Ann");
  EXPECT_GT(session().generation(), before);
  // The full order is now Bea, Abe, Ann. Ann is still chosen, so the list starts with her and
  // wraps round to Bea.
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bea", "Abe"}));

  std::filesystem::remove_all(ann);  // the chosen one deleted: the first is chosen
  session().reload();
  EXPECT_EQ(session().current()->profile.name, "Bea");
  EXPECT_EQ(session().count(), 2u);
}

using SpeakTest = testing::ProfileDir;

// "voice" inside "speak" may be left out, and a null "speak" counts as none, so the third message
// keeps its recorded sound.
TEST_F(SpeakTest, AnAnswerSpokenByTheDevicesVoicesIsReadAndChecked) {
  const std::string dir = profile("spoken", R"({"name": "S", "photo": "photo.png", "messages": [
      {"ask": "a", "answer": "b", "speak": {"lang": "en-GB", "voice": "Daniel"}},
      {"ask": "c", "answer": "d", "speak": {"lang": "fr-FR"}},
      {"ask": "e", "answer": "f", "voice": "a1.wav", "speak": null}]})");
  std::vector<std::string> errors;
  auto p = readProfile(dir, errors);
  ASSERT_TRUE(p) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(p->messages[0].speakLang, "en-GB");
  EXPECT_EQ(p->messages[0].speakVoice, "Daniel");
  EXPECT_EQ(p->messages[1].speakLang, "fr-FR");
  EXPECT_EQ(p->messages[1].speakVoice, "");
  EXPECT_EQ(p->messages[2].speakLang, "");
  EXPECT_EQ(p->messages[2].voice, "a1.wav");
}

// A language of blanks is refused as empty, and an unknown field is an error that lists the known
// ones, so a misspelt name does not go unnoticed.
TEST_F(SpeakTest, ABadSpeakNamesTheMessageAndTheField) {
  const struct {
    const char* id;
    const char* speak;
    const char* error;
  } cases[] = {
      {"text", R"("en-GB")", "messages[0].speak: must be an object, not a string"},
      {"nolang", R"({"voice": "Daniel"})", "messages[0].speak.lang: missing"},
      {"emptylang", R"({"lang": " "})", "messages[0].speak.lang: is empty"},
      {"numberlang", R"({"lang": 7})", "messages[0].speak.lang: must be a string, not a number"},
      {"numbervoice", R"({"lang": "en-GB", "voice": 7})", "messages[0].speak.voice: must be a string, not a number"},
      {"typo", R"({"lang": "en-GB", "rate": 2})", "messages[0].speak.rate: unknown field (known: lang, voice)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The case's text is inserted as raw JSON, which lets "speak" be a plain string as well as an
    // object.
    const std::string dir = profile(c.id, std::string(R"({"name": "S", "photo": "photo.png", "messages": [
        {"ask": "a", "answer": "b", "speak": )") + c.speak + "}]}");
    std::vector<std::string> errors;
    EXPECT_FALSE(readProfile(dir, errors));
    // The whole list is compared, so a second error for the same mistake would fail too.
    EXPECT_EQ(errors, std::vector<std::string>{dir + "/caller.json: " + c.error});
  }
}

// An answer is spoken from the message's own "answer", but a greeting has no such text beside it,
// so here "text" is required along with "lang". A null "voice" is accepted.
TEST_F(SpeakTest, AGreetingSpokenByTheDevicesVoicesHasItsOwnText) {
  const std::string dir = profile("greets", R"({"name": "G", "photo": "photo.png",
      "greetingSpeak": {"text": "Hi, it's me!", "lang": "de-DE", "voice": null},
      "messages": [{"ask": "a", "answer": "b"}]})");
  std::vector<std::string> errors;
  auto p = readProfile(dir, errors);
  ASSERT_TRUE(p) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(p->greetingText, "Hi, it's me!");
  EXPECT_EQ(p->greetingLang, "de-DE");
  EXPECT_EQ(p->greetingVoice, "");

  const struct {
    const char* id;
    const char* speak;
    const char* error;
  } cases[] = {
      {"notext", R"({"lang": "de-DE"})", "greetingSpeak.text: missing"},
      {"nolang", R"({"text": "Hi"})", "greetingSpeak.lang: missing"},
      {"typo", R"({"text": "Hi", "lang": "de-DE", "pitch": 1})", "greetingSpeak.pitch: unknown field (known: text, lang, voice)"},
      {"list", R"(["Hi"])", "greetingSpeak: must be an object, not a list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string bad = profile(c.id, std::string(R"({"name": "G", "photo": "photo.png", "greetingSpeak": )") + c.speak +
                                              R"(, "messages": [{"ask": "a", "answer": "b"}]})");
    // The vector is shared by all the cases, so it is emptied to keep one case's error out of the
    // next comparison.
    errors.clear();
    EXPECT_FALSE(readProfile(bad, errors));
    EXPECT_EQ(errors, std::vector<std::string>{bad + "/caller.json: " + c.error});
  }
}

}  // namespace
}  // namespace fc::caller
