// The app's name and icon from the settings: what a bystander sees, and every value that
// cannot serve named with the default used instead.
#include "navigation/app_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/png_writer.h"
#include "engine/ui/components.h"
#include "support/temp_folder.h"
#include "support/world.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

// Joins whole strings, where std::string(n, c) can only repeat a single char. The accented letter
// in the name cases takes two bytes in UTF-8, so it has to come through here.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class AppIdentityTest : public ::testing::Test {
 protected:
  // Runs before each test, so each one gets its own content folder. The sizes sit on the edges of
  // the icon rule: 192 is the smallest side accepted and 191 is one short, while 300x200 is large
  // enough both ways and fails only for not being square.
  AppIdentityTest() {
    fs::create_directories(dir / "images");
    picture("images/app_icon.png", 512, 512);
    picture("images/mine.png", 192, 192);
    picture("images/small.png", 191, 191);
    picture("images/wide.png", 300, 200);
    dir.write("images/text.png", "not a picture");
    picture("images/photo.jpg", 256, 256);  // a PNG by its bytes, but not by its name
  }
  // Writes a PNG of one uniform colour, four bytes a pixel, whatever extension the path has.
  // ASSERT_TRUE returns from the enclosing function and so needs a void one; it could not stand in
  // the constructor itself. A failed write ends only this call, and the constructor goes on to the
  // next picture.
  void picture(const std::string& path, int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 128);
    ASSERT_TRUE(writePng((dir / path).string(), width, height, rgba, nullptr));
  }
  // A fresh world whose catalog has loaded settings.json text with these "settings".
  const SceneCatalog& settings(const std::string& values) {
    // Replacing the world destroys the one before it, so a catalog reference from an earlier call
    // must not be kept. Until the first call w is null, which is why the scene tests call
    // settings() before they touch w.
    w = std::make_unique<testing::World>();
    std::vector<std::string> errors;
    // The values are pasted into the JSON as they are, so the caller passes complete members such
    // as "appName": "Calls", quotes included. The path given here is the one that the expected
    // problems begin with.
    EXPECT_TRUE(w->rt->catalog().loadSettingsText(R"({"scenes": {"menu": "scenes/menu.json"}, "settings": {)" +
                                                      values + "}}",
                                                  "content/settings.json", errors))
        << (errors.empty() ? "" : errors[0]);
    return w->rt->catalog();
  }

  // Declared before w, so the folder object is destroyed after the world.
  const testing::TempFolder dir{"fc-identity"};
  std::unique_ptr<testing::World> w;
};

// Each row holds the setting, the name that must come out and the one problem expected. An empty
// problem means that nothing may be reported.
TEST_F(AppIdentityTest, TheNameIsTheSettingUpToThirtyCharacters) {
  struct Case {
    std::string setting, name, problem;
  };
  // The limit is tried from both sides, 30 and 31, with one-byte and two-byte letters. Thirty of
  // the two-byte ones are 60 bytes and still pass, so a count of bytes would fail that row. A name
  // of three spaces is reported as empty, in the same words as "".
  const std::vector<Case> cases = {
      {R"("appName": "Calls")", "Calls", ""},
      {R"("appName": ")" + std::string(30, 'x') + "\"", std::string(30, 'x'), ""},
      // characters, not bytes: thirty two-byte letters are still thirty
      {R"("appName": ")" + repeat("\u00e9", 30) + "\"", repeat("\u00e9", 30), ""},
      {R"("appName": ")" + repeat("\u00e9", 31) + "\"", "Video call",
       "content/settings.json: settings.appName is 31 characters, more than 30; the default \"Video call\" is used"},
      {R"("appName": ")" + std::string(31, 'x') + "\"", "Video call",
       "content/settings.json: settings.appName is 31 characters, more than 30; the default \"Video call\" is used"},
      {R"("appName": "")", "Video call",
       "content/settings.json: settings.appName is empty; the default \"Video call\" is used"},
      {R"("appName": "   ")", "Video call",
       "content/settings.json: settings.appName is empty; the default \"Video call\" is used"},
      {R"("storePageUrl": "x")", "Video call", ""},  // not set: the default, without a word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::vector<std::string> problems;
    EXPECT_EQ(appName(settings(c.setting), &problems), c.name);
    // Compares the whole list, so a second problem, or a repeated one, fails the row as well.
    EXPECT_EQ(problems, c.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.problem});
  }
}

