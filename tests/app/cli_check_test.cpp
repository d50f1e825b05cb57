// `fakecall check`: every error of every scene, then a count, and a failing exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/ui/components.h"
#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CheckCommandTest : public ::testing::Test {
 protected:
  CheckCommandTest() { fs::create_directories(dir / "scenes"); }
  void write(const std::string& path, const std::string& text) { dir.write(path, text); }
  int check() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int rc = checkCommand(dir.string());
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    return rc;
  }
  const testing::TempFolder dir{"fc-check"};
  std::string out, err;
};

TEST_F(CheckCommandTest, ReportsEveryErrorOfEveryDeclaredSceneAndFails) {
  write("settings.json", R"({"firstScene": "a", "scenes": {"a": "scenes/a.json", "b": "scenes/b.json", "c": "scenes/c.json"}})");
  write("scenes/a.json", R"({"objects": [{"name": "X", "components": [{"type": "Nope"}, {"type": "Text", "size": 3}]}]})");
  write("scenes/b.json", R"({"objects": [{"name": "Y", "components": [{"type": "Image", "sprite": {"asset": "images/gone.png"}},
                                                                        {"type": "Text", "fontSize": "big"}]}]})");
  // c.json is not there at all
  EXPECT_NE(check(), 0);
  // Every error of a scene file gives the line and column of the value it is about.
  for (const char* e : {"scenes/a.json:1:52: object 'X', components[0]: unknown component type 'Nope'",
                        "scenes/a.json:1:86: object 'X', component Text: unknown field 'size'",
                        "scenes/b.json:1:71: object 'Y', component Image, field 'sprite'", "images/gone.png: file not found",
                        "scenes/b.json:2:102: object 'Y', component Text, field 'fontSize': expected a number",
                        "scenes/c.json: cannot read the scene file (", "c.json: file not found)"})
    EXPECT_THAT(err, HasSubstr(e));
  EXPECT_THAT(err, HasSubstr(": 5 errors"));
}

TEST_F(CheckCommandTest, PlacesErrorsOnTheLinesOfAScenePrettyPrinted) {
  write("settings.json", R"({"scenes": {"a": "scenes/a.json"}})");
  write("scenes/a.json", "{\n  \"objects\": [\n    {\"name\": \"X\",\n     \"components\": [\n"
                         "       {\"type\": \"Text\",\n        \"fontSize\": true}]}]}\n");
  EXPECT_NE(check(), 0);
  EXPECT_THAT(err, HasSubstr("scenes/a.json:6:21: object 'X', component Text, field 'fontSize'"));
}

TEST_F(CheckCommandTest, SuggestsTheNameMeantForMistypedTypesFieldsKeysAndOperations) {
  write("settings.json", R"({"scenes": {"a": "scenes/a.json"}})");
  write("scenes/a.json", R"({"objects": [{"name": "X", "childrn": [], "components": [
      {"type": "Imgae"}, {"type": "Text", "fontSiz": 3},
      {"type": "Button", "onClick": [{"target": {"ref": "X"}, "component": "Text", "op": "x"}]},
      {"type": "OpenScenes"},
      {"type": "Button", "onClick": [{"target": {"ref": "X"}, "component": "OpenScenes", "op": "OpenScen", "arg": "a"}]}]}]})");
  EXPECT_NE(check(), 0);
  EXPECT_THAT(err, HasSubstr("unknown component type 'Imgae' (did you mean 'Image'?)"));
  EXPECT_THAT(err, HasSubstr("unknown field 'fontSiz' (did you mean 'fontSize'?)"));
  EXPECT_THAT(err, HasSubstr("unknown key 'childrn' (expected name, active, rect, components, children) (did you mean 'children'?)"));
  EXPECT_THAT(err, HasSubstr("OpenScenes has no operation 'OpenScen' (did you mean 'OpenScene'?)"));
}

