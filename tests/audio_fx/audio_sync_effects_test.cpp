// The beat effects: pulse steps, restarts, instant finishes, easing toward rest, colours.
#include <gtest/gtest.h>

#include <vector>

#include "audio_fx/audio_sync_color.h"
#include "audio_fx/audio_sync_scale.h"
#include "engine/runtime/random.h"
#include "fx_support.h"

namespace fc {
namespace {

using fx_testing::frameAt;
using fx_testing::SyncerFields;
using fx_testing::vec3;

constexpr float kLow = 3.0f, kHigh = 8.0f;  // around the bias of 5

// One AudioSyncScale on "Pulse", with a scale it starts from.
class ScaleEffect : public ::testing::Test {
 protected:
  void load(SyncerFields f, Vec3 beatScale, Vec3 restScale, Vec3 start = {1, 1, 1}) {
    world = std::make_unique<testing::World>();
    w().scene("s", R"({"objects": [{"name": "Pulse", "rect": {"scale": )" + vec3(start) +
                     R"(}, "components": [{"type": "AudioSyncScale", )" + f.json() +
                     R"(, "beatScale": )" + vec3(beatScale) + R"(, "restScale": )" + vec3(restScale) + "}]}]}");
    ASSERT_TRUE(w().start("s")) << ::testing::PrintToString(w().errors());
  }
  Vec3 scale() { return w().find("Pulse")->transform().localScale; }
  AudioSyncScale& effect() { return *w().component<AudioSyncScale>("Pulse"); }
  // One frame per level; the x scale after each.
  std::vector<float> run(const std::vector<float>& levels, float dt = 0.25f) {
    std::vector<float> xs;
    for (float level : levels) {
      frameAt(w(), level, dt);
      xs.push_back(scale().x);
    }
    return xs;
  }

  testing::World& w() { return *world; }

