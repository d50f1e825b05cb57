/*
 * Checks how ad profiles are read from JSON: which value wins when several levels set it, what
 * each faulty field is reported as, and where a profile is looked for on disk. Parsing takes the
 * text together with a path, which supplies both the profile's name and the start of each error.
 * Loading turns a name or a path into a file and reports the path it tried.
 */
#include <gtest/gtest.h>

#include "platform/ads/ad_profile.h"

namespace fc::platform {
namespace {

// Values come in layers: "hi" sets its own fillRate of 0.1 but takes loadLatency 2 and the label
// from "*". A unit that is not listed gets "*" as it stands, and the fallback starts from it too,
// with 0.5 for fillRate, changing only its displayFailureRate.
TEST(AdProfileParsing, NamedUnitsAndFallbackStartFromTheDefaultUnit) {
  std::string error;
  const auto p = parseAdProfile(R"({
    "seed": 42, "offline": false, "initLatency": 0.25,
    "units": {
      "*": {"fillRate": 0.5, "loadLatency": 2, "rewardLabel": "gems", "rewardAmount": 3},
      "hi": {"fillRate": 0.1, "rewardedSeconds": 0}
    },
    "fallback": {"displayFailureRate": 0.2}
  })", "dir/test.json", &error);
  ASSERT_TRUE(p) << error;
  // The name is the file's name without folder and extension: "dir/test.json" gives "test".
  EXPECT_EQ(p->name, "test");
  EXPECT_EQ(p->seed, 42u);
  EXPECT_DOUBLE_EQ(p->initLatency, 0.25);
  EXPECT_DOUBLE_EQ(p->unit("hi").fillRate, 0.1);
  EXPECT_DOUBLE_EQ(p->unit("hi").loadLatency, 2.0);
  EXPECT_EQ(p->unit("hi").rewardLabel, "gems");
  // An explicit 0 must be kept and not taken for a missing value; the built-in default is above
  // zero.
  EXPECT_DOUBLE_EQ(p->unit("hi").rewardedSeconds, 0.0);
  EXPECT_DOUBLE_EQ(p->unit("other").fillRate, 0.5);
  EXPECT_EQ(p->unit("other").rewardAmount, 3);
  EXPECT_DOUBLE_EQ(p->fallback.fillRate, 0.5);
  EXPECT_DOUBLE_EQ(p->fallback.displayFailureRate, 0.2);
}

TEST(AdProfileParsing, AnEmptyObjectGivesTheBuiltInDefaults) {
  // The error pointer may be null when the caller does not want the text.
  const auto p = parseAdProfile("{}", "e.json", nullptr);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->offline);
  EXPECT_DOUBLE_EQ(p->unit("x").fillRate, 1.0);
  EXPECT_GT(p->unit("x").rewardedSeconds, 0.0);
}

struct BadProfile {
  const char* text;
  const char* error;  // expected after "p.json: "
};

// Each row of the table below becomes a test of its own, so one wrong message does not hide the
// others.
class AdProfileErrors : public testing::TestWithParam<BadProfile> {};

TEST_P(AdProfileErrors, NameTheFileAndTheField) {
  std::string error;
  EXPECT_FALSE(parseAdProfile(GetParam().text, "p.json", &error));
  // Only the start of the message is compared, so a row may leave out details that follow, such as
  // those of the JSON parser.
  EXPECT_EQ(error.rfind(std::string("p.json: ") + GetParam().error, 0), 0u) << error;
}

// Each text has one fault, and the expected message gives the dotted path down to it, with "*"
// standing as a unit name like any other. The 3000000000 row shows that the amount is signed: it
// would fit in 32 unsigned bits but is above 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Table, AdProfileErrors,
    testing::Values(
        BadProfile{R"({"seed": 1,)", "not valid JSON"},
        BadProfile{R"([1])", "(top level): expected an object, got array"},
        BadProfile{R"({"colour": 1})", "colour: unknown field"},
        BadProfile{R"({"seed": "x"})", "seed: expected a non-negative integer, got string"},
        BadProfile{R"({"seed": -3})", "seed: expected a non-negative integer, got -3"},
        BadProfile{R"({"offline": 1})", "offline: expected true or false, got number"},
        BadProfile{R"({"initLatency": -0.5})", "initLatency: must not be negative, got -0.5"},
        BadProfile{R"({"units": []})", "units: expected an object, got array"},
        BadProfile{R"({"units": {"a": 3}})", "units.a: expected an object, got number"},
        BadProfile{R"({"units": {"*": {"fillRate": 1.5}}})", "units.*.fillRate: must be between 0 and 1, got 1.5"},
        BadProfile{R"({"units": {"a": {"displayFailureRate": -0.1}}})",
                   "units.a.displayFailureRate: must be between 0 and 1, got -0.1"},
        BadProfile{R"({"units": {"a": {"loadLatency": -1}}})", "units.a.loadLatency: must not be negative, got -1"},
        BadProfile{R"({"units": {"a": {"loadLatency": "1"}}})", "units.a.loadLatency: expected a number, got string"},
        BadProfile{R"({"units": {"a": {"fillRat": 1}}})", "units.a.fillRat: unknown field"},
        BadProfile{R"({"units": {"a": {"rewardAmount": 2.5}}})", "units.a.rewardAmount: expected an integer"},
        BadProfile{R"({"units": {"a": {"rewardAmount": 3000000000}}})", "units.a.rewardAmount: must fit in 32 bits"},
        BadProfile{R"({"units": {"a": {"rewardLabel": 5}}})", "units.a.rewardLabel: expected a string"},
        BadProfile{R"({"fallback": {"fillRate": 2}})", "fallback.fillRate: must be between 0 and 1, got 2"}));

TEST(AdProfileLoading, BundledProfilesLoadByName) {
  for (const char* name : {"default", "offline", "flaky"}) {
    std::string error;
    const auto p = loadAdProfile(name, FAKECALL_SOURCE_CONTENT, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->name, name);
  }
  // Reads through the result without a check. That holds because the loop above has already loaded
  // this profile, and a failed ASSERT there would have left the test.
  EXPECT_TRUE(loadAdProfile("offline", FAKECALL_SOURCE_CONTENT, nullptr)->offline);
}

// A bare name becomes <content>/ads/<name>.json, while a path to a .json file is used as given and
// the content folder plays no part. Both files must be absent on the machine that runs the test.
TEST(AdProfileLoading, AMissingProfileNamesThePathItTried) {
  std::string error;
  EXPECT_FALSE(loadAdProfile("nosuch", "/content", &error));
  EXPECT_EQ(error, "/content/ads/nosuch.json: cannot open the ad profile");
  EXPECT_FALSE(loadAdProfile("/tmp/missing-profile.json", "/content", &error));
  EXPECT_EQ(error, "/tmp/missing-profile.json: cannot open the ad profile");
}

}  // namespace
}  // namespace fc::platform
