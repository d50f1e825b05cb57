// The profile's label, read and checked as the name is and shown under the name on the
// bundled call scene's incoming and answered screens (empty without one); and its videoSound,
// which keeps the video's own sound track from playing on the answered call.
#include <gtest/gtest.h>

#include <filesystem>

#include "caller/profile.h"
#include "caller_fixture.h"
#include "engine/content/audio_source.h"
#include "engine/ui/components.h"
#include "platform/platform.h"

namespace fc::caller {
namespace {

using LabelTest = testing::ProfileDir;

std::string withLabel(const std::string& label) {
  return R"({"name": "Lena", "label": )" + label + R"(, "photo": "photo.png",
             "messages": [{"ask": "Where are you?", "answer": "Home."}]})";
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(LabelTest, ALabelIsReadUpToItsCapAndAbsentBlankOrNullIsNone) {
  const struct {
    const char* id;
    std::string label;  // as JSON; "" leaves the field out
    std::string read;
  } cases[] = {
      {"mobile", R"("Mobile")", "Mobile"},
      {"number", R"("+44 20 7946 0958")", "+44 20 7946 0958"},
      {"fortyaccents", "\"" + repeat("\xc3\xa9", 40) + "\"", repeat("\xc3\xa9", 40)},
      {"emoji", "\"Work \xf0\x9f\x93\x9e\"", "Work \xf0\x9f\x93\x9e"},
      {"blank", R"("  ")", ""},
      {"empty", R"("")", ""},
      {"null", "null", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<std::string> errors;
    auto p = readProfile(profile(c.id, withLabel(c.label)), errors);
    ASSERT_TRUE(p) << errors[0];
    EXPECT_EQ(p->label, c.read);
  }
  std::vector<std::string> errors;
  auto p = readProfile(profile("absent", good("Oliver")), errors);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->label, "");
}

TEST_F(LabelTest, ABadLabelIsRefusedNamingTheFileAndTheField) {
  const struct {
    const char* id;
    std::string label;
    std::string what;
  } cases[] = {
      {"number", "7", "must be a string, not a number"},
      {"list", R"(["Mobile"])", "must be a string, not a list"},
      {"fortyone", "\"" + repeat("\xc3\xa9", 41) + "\"", "has 41 characters; at most 40"},
      {"escape", R"("Mob\u001b[2J")", "holds a control character (U+001B at character 4)"},
      {"twolines", R"("Mobile\nWork")", "holds a control character (U+000A at character 7)"},
      {"c1", R"("Mobile\u0085")", "holds a control character (U+0085 at character 7)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = profile(c.id, withLabel(c.label));
    std::vector<std::string> errors;
    EXPECT_FALSE(readProfile(dir, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], dir + "/caller.json: label: " + c.what);
  }
}

// The bundled call scene, with the chosen caller a profile of the test's own.
class LabelOnTheCallTest : public testing::ProfileDir {
 protected:
  void startCall(const std::string& dir) {
    RuntimeSettings rs;
    rs.contentDir = FAKECALL_SOURCE_CONTENT;
    world = std::make_unique<fc::testing::World>(nullptr, rs);
    platform::install(*world->rt);
    std::vector<std::string> errors;
    ASSERT_TRUE(world->rt->catalog().loadSettings(FAKECALL_SOURCE_CONTENT, errors)) << errors[0];
    world->rt->catalog().setValue("caller", dir);
    ASSERT_TRUE(world->start("call"));
    world->frames(3);
  }
  std::string text(const std::string& path) {
    Text* t = world->component<Text>(path);
    return t ? t->text : "(no text at " + path + ")";
  }
  void answer() {
    world->find("Canvas/Incoming")->setActive(false);
    world->find("Canvas/Answered")->setActive(true);
    world->frames(3);
  }
  std::unique_ptr<fc::testing::World> world;
};

TEST_F(LabelOnTheCallTest, TheLabelIsShownUnderTheNameWhenItRingsAndWhenItIsAnswered) {
  startCall(profile("lena", withLabel(R"("Mobile")")));
  EXPECT_EQ(text("Canvas/Incoming/CallerName"), "Lena");
  EXPECT_EQ(text("Canvas/Incoming/Status/CallerLabel"), "Mobile");
  answer();
  EXPECT_EQ(text("Canvas/Answered/CallerName"), "Lena");
  EXPECT_EQ(text("Canvas/Answered/Clock/CallerLabel"), "Mobile");
}

TEST_F(LabelOnTheCallTest, WithoutALabelNothingIsShownUnderTheName) {
  startCall(profile("oliver", good("Oliver")));
  EXPECT_EQ(text("Canvas/Incoming/CallerName"), "Oliver");
  EXPECT_EQ(text("Canvas/Incoming/Status/CallerLabel"), "");
  answer();
  EXPECT_EQ(text("Canvas/Answered/Clock/CallerLabel"), "");
}

// A name holding the label's placeholder is shown as it is, never expanded.
TEST_F(LabelOnTheCallTest, ANameIsNeverTakenForAFormat) {
  startCall(profile("odd", R"({"name": "Al {label}", "label": "Work", "photo": "photo.png",
                               "messages": [{"ask": "a", "answer": "b"}]})"));
  EXPECT_EQ(text("Canvas/Incoming/CallerName"), "Al {label}");
  EXPECT_EQ(text("Canvas/Incoming/Status/CallerLabel"), "Work");
}

// The answered call plays the video's sound track on the music bus (nothing else plays
// here: the ringtone is stopped and no greeting is asked for), unless videoSound is false.
TEST_F(LabelOnTheCallTest, VideoSoundFalseLeavesTheVideosSoundTrackOut) {
  const struct {
    const char* id;
    const char* field;
    std::size_t voices;
  } cases[] = {{"withsound", "", 1}, {"soundon", R"("videoSound": true, )", 1}, {"soundoff", R"("videoSound": false, )", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = profile(c.id, std::string(R"({"name": "Vic", "photo": "photo.png", "video": "v.mkv", )") +
                                              c.field + R"("messages": [{"ask": "a", "answer": "b"}]})");
    std::filesystem::copy_file(std::string(FAKECALL_TEST_DATA) + "/clock_25fps_2s.mkv", dir + "/v.mkv");
    startCall(dir);
    world->component<audio::AudioSource>("Ringtone")->Stop();
    answer();
    EXPECT_EQ(world->rt->audio().playingCount(), c.voices);
    EXPECT_FLOAT_EQ(world->rt->audio().duckGain(), 1.0f);
    EXPECT_TRUE(world->errors().empty()) << world->errors()[0];
  }
}

}  // namespace
}  // namespace fc::caller