TEST_F(AppIdentityTest, TheIconIsASquarePngOfTheContentOfAtLeast192Pixels) {
  // The tail that each expected problem shares. It is added below only where a problem is
  // expected, so the good icon still compares with an empty list.
  const std::string fallback = "; the default \"images/app_icon.png\" is used";
  struct Case {
    std::string path, icon, problem;
  };
  // Each bad row breaks one rule. photo.jpg is a square of 256 pixels with real PNG bytes, so only
  // its name can rule it out. The empty path is reported without a quoted path.
  const std::vector<Case> cases = {
      {"images/mine.png", "images/mine.png", ""},
      {"images/small.png", "images/app_icon.png",
       "content/settings.json: settings.appIcon \"images/small.png\" is 191x191 pixels, not a square of at least 192"},
      {"images/wide.png", "images/app_icon.png",
       "content/settings.json: settings.appIcon \"images/wide.png\" is 300x200 pixels, not a square of at least 192"},
      {"images/photo.jpg", "images/app_icon.png",
       "content/settings.json: settings.appIcon \"images/photo.jpg\" is not a PNG picture"},
      {"", "images/app_icon.png", "content/settings.json: settings.appIcon is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> problems;
    EXPECT_EQ(appIcon(settings(R"("appIcon": ")" + c.path + "\""), dir.string(), &problems), c.icon);
    EXPECT_EQ(problems, c.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.problem + fallback});
  }
}

// The reason in the parentheses differs from case to case and is left open here; only the text
// before and after it is fixed.
TEST_F(AppIdentityTest, AFileThatIsNoPictureOrNotInTheContentIsNamedWithWhy) {
  for (const std::string path : {"images/text.png", "images/none.png", "../outside.png"}) {
    SCOPED_TRACE(path);
    std::vector<std::string> problems;
    EXPECT_EQ(appIcon(settings(R"("appIcon": ")" + path + "\""), dir.string(), &problems), "images/app_icon.png");
    // Must stop the test on failure, because problems[0] is read next.
    ASSERT_EQ(problems.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(problems[0].rfind("content/settings.json: settings.appIcon \"" + path + "\" is not a picture (", 0), 0u)
        << problems[0];
    EXPECT_TRUE(problems[0].ends_with("); the default \"images/app_icon.png\" is used")) << problems[0];
  }
}

// The Text starts as "placeholder", so finding "Calls" after a single frame shows that AppTitle
// replaced it by then. The settings must be loaded first, since settings() makes the world that
// the scene is added to.
TEST_F(AppIdentityTest, TheMenuTitleShowsTheNameFromItsFirstFrame) {
  settings(R"("appName": "Calls")");
  w->scene("menu", R"({"objects": [{"name": "Title", "components": [
    {"type": "Text", "text": "placeholder"}, {"type": "AppTitle"}]}]})");
  ASSERT_TRUE(w->start("menu"));
  w->frames(1);
  EXPECT_EQ(w->component<Text>("Title")->text, "Calls");
}

// With 31 characters the setting is refused, and the title must show the default rather than the
// long name, a cut form of it or the placeholder.
TEST_F(AppIdentityTest, TheMenuTitleShowsTheDefaultForANameThatCannotServe) {
  settings(R"("appName": ")" + std::string(31, 'x') + "\"");
  w->scene("menu", R"({"objects": [{"name": "Title", "components": [
    {"type": "Text", "text": "placeholder"}, {"type": "AppTitle"}]}]})");
  ASSERT_TRUE(w->start("menu"));
  w->frames(1);
  EXPECT_EQ(w->component<Text>("Title")->text, "Video call");
}

}  // namespace
}  // namespace fc
