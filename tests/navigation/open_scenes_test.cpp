/*
 * Runs the menu's OpenScenes component in a headless world and checks what it asks of the platform
 * and of the scene runtime. The fixture builds two scenes and plugs in recording services for
 * sharing, opening addresses and permissions; the tests then start the menu, call the component or
 * tap its button, and compare the records and the log. The permission service must be in place
 * before the menu starts, because the camera permission is queried at that point. A scene change
 * asked for in one frame is seen only after the next.
 */
#include "navigation/open_scenes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/log.h"
#include "platform/platform.h"
#include "platform/services/permissions.h"
#include "platform/services/share_sheet.h"
#include "platform/services/url_opener.h"
#include "support/world.h"

namespace fc {
namespace {

using platform::PermissionEvent;
using Kind = PermissionEvent::Kind;
constexpr const char* kCamera = "android.permission.CAMERA";
constexpr const char* kStore = "https://store.example/apps/details?id=fakecall";

// A menu with a navigation behaviour and a button that opens a scene by name, and a
// second scene to go to; the services record what they are asked.
class OpenScenesTest : public ::testing::Test {
 protected:
  // The button's onClick names its own object, so a tap on "Nav" runs OpenScene("call") by way of
  // the scene data, as a direct call through nav() would not.
  OpenScenesTest() {
    w.scene("menu", R"({"objects": [
      {"name": "Nav", "components": [{"type": "OpenScenes"}, {"type": "showbanner"},
        {"type": "Button", "onClick": [{"target": {"ref": "Nav"}, "component": "OpenScenes",
                                        "op": "OpenScene", "arg": "call"}]}]}]})");
    w.scene("call", R"({"objects": [{"name": "Screen"}]})");
    // install() comes first, and the later lines reach the same runtime's services through of().
    // The runtime gets plain pointers; the fixture keeps ownership.
    platform::install(*w.rt).share = &share;
    platform::of(*w.rt).urls = &urls;
    platform::of(*w.rt).storePageUrl = kStore;
  }
  ~OpenScenesTest() override {
    // Members are destroyed in reverse order of declaration, so w would go last, after the
    // services its runtime points to. Ending the runtime here keeps those pointers valid for as
    // long as it lives.
    w.rt.reset();
  }
  // Call this before w.start(), as the menu's start already queries the permission.
  void usePermissions(platform::PermissionPolicy policy) {
    permissions = std::make_unique<platform::HeadlessPermissions>(w.rt->log(), policy);
    platform::of(*w.rt).permissions = permissions.get();
  }
  // Looks the component up on each call. Reloading the menu builds a new one, so a reference kept
  // across a reload would point at the old.
  OpenScenes& nav() { return *w.component<OpenScenes>("Nav"); }
  std::vector<PermissionEvent> permissionEvents() const { return permissions->events(); }

  // Must stay ahead of the services below, whose initialisers use its log.
  testing::World w;
  std::unique_ptr<platform::HeadlessPermissions> permissions;
  platform::HeadlessShareSheet share{w.rt->log()};
  platform::HeadlessUrlOpener urls{w.rt->log()};
};

TEST_F(OpenScenesTest, GrantedPermissionIsQueriedAndNotRequested) {
  usePermissions(platform::PermissionPolicy::Grant);
  // Asking beforehand makes the permission granted by the time the menu starts. This request is
  // the first event in the list; the menu adds only the query, and three frames do not repeat it.
  permissions->request(kCamera);
  ASSERT_TRUE(w.start("menu"));
  w.frames(3);
  const std::vector<PermissionEvent> want = {{Kind::Request, kCamera, true}, {Kind::Query, kCamera, true}};
  EXPECT_EQ(permissionEvents(), want);
}

// Two refusals, each followed by a reload, give query, request, then twice answer, query, request:
// eight events in all. A component that remembered a refusal would leave out the later requests.
TEST_F(OpenScenesTest, MissingPermissionIsRequestedAtEveryStartEvenAfterRefusals) {
  usePermissions(platform::PermissionPolicy::Ask);
  ASSERT_TRUE(w.start("menu"));
  w.frames(1);
  for (int reload = 0; reload < 2; ++reload) {
    permissions->answer(false);
    nav().OpenScene("menu");
    w.frames(2);
  }
  const std::vector<PermissionEvent> oneStart = {{Kind::Query, kCamera, false},
                                                 {Kind::Request, kCamera, false}};
  std::vector<PermissionEvent> want = oneStart;
  for (int reload = 0; reload < 2; ++reload) {
    want.push_back({Kind::Answer, kCamera, false});
    want.insert(want.end(), oneStart.begin(), oneStart.end());
  }
  EXPECT_EQ(permissionEvents(), want);
}