  std::unique_ptr<testing::World> world;
};

TEST_F(ScaleEffect, APulseWritesFiveFractionsAndFinishesAtTheSixthStepThenEasesToRest) {
  // Frame time 0.25, timeToBeat 1; easing at 2 per second halves the distance each frame.
  load({.timeToBeat = 1.0f, .restSmoothTime = 2.0f}, {2, 2, 2}, {1, 1, 1});
  // Frame 2 beats: the first step writes fraction 0; frames 3-6 write .25 .5 .75 1; frame 7
  // finishes (after its update, so no easing yet); frame 8 eases.
  EXPECT_EQ(run({kLow, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh}),
            (std::vector<float>{1, 1, 1.25f, 1.5f, 1.75f, 2, 2, 1.5f, 1.25f}));
  EXPECT_EQ(scale(), (Vec3{1.25f, 1.25f, 1.25f}));
  EXPECT_EQ(w().count("beat"), 1u);
  EXPECT_EQ(w().rt->runningRoutines(), 0u);
}

TEST_F(ScaleEffect, ABeatMidPulseRestartsFromTheCurrentValueAndKeepsTheEasingOff) {
  load({.timeToBeat = 1.0f, .restSmoothTime = 2.0f}, {2, 2, 2}, {1, 1, 1});
  // Beats in frames 2 and 4 (rise, then fall). The second pulse starts from 1.25, the value
  // that frame 3 wrote, and covers the remaining 0.75 in quarters.
  EXPECT_EQ(run({kLow, kHigh, kHigh, kLow, kLow, kLow, kLow, kLow, kLow, kLow}),
            (std::vector<float>{1, 1, 1.25f, 1.25f, 1.4375f, 1.625f, 1.8125f, 2, 2, 1.5f}));
  EXPECT_EQ(w().count("beat"), 2u);
}

TEST_F(ScaleEffect, APulseToTheValueAlreadyHeldEndsInsideTheBeatAndTheSameFrameEases) {
  load({.timeToBeat = 1.0f, .restSmoothTime = 0.0f}, {2, 2, 2}, {1, 1, 1}, {2, 2, 2});
  frameAt(w(), kLow, 0.25f);
  effect().restSmoothTime = 2.0f;
  frameAt(w(), kHigh, 0.25f);  // the beat
  EXPECT_EQ(scale().x, 1.5f);
  EXPECT_EQ(w().rt->runningRoutines(), 0u);
}

TEST_F(ScaleEffect, ARateTimesFrameTimeOfOneOrMoreSnapsToRestAndZeroLeavesTheValue) {
  struct Case {
    float rate;
    float expected;
  };
  for (const Case c : {Case{4.0f, 1.0f}, Case{10.0f, 1.0f}, Case{1.0f, 2.5f}, Case{0.0f, 3.0f}}) {
    load({.bias = 1000.0f, .restSmoothTime = c.rate}, {2, 2, 2}, {1, 1, 1}, {3, 3, 3});
    run({kLow});
    EXPECT_EQ(scale(), (Vec3{c.expected, c.expected, c.expected})) << "rate " << c.rate;
  }
}

TEST_F(ScaleEffect, ATimeToBeatOfZeroOrLessMakesThePulseInstant) {
  for (float timeToBeat : {0.0f, -1.0f}) {
    load({.timeToBeat = timeToBeat, .restSmoothTime = 2.0f}, {2, 2, 2}, {1, 1, 1});
    // The beat's first step writes the target, the next step finishes, then easing runs.
    EXPECT_EQ(run({kLow, kHigh, kHigh, kHigh}), (std::vector<float>{1, 2, 2, 1.5f}))
        << "timeToBeat " << timeToBeat;
  }
}

TEST_F(ScaleEffect, APulseFromALargeScaleStillFinishesOnItsTarget) {
  // 1000.3 + (0.1 - 1000.3) is 0.0999756 in single precision, outside the tolerance of 0.1:
  // the last step writes the target itself, so the pulse ends.
  load({.timeToBeat = 1.0f, .restSmoothTime = 0.0f}, {0.1f, 1, 1}, {1, 1, 1}, {1000.3f, 1, 1});
  run({kLow, kHigh, kHigh, kHigh, kHigh, kHigh});
  EXPECT_EQ(scale().x, 0.1f);
  EXPECT_EQ(w().rt->runningRoutines(), 1u);  // the sixth step is still to come
  run({kHigh});
  EXPECT_EQ(w().rt->runningRoutines(), 0u);
}

// One AudioSyncColor on "Tint", over an Image.
class ColorEffect : public ::testing::Test {
 protected:
  void load(const std::string& beatColors, Color rest = {0, 0, 0, 1}, std::uint64_t seed = 7) {
    RuntimeSettings settings;
    settings.seed = seed;
    w = std::make_unique<testing::World>(std::function<void(TypeRegistry&)>{}, settings);
    SyncerFields f{.timeToBeat = 0.5f, .restSmoothTime = 0.0f};
    w->scene("s", R"({"objects": [{"name": "Tint", "components": [{"type": "Image", "color": [0, 0, 0, 1]},
                     {"type": "AudioSyncColor", )" + f.json() + R"(, "beatColors": )" + beatColors +
                      R"(, "restColor": [)" + fx_testing::num(rest.r) + "," + fx_testing::num(rest.g) + "," +
                      fx_testing::num(rest.b) + "," + fx_testing::num(rest.a) + "]}]}]}");
    ASSERT_TRUE(w->start("s")) << ::testing::PrintToString(w->errors());
  }
  Color color() { return w->component<Image>("Tint")->color; }
  // Beats on rises and falls three frames apart; the colour each pulse reaches (timeToBeat
  // 0.5 at 0.25 s a frame: the third frame writes the target).
  std::vector<Color> pulses(int count) {
    frameAt(*w, kLow, 0.25f);
    std::vector<Color> reached;
    for (int i = 0; i < count; ++i) {
      for (int f = 0; f < 3; ++f) frameAt(*w, i % 2 == 0 ? kHigh : kLow, 0.25f);
      reached.push_back(color());
    }
    EXPECT_EQ(w->count("beat"), static_cast<std::size_t>(count));
    return reached;
  }

