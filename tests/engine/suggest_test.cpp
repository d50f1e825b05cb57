// "Did you mean" suggestions for mistyped names in content.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/runtime/suggest.h"

namespace fc {
namespace {

struct Case {
  const char* word;
  const char* expected;  // "" for no suggestion
};

class ClosestName : public ::testing::TestWithParam<Case> {};

TEST_P(ClosestName, SuggestsOnlyLikelyTypos) {
  const std::vector<std::string> names = {"menu", "call", "AudioSyncColor", "AudioSyncScale", "Image", "RawImage"};
  EXPECT_EQ(closestName(GetParam().word, names), GetParam().expected) << GetParam().word;
}

INSTANTIATE_TEST_SUITE_P(Words, ClosestName,
                         ::testing::Values(Case{"menuu", "menu"}, Case{"cal", "call"}, Case{"Imgae", "Image"},
                                           Case{"rawimage", "RawImage"}, Case{"AudioSyncColour", "AudioSyncColor"},
                                           Case{"AudioSyncScal", "AudioSyncScale"}, Case{"settings", ""},
                                           Case{"x", ""}, Case{"", ""},
                                           // An exact name is no typo.
                                           Case{"menu", ""},
                                           // Letters are compared without case: a name in
                                           // capitals is the name.
                                           Case{"IMAGE", "Image"}, Case{"MENU", "menu"},
                                           Case{"AUDIOSYNCCOLOR", "AudioSyncColor"},
                                           // At most a third of the longer name's letters
                                           // may differ, and at least one: both sides.
                                           Case{"AudioSyncC", "AudioSyncColor"}, Case{"AudioSync", ""},
                                           Case{"RxwImxge", "RawImage"}, Case{"RxwImxgx", ""},
                                           Case{"cxll", "call"}, Case{"cxlx", ""}),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           std::string name = std::to_string(p.index) + "_";
                           for (const char* c = p.param.word; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST(DidYouMean, WrapsTheSuggestionOrSaysNothing) {
  EXPECT_EQ(didYouMean("menuu", {"menu", "call"}), " (did you mean 'menu'?)");
  EXPECT_EQ(didYouMean("zzz", {"menu", "call"}), "");
  EXPECT_EQ(didYouMean(std::string(100000, 'a'), {"menu"}), "");
}

}  // namespace
}  // namespace fc