TEST_F(OpenScenesTest, EachShareIsAFreshRequestCarryingOnlyTheStorePageAddress) {
  usePermissions(platform::PermissionPolicy::Grant);
  ASSERT_TRUE(w.start("menu"));
  w.frames(1);
  nav().Share();
  nav().Share();
  // Only the text is set, so comparing whole requests also shows that the other fields were left
  // at their defaults.
  platform::ShareRequest want;
  want.text = kStore;
  ASSERT_EQ(share.requests().size(), 2u);
  EXPECT_EQ(share.requests()[0], want);
  EXPECT_EQ(share.requests()[1], want);
}

TEST_F(OpenScenesTest, RateUsOpensTheSameTextThatShareSends) {
  usePermissions(platform::PermissionPolicy::Grant);
  ASSERT_TRUE(w.start("menu"));
  w.frames(1);
  nav().RateUs();
  nav().Share();
  EXPECT_EQ(urls.opened(), std::vector<std::string>{kStore});
  EXPECT_EQ(share.requests().at(0).text, urls.opened().at(0));
}

TEST_F(OpenScenesTest, RefusedStoreAddressIsNotOpened) {
  // Set before the start, so the menu never runs with the usual address. The refusal has to show
  // in three places: nothing opened, the address recorded as refused and one error logged.
  platform::of(*w.rt).storePageUrl = "file:///etc/passwd";
  usePermissions(platform::PermissionPolicy::Grant);
  ASSERT_TRUE(w.start("menu"));
  w.frames(1);
  nav().RateUs();
  EXPECT_TRUE(urls.opened().empty());
  EXPECT_EQ(urls.refused(), std::vector<std::string>{"file:///etc/passwd"});
  EXPECT_EQ(w.errors().size(), 1u);
}

TEST_F(OpenScenesTest, OpenSceneLogsShowInterOnceAndTheSwitchFollowsNextFrame) {
  usePermissions(platform::PermissionPolicy::Grant);
  ASSERT_TRUE(w.start("menu"));
  w.frames(1);
  ASSERT_TRUE(w.rt->tapObject("Nav"));
  // The line is logged during the tap, while the menu is still the active scene. The count is
  // taken again after the switch to show that the switch itself does not log a second one.
  EXPECT_EQ(w.count("ShowInter"), 1u);
  EXPECT_EQ(w.rt->activeSceneName(), "menu");
  w.frames(1);
  EXPECT_EQ(w.rt->activeSceneName(), "call");
  EXPECT_NE(w.find("Screen"), nullptr);
  EXPECT_EQ(w.count("ShowInter"), 1u);
}

TEST_F(OpenScenesTest, OpenSceneWithTheActiveSceneNameBuildsItAfresh) {
  usePermissions(platform::PermissionPolicy::Grant);
  ASSERT_TRUE(w.start("menu"));
  w.frames(1);
  // The name is the same before and after, so only a changed handle can prove that the scene was
  // built anew.
  const Handle before = nav().handle();
  nav().OpenScene("menu");
  w.frames(1);
  EXPECT_EQ(w.rt->activeSceneName(), "menu");
  EXPECT_NE(nav().handle(), before);
  EXPECT_TRUE(nav().started());
  EXPECT_EQ(permissionEvents().size(), 3u);  // the first request, and one query per start
}

TEST_F(OpenScenesTest, UnknownSceneIsReportedThenShowInterIsStillWritten) {
  usePermissions(platform::PermissionPolicy::Grant);
  ASSERT_TRUE(w.start("menu"));
  w.frames(1);
  // Drops what the start logged, so the two entries below come from this one call and their order
  // can be checked by index.
  w.clearLog();
  nav().OpenScene("../secret");
  const auto& entries = w.rt->log().entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].level, LogLevel::Error);
  EXPECT_NE(entries[0].message.find("../secret"), std::string::npos) << entries[0].message;
  EXPECT_EQ(entries[1].message, "ShowInter");
  w.frames(1);
  EXPECT_EQ(w.rt->activeSceneName(), "menu");
}

}  // namespace
}  // namespace fc