TEST_F(CheckCommandTest, FindsAButtonThatOpensASceneNotInTheTable) {
  write("settings.json", R"({"firstScene": "menu", "scenes": {"menu": "scenes/menu.json", "call": "scenes/call.json"}})");
  write("scenes/call.json", R"({"objects": []})");
  write("scenes/menu.json", R"({"objects": [{"name": "Nav", "components": [{"type": "OpenScenes"},
      {"type": "Button", "onClick": [{"target": {"ref": "Nav"}, "component": "OpenScenes", "op": "OpenScene", "arg": "cal"}]},
      {"type": "Button", "onClick": [{"target": {"ref": "Nav"}, "component": "OpenScenes", "op": "OpenScene", "arg": "call"}]}]}]})");
  EXPECT_NE(check(), 0);
  EXPECT_THAT(err, HasSubstr("scenes/menu.json:2:38: object 'Nav', component Button, field 'onClick'[0]: "
                             "OpenScenes.OpenScene names scene 'cal', which is not in the scene table (did you mean 'call'?)"));
  EXPECT_THAT(err, HasSubstr(": 1 error\n"));
}

TEST_F(CheckCommandTest, ReportsEverySettingsError) {
  write("settings.json", R"({"firstScene": "nope", "scenes": {"a": "../a.json"}, "extra": 1})");
  EXPECT_NE(check(), 0);
  EXPECT_THAT(err, HasSubstr("scenes.a: asset path '../a.json' must not leave the content folder"));
  EXPECT_THAT(err, HasSubstr("unknown key 'extra'"));
  EXPECT_THAT(err, HasSubstr("firstScene 'nope' is not one of the declared scenes"));
  EXPECT_THAT(err, HasSubstr(": 3 errors"));
}

TEST_F(CheckCommandTest, PassesCleanContentWithTheSceneCount) {
  write("settings.json", R"({"scenes": {"a": "scenes/a.json", "b": "scenes/b.json"}})");
  write("scenes/a.json", R"({"objects": [{"name": "X", "components": [{"type": "Text", "text": "hi"}]}]})");
  write("scenes/b.json", R"({"objects": []})");
  EXPECT_EQ(check(), 0) << err;
  EXPECT_THAT(out, HasSubstr(": 2 scenes, no errors"));
  EXPECT_EQ(err, "");
}

TEST_F(CheckCommandTest, NamesAnAppNameAndAnAppIconThatCannotServe) {
  write("settings.json", R"({"scenes": {"a": "scenes/a.json"},
    "settings": {"appName": "A name of thirty-one characters", "appIcon": "scenes/a.json"}})");
  write("scenes/a.json", R"({"objects": []})");
  EXPECT_EQ(check(), 1);
  const std::string file = (dir / "settings.json").string();
  EXPECT_THAT(err, HasSubstr("error: " + file + ": settings.appName is 31 characters, more than 30; "
                             "the default \"Video call\" is used\n"));
  EXPECT_THAT(err, HasSubstr("error: " + file + ": settings.appIcon \"scenes/a.json\" is not a PNG picture; "
                             "the default \"images/app_icon.png\" is used\n"));
  EXPECT_THAT(err, HasSubstr(": 2 errors"));
}

TEST_F(CheckCommandTest, ARunWithAnAppNameThatCannotServeWarnsAndShowsTheDefault) {
  write("settings.json", R"({"scenes": {"a": "scenes/a.json"}, "settings": {"appName": " "}})");
  write("scenes/a.json", R"({"objects": [{"name": "Title", "components": [
    {"type": "Text", "text": "placeholder"}, {"type": "AppTitle"}]}]})");
  fs::create_directories(dir / "ads");
  fs::copy_file(fs::path(FAKECALL_SOURCE_CONTENT) / "ads" / "default.json", dir / "ads" / "default.json");
  RunOptions o;
  o.contentDir = dir.string();
  o.headless = true;
  o.quiet = true;
  o.keepLog = true;
  o.frames = 2;
  App app(o);
  ::testing::internal::CaptureStderr();
  const bool started = app.init();
  const int rc = started ? app.run() : 1;
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started) << said;
  EXPECT_EQ(rc, 0) << said;
  std::vector<std::string> warnings;
  for (auto& e : app.runtime().log().entries())
    if (e.level == LogLevel::Warning) warnings.push_back(e.message);
  EXPECT_EQ(warnings, std::vector<std::string>{(dir / "settings.json").string() +
                                               ": settings.appName is empty; the default \"Video call\" is used"});
  EXPECT_EQ(app.runtime().findPath("Title")->getComponent<Text>()->text, "Video call");
}

TEST(CheckCommand, PassesTheBundledContent) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int rc = checkCommand(FAKECALL_SOURCE_CONTENT);
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 0) << err;
}

}  // namespace
}  // namespace fc
