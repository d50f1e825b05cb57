#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/frame_player.h"
#include "engine/content/register.h"
#include "support/world.h"

namespace fc {
namespace {

std::vector<std::shared_ptr<const ImageAsset>> makeFrames(int n) {
  std::vector<std::shared_ptr<const ImageAsset>> frames;
  for (int k = 0; k < n; ++k)
    frames.push_back(std::make_shared<ImageAsset>("f" + std::to_string(k), 1, 1,
                                                  std::vector<std::uint8_t>{0, 0, 0, 255}));
  return frames;
}

class FramePlayerTest : public ::testing::Test {
 protected:
  // A "Video" object with a RawImage and a FramePlayer of three frames; `fields` are
  // extra scene fields of the player.
  FramePlayer& load(const std::string& fields, int frameCount = 3) {
    w->scene("s", R"({"objects": [{"name": "Video", "components": [{"type": "RawImage"},
                     {"type": "FramePlayer")" + fields + R"(}]},
                     {"name": "Other", "components": [{"type": "RawImage"}]}]})");
    EXPECT_TRUE(w->start("s"));
    FramePlayer* p = w->component<FramePlayer>("Video");
    p->frames = makeFrames(frameCount);
    return *p;
  }
  std::string shownOn(const std::string& path) {
    RawImage* image = w->component<RawImage>(path);
    return image && image->sprite ? image->sprite->name() : "";
  }
  // Steps one frame of `dt` at a time and records the frame on show after each.
  std::vector<std::string> run(int frames, float dt) {
    std::vector<std::string> seen;
    for (int i = 0; i < frames; ++i) {
      w->frames(1, dt);
      seen.push_back(shownOn("Video"));
    }
    return seen;
  }

  static std::unique_ptr<testing::World> fresh() {
    return std::make_unique<testing::World>([](TypeRegistry& r) { registerContentTypes(r); });
  }
  std::unique_ptr<testing::World> w = fresh();
};

struct TimingCase {
  const char* what;
  std::string fields;
  std::vector<std::string> expected;  // the frame on show after each 0.25 s frame
  bool playingAfter;
};

TEST_F(FramePlayerTest, ShowsEachFrameForOneOverFpsSecondsFromTheFirstFrame) {
  const TimingCase cases[] = {
      {"looping", R"(, "fps": 4)", {"f0", "f1", "f2", "f0", "f1", "f2", "f0"}, true},
      {"not looping", R"(, "fps": 4, "loop": false)", {"f0", "f1", "f2", "f2", "f2"}, false},
      {"two frames a step", R"(, "fps": 8)", {"f0", "f2", "f1", "f0"}, true},
      {"zero fps", R"(, "fps": 0)", {"f0", "f0", "f0"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    w = fresh();
    FramePlayer& p = load(c.fields);
    EXPECT_EQ(run(static_cast<int>(c.expected.size()), 0.25f), c.expected);
    EXPECT_EQ(p.playing(), c.playingAfter);
    EXPECT_TRUE(w->errors().empty());
  }
}

TEST_F(FramePlayerTest, DefaultRateChangesFrameEveryFiveFramesAtSixtyFramesASecond) {
  FramePlayer& p = load("", 4);
  std::vector<std::size_t> indices;
  for (int i = 0; i < 21; ++i) {
    w->frames(1, 1.0f / 60.0f);
    indices.push_back(p.frameIndex());
  }
  const std::vector<std::size_t> expected = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 0};
  EXPECT_EQ(indices, expected);
}

TEST_F(FramePlayerTest, StopHoldsTheFrameAndPlayStartsOverFromTheFirst) {
  FramePlayer& p = load(R"(, "fps": 4)");
  EXPECT_EQ(run(2, 0.25f), (std::vector<std::string>{"f0", "f1"}));
  p.Stop();
  EXPECT_FALSE(p.playing());
  EXPECT_EQ(run(3, 0.25f), (std::vector<std::string>{"f1", "f1", "f1"}));
  p.Play();
  EXPECT_EQ(shownOn("Video"), "f0");
  EXPECT_EQ(run(2, 0.25f), (std::vector<std::string>{"f1", "f2"}));
}

TEST_F(FramePlayerTest, WithoutPlayOnStartShowsTheFirstFrameUntilPlayIsCalled) {
  FramePlayer& p = load(R"(, "fps": 4, "playOnStart": false)");
  EXPECT_EQ(run(3, 0.25f), (std::vector<std::string>{"f0", "f0", "f0"}));
  EXPECT_FALSE(p.playing());
  p.Play();
  EXPECT_EQ(run(2, 0.25f), (std::vector<std::string>{"f1", "f2"}));
}

TEST_F(FramePlayerTest, DrawsOnTheConfiguredTargetInsteadOfItsOwnImage) {
  load(R"(, "fps": 4, "target": {"ref": "Other"})");
  w->frames(2, 0.25f);
  EXPECT_EQ(shownOn("Other"), "f1");
  EXPECT_EQ(shownOn("Video"), "");
}

TEST_F(FramePlayerTest, FrameReplacesATextureSoThatTheFrameIsDrawn) {
  load(R"(, "fps": 4)");
  RawImage* image = w->component<RawImage>("Video");
  image->texture = std::make_shared<ImageAsset>("camera", 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
  w->frames(1, 0.25f);
  ASSERT_NE(image->shown(), nullptr);
  EXPECT_EQ(image->shown(), image->sprite.get());
}

TEST_F(FramePlayerTest, WithoutAnyRawImageLogsAMissingReferenceEveryFrame) {
  w->scene("s", R"({"objects": [{"name": "Video", "components": [{"type": "FramePlayer", "fps": 4}]}]})");
  ASSERT_TRUE(w->start("s"));
  w->component<FramePlayer>("Video")->frames = makeFrames(2);
  w->frames(3, 0.25f);
  const auto errors = w->errors();
  ASSERT_GE(errors.size(), 3u);
  EXPECT_NE(errors.front().find("FramePlayer"), std::string::npos) << errors.front();
  EXPECT_NE(errors.front().find("RawImage"), std::string::npos) << errors.front();
}

TEST_F(FramePlayerTest, WithNoFramesShowsNothingAndLogsNothing) {
  load(R"(, "fps": 4)", 0);
  w->frames(3, 0.25f);
  EXPECT_EQ(shownOn("Video"), "");
  EXPECT_TRUE(w->errors().empty());
}

}  // namespace
}  // namespace fc
