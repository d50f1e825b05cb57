/*
 * Checks how permission requests are answered, both by a fixed policy without a window and by a
 * dialog that is drawn and tapped. A request is granted, refused or left as an open dialog; an
 * answer settles the oldest open dialog and decides what later queries return. Queries, requests
 * and answers go into an event list and requests also into the log, and the tests read both. The
 * dialog tests draw through TextRecorder first, because the button positions to tap are taken from
 * the recorded text rectangles.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "platform/services/permissions.h"
#include "services_overlay_painter.h"

namespace fc::platform {
namespace {

using Kind = PermissionEvent::Kind;
constexpr const char* kCamera = "android.permission.CAMERA";

class PermissionsTest : public testing::Test {
 protected:
  // Keeps entries in memory and off the terminal, so that logged() has something to search.
  PermissionsTest() {
    log.setTerminal(nullptr);
    log.setKeep(true);
  }
  // The level must match exactly, while the text only has to contain the needle.
  bool logged(LogLevel level, std::string_view needle) const {
    for (const auto& e : log.entries())
      if (e.level == level && e.message.find(needle) != std::string::npos) return true;
    return false;
  }
  Log log;
};

// The state expected right after a single request, before anyone answers.
struct PolicyCase {
  PermissionPolicy policy;
  bool grantedAfterRequest;
  bool dialogOpen;
};

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class PermissionPolicies : public PermissionsTest, public testing::WithParamInterface<PolicyCase> {};

TEST_P(PermissionPolicies, AnswerARequestAsTheirNameSays) {
  HeadlessPermissions perms(log, GetParam().policy);
  // Nothing is granted before a request, not even under the Grant policy.
  EXPECT_FALSE(perms.isGranted(kCamera));
  perms.request(kCamera);
  EXPECT_EQ(perms.isGranted(kCamera), GetParam().grantedAfterRequest);
  EXPECT_EQ(perms.openDialog() != nullptr, GetParam().dialogOpen);
  EXPECT_TRUE(logged(LogLevel::Info, std::string(kCamera) + " requested"));
}

// Under Ask the permission is still not granted while the dialog is open.
INSTANTIATE_TEST_SUITE_P(Policies, PermissionPolicies,
                         testing::Values(PolicyCase{PermissionPolicy::Grant, true, false},
                                         PolicyCase{PermissionPolicy::Deny, false, false},
                                         PolicyCase{PermissionPolicy::Ask, false, true}));

TEST_F(PermissionsTest, AskPolicyKeepsTheDialogOpenUntilAnswered) {
  HeadlessPermissions perms(log, PermissionPolicy::Ask);
  perms.request(kCamera);
  perms.request(kCamera);  // the same dialog is not shown twice
  ASSERT_NE(perms.openDialog(), nullptr);
  EXPECT_EQ(*perms.openDialog(), kCamera);
  EXPECT_TRUE(perms.answer(true));
  // One answer closes everything, which shows that the second request did not queue another
  // dialog.
  EXPECT_EQ(perms.openDialog(), nullptr);
  EXPECT_TRUE(perms.isGranted(kCamera));
  // With no dialog open, an answer is turned down with false and a warning.
  EXPECT_FALSE(perms.answer(true));
  EXPECT_TRUE(logged(LogLevel::Warning, "no permission dialog is open"));
}

TEST_F(PermissionsTest, RefusalIsRememberedAndTheNextRequestAsksAgain) {
  HeadlessPermissions perms(log, PermissionPolicy::Ask);
  perms.request(kCamera);
  perms.answer(false);
  EXPECT_FALSE(perms.isGranted(kCamera));
  perms.request(kCamera);
  // A refusal is not final: the same permission can be asked for again.
  EXPECT_NE(perms.openDialog(), nullptr);
}

TEST_F(PermissionsTest, GrantedPermissionIsNotAskedForAgain) {
  HeadlessPermissions perms(log, PermissionPolicy::Ask);
  perms.request(kCamera);
  perms.answer(true);
  perms.request(kCamera);
  EXPECT_EQ(perms.openDialog(), nullptr);
  EXPECT_TRUE(logged(LogLevel::Info, "already granted"));
}

TEST_F(PermissionsTest, DialogsForDifferentPermissionsAreAnsweredOldestFirst) {
  HeadlessPermissions perms(log, PermissionPolicy::Ask);
  perms.request(kCamera);
  perms.request("android.permission.RECORD_AUDIO");
  // The two answers differ on purpose. If the newest dialog were answered first, the camera would
  // be granted and the recording refused.
  perms.answer(false);
  perms.answer(true);
  EXPECT_FALSE(perms.isGranted(kCamera));
  EXPECT_TRUE(perms.isGranted("android.permission.RECORD_AUDIO"));
}

// isGranted() itself adds an event carrying its result, so an extra check placed between these
// calls would change the expected list.
TEST_F(PermissionsTest, RecordsEveryQueryRequestAndAnswerInOrder) {
  HeadlessPermissions perms(log, PermissionPolicy::Ask);
  perms.isGranted(kCamera);
  perms.request(kCamera);
  perms.answer(true);
  perms.isGranted(kCamera);
  const std::vector<PermissionEvent> want = {{Kind::Query, kCamera, false},
                                             {Kind::Request, kCamera, false},
                                             {Kind::Answer, kCamera, true},
                                             {Kind::Query, kCamera, true}};
  EXPECT_EQ(perms.events(), want);
}

// The name is what follows the last dot, with underscores as spaces and only the first letter
// large; a name without a dot is used whole. Policy names are case-sensitive, and unknown or empty
// ones give no value.
TEST(PermissionNames, ReadAsWordsAndPoliciesParseByName) {
  EXPECT_EQ(readablePermissionName("android.permission.CAMERA"), "Camera");
  EXPECT_EQ(readablePermissionName("android.permission.RECORD_AUDIO"), "Record audio");
  EXPECT_EQ(readablePermissionName("LOCATION"), "Location");
  EXPECT_EQ(parsePermissionPolicy("ask"), PermissionPolicy::Ask);
  EXPECT_EQ(parsePermissionPolicy("grant"), PermissionPolicy::Grant);
  EXPECT_EQ(parsePermissionPolicy("deny"), PermissionPolicy::Deny);
  EXPECT_EQ(parsePermissionPolicy("Grant"), std::nullopt);
  EXPECT_EQ(parsePermissionPolicy(""), std::nullopt);
}

TEST_F(PermissionsTest, WindowDialogShowsTheReadableNameAndSettlesByItsButtons) {
  using testing_support::kCanvas;
  WindowPermissions perms(log);
  EXPECT_FALSE(perms.visible());
  // With no dialog showing, the tap is not taken and remains available to whatever lies beneath.
  EXPECT_FALSE(perms.tap({10, 10}, kCanvas));
  perms.request(kCamera);
  ASSERT_TRUE(perms.visible());

  testing_support::TextRecorder painter;
  perms.draw(painter, kCanvas);
  EXPECT_TRUE(painter.drew("Camera"));
  const auto allow = painter.centreOf("Allow");
  const auto deny = painter.centreOf("Deny");
  // Both are empty optionals if the label was not drawn, so this has to hold before they are
  // dereferenced.
  ASSERT_TRUE(allow && deny);

  EXPECT_TRUE(perms.tap({1, 1}, kCanvas));  // modal: taken, but answers nothing
  EXPECT_TRUE(perms.visible());
  EXPECT_TRUE(perms.tap(*deny, kCanvas));
  EXPECT_FALSE(perms.visible());
  EXPECT_FALSE(perms.isGranted(kCamera));

  perms.request(kCamera);
  // Reuses the position recorded for the first dialog, which relies on the same permission and
  // canvas giving the same layout.
  EXPECT_TRUE(perms.tap(*allow, kCanvas));
  EXPECT_TRUE(perms.isGranted(kCamera));
}

TEST_F(PermissionsTest, TheBackKeyDismissesTheDialogAsADenial) {
  WindowPermissions perms(log);
  // False tells the caller that the key was not used up here.
  EXPECT_FALSE(perms.back());  // nothing open
  perms.request(kCamera);
  ASSERT_TRUE(perms.visible());
  EXPECT_TRUE(perms.back());
  EXPECT_FALSE(perms.visible());
  // The event equals that of a refusal by button. It is read before the isGranted() check below,
  // as queries are recorded as well.
  EXPECT_EQ(perms.events().back(), (PermissionEvent{PermissionEvent::Kind::Answer, kCamera, false}));
  EXPECT_FALSE(perms.isGranted(kCamera));
}

}  // namespace
}  // namespace fc::platform
