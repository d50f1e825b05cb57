// The options of `fakecall run`: what they set, and clear errors for bad ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/options.h"

namespace fc {
namespace {

using ::testing::HasSubstr;

struct GoodOptions {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const RunOptions&)> check;
};

class RunOptionsAccept : public ::testing::TestWithParam<GoodOptions> {};

TEST_P(RunOptionsAccept, SetsWhatTheyName) {
  RunOptions o;
  std::string error;
  ASSERT_TRUE(parseRunOptions(GetParam().args, o, error)) << error;
  GetParam().check(o);
}

INSTANTIATE_TEST_SUITE_P(
    Options, RunOptionsAccept,
    ::testing::Values(
        GoodOptions{"Nothing", {}, [](const RunOptions& o) {
                      EXPECT_FALSE(o.headless);
                      EXPECT_FALSE(o.frames.has_value());
                      EXPECT_FLOAT_EQ(o.dt, 1.0f / 60.0f);
                      EXPECT_EQ(o.width, 540);
                      EXPECT_EQ(o.height, 960);
                    }},
        GoodOptions{"Frames", {"--frames", "120"}, [](const RunOptions& o) { EXPECT_EQ(o.frames, 120); }},
        GoodOptions{"ZeroFrames", {"--frames", "0"}, [](const RunOptions& o) { EXPECT_EQ(o.frames, 0); }},
        GoodOptions{"Dt", {"--dt", "0.02"}, [](const RunOptions& o) { EXPECT_FLOAT_EQ(o.dt, 0.02f); }},
        GoodOptions{"EqualsForm", {"--frames=7", "--scene=call", "--size=100x200"}, [](const RunOptions& o) {
                      EXPECT_EQ(o.frames, 7);
                      EXPECT_EQ(o.scene, "call");
                      EXPECT_EQ(o.width, 100);
                    }},
        GoodOptions{"LastOfARepeatedOption", {"--frames", "1", "--frames=9"},
                    [](const RunOptions& o) { EXPECT_EQ(o.frames, 9); }},
        GoodOptions{"LongestDt", {"--dt", "1"}, [](const RunOptions& o) { EXPECT_FLOAT_EQ(o.dt, 1.0f); }},
        GoodOptions{"Size", {"--size", "1080x1920"}, [](const RunOptions& o) {
                      EXPECT_EQ(o.width, 1080);
                      EXPECT_EQ(o.height, 1920);
                    }},
        GoodOptions{"SmallestSize", {"--size", "16x16"}, [](const RunOptions& o) { EXPECT_EQ(o.width, 16); }},
        GoodOptions{"CameraList", {"--camera", "back:1x1:rot=270,front:1280x720:rot=90:mirror"},
                    [](const RunOptions& o) { EXPECT_EQ(o.camera, "back:1x1:rot=270,front:1280x720:rot=90:mirror"); }},
        GoodOptions{"Webcams", {"--camera", "v4l2"}, [](const RunOptions& o) { EXPECT_EQ(o.camera, "v4l2"); }},
        GoodOptions{"HistoryAsTheRunsKindSays", {}, [](const RunOptions& o) { EXPECT_EQ(o.history, ""); }},
        GoodOptions{"History", {"--history"}, [](const RunOptions& o) { EXPECT_EQ(o.history, "default"); }},
        GoodOptions{"NoHistory", {"--no-history"}, [](const RunOptions& o) { EXPECT_EQ(o.history, "off"); }},
        GoodOptions{"Everything",
                    {"--headless", "--quiet", "--content", "c", "--scene", "call", "--script", "s.txt", "--capture",
                     "out", "--log-jsonl", "l.jsonl", "--audio-out", "a.wav", "--camera", "none", "--permission",
                     "deny", "--ads", "flaky", "--seed", "42"},
                    [](const RunOptions& o) {
                      EXPECT_TRUE(o.headless);
                      EXPECT_TRUE(o.quiet);
                      EXPECT_EQ(o.contentDir, "c");
                      EXPECT_EQ(o.scene, "call");
                      EXPECT_EQ(o.script, "s.txt");
                      EXPECT_EQ(o.captureDir, "out");
                      EXPECT_EQ(o.logJsonl, "l.jsonl");
                      EXPECT_EQ(o.audioOut, "a.wav");
                      EXPECT_EQ(o.camera, "none");
                      EXPECT_EQ(o.permission, "deny");
                      EXPECT_EQ(o.ads, "flaky");
                      EXPECT_EQ(o.seed, 42u);
                    }}),
    [](const ::testing::TestParamInfo<GoodOptions>& p) { return std::string(p.param.name); });

struct BadOptions {
  const char* name;
  std::vector<std::string> args;
  const char* error;
};

class RunOptionsReject : public ::testing::TestWithParam<BadOptions> {};

TEST_P(RunOptionsReject, WithAMessageNamingTheOptionAndTheBadValue) {
  RunOptions o;
  std::string error;
  EXPECT_FALSE(parseRunOptions(GetParam().args, o, error));
  EXPECT_THAT(error, HasSubstr(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Options, RunOptionsReject,
    ::testing::Values(BadOptions{"Unknown", {"--headless", "--fast"}, "not expected: --fast"},
                      BadOptions{"Positional", {"menu"}, "not expected: menu"},
                      BadOptions{"MissingValue", {"--frames"}, "--frames: 1 required N missing"},
                      BadOptions{"EqualsFormChecked", {"--dt=0"}, "--dt needs seconds above 0 (at most 1), not '0'"},
                      BadOptions{"NegativeFrames", {"--frames", "-1"}, "--frames needs a whole number, 0 or more, not '-1'"},
                      BadOptions{"FractionalFrames", {"--frames", "1.5"}, "not '1.5'"},
                      BadOptions{"WordFrames", {"--frames", "ten"}, "not 'ten'"},
                      BadOptions{"HugeFrames", {"--frames", "99999999999999999999999"}, "--frames needs a whole number"},
                      BadOptions{"ZeroDt", {"--dt", "0"}, "--dt needs seconds above 0 (at most 1), not '0'"},
                      BadOptions{"NegativeDt", {"--dt", "-0.1"}, "not '-0.1'"},
                      BadOptions{"NanDt", {"--dt", "nan"}, "not 'nan'"},
                      BadOptions{"InfiniteDt", {"--dt", "inf"}, "not 'inf'"},
                      BadOptions{"TooLongDt", {"--dt", "1.01"}, "not '1.01'"},
                      BadOptions{"AnHourDt", {"--dt", "3600"}, "not '3600'"},
                      BadOptions{"DtWithUnit", {"--dt", "16ms"}, "not '16ms'"},
                      BadOptions{"SizeWithoutX", {"--size", "540"}, "--size takes WxH in pixels (16 to 8192), not '540'"},
                      BadOptions{"SizeTooSmall", {"--size", "15x960"}, "not '15x960'"},
                      BadOptions{"SizeTooLarge", {"--size", "540x8193"}, "not '540x8193'"},
                      BadOptions{"NegativeSize", {"--size", "-540x960"}, "not '-540x960'"},
                      BadOptions{"SizeWithThreeParts", {"--size", "540x960x2"}, "not '540x960x2'"},
                      BadOptions{"HistoryAndNoHistory", {"--history", "--no-history"}, "--history excludes --no-history"},
                      BadOptions{"BadPermission", {"--permission", "maybe"}, "--permission takes ask, grant or deny"},
                      BadOptions{"NegativeSeed", {"--seed", "-3"}, "--seed needs a whole number, not '-3'"},
                      BadOptions{"CameraRotation", {"--camera", "back:1x1:rot=7"},
                                 "--camera: camera setting: bad option 'rot=7' in camera 'back:1x1:rot=7'"},
                      BadOptions{"CameraEmptyBetweenCommas", {"--camera", "back,,front"},
                                 "--camera: camera setting: empty camera between commas in 'back,,front'"},
                      BadOptions{"CameraTwiceTheSameName", {"--camera", "back,back:name=Back Camera"},
                                 "--camera 'back,back:name=Back Camera': camera setting: two cameras are named "
                                 "'Back Camera'"}),
    [](const ::testing::TestParamInfo<BadOptions>& p) { return std::string(p.param.name); });

TEST(RunUsage, ListsEveryOptionTheParserAccepts) {
  const std::string usage = runUsage();
  for (const char* option : {"--headless", "--content", "--scene", "--frames", "--dt", "--script", "--capture",
                             "--size", "--log-jsonl", "--audio-out", "--camera", "--permission", "--ads", "--seed",
                             "--quiet", "--history", "--no-history"}) {
    EXPECT_THAT(usage, HasSubstr(option));
    // and the parser knows it (as a flag, or wanting a value)
    RunOptions o;
    std::string error;
    parseRunOptions({option}, o, error);
    EXPECT_THAT(error, ::testing::Not(HasSubstr("not expected"))) << option;
  }
}

}  // namespace
}  // namespace fc