  std::unique_ptr<testing::World> w;
};

TEST_F(ColorEffect, BeatColoursArePickedWithTheSharedGeneratorAndNoneMeansWhite) {
  const Color palette[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  load("[[1,0,0,1],[0,1,0,1],[0,0,1,1]]", {0, 0, 0, 1}, 42);
  Random same(42);
  std::vector<Color> expected;
  for (int i = 0; i < 8; ++i) expected.push_back(palette[same.range(0, 3)]);
  EXPECT_EQ(pulses(8), expected);

  load("[[0.25,0.5,0.75,0.5]]");
  EXPECT_EQ(pulses(2), (std::vector<Color>{{0.25f, 0.5f, 0.75f, 0.5f}, {0.25f, 0.5f, 0.75f, 0.5f}}));
  load("[]");
  EXPECT_EQ(pulses(1), (std::vector<Color>{Color::white()}));
}

TEST_F(ColorEffect, AnImageIsRequiredOnTheSameObject) {
  w = std::make_unique<testing::World>();
  w->scene("s", R"({"objects": [{"name": "Bare", "components": [{"type": "AudioSyncColor"}]}]})");
  EXPECT_FALSE(w->start("s"));
  ASSERT_FALSE(w->errors().empty());
  const std::string error = w->errors().front();
  EXPECT_NE(error.find("AudioSyncColor"), std::string::npos) << error;
  EXPECT_NE(error.find("Image"), std::string::npos) << error;
}

}  // namespace
}  // namespace fc

namespace fc {
namespace {

// One AudioSyncColor over an Image whose colour starts at `start`, easing toward black.
struct ColourPulse {
  explicit ColourPulse(SyncerFields f, Color start) {
    w.scene("s", R"({"objects": [{"name": "Tint", "components": [{"type": "Image", "color": [)" +
                     fx_testing::num(start.r) + "," + fx_testing::num(start.g) + "," + fx_testing::num(start.b) +
                     R"(, 1]}, {"type": "AudioSyncColor", )" + f.json() +
                     R"(, "beatColors": [[1, 0, 0, 1]], "restColor": [0, 0, 0, 1]}]}]})");
    EXPECT_TRUE(w.start("s")) << ::testing::PrintToString(w.errors());
  }
  float red() { return w.component<Image>("Tint")->color.r; }
  testing::World w;
};

TEST(ColourPulseEasing, IsOffDuringABeatAndOnAgainOnceThePulseEnds) {
  // As the scale: frame time 0.25, timeToBeat 1, easing at 2 per second halves the distance.
  ColourPulse p({.timeToBeat = 1.0f, .restSmoothTime = 2.0f}, {0, 0, 0, 1});
  std::vector<float> reds;
  for (float level : {kLow, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh, kHigh}) {
    frameAt(p.w, level, 0.25f);
    reds.push_back(p.red());
  }
  EXPECT_EQ(reds, (std::vector<float>{0, 0, 0.25f, 0.5f, 0.75f, 1, 1, 0.5f, 0.25f}));
  EXPECT_EQ(p.w.count("beat"), 1u);
}

TEST(ColourPulseEasing, FollowsTheFrameTime) {
  // Rate 2 and a 0.1 s frame move the colour 20 % of the way to rest; a 0.25 s frame 50 %.
  struct Case {
    float dt;
    float red;
  };
  for (const Case c : {Case{0.1f, 0.8f}, Case{0.25f, 0.5f}, Case{0.05f, 0.9f}}) {
    ColourPulse p({.bias = 1000.0f, .restSmoothTime = 2.0f}, {1, 1, 1, 1});
    frameAt(p.w, kLow, c.dt);
    EXPECT_FLOAT_EQ(p.red(), c.red) << "frame time " << c.dt;
  }
}

}  // namespace
}  // namespace fc
