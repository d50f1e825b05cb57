// Work posted to the main-thread queue runs on the main thread at the start of the next frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/world.h"

namespace fc {
namespace {

using ::testing::ElementsAre;

class Updater : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Updater";
  static void describe(TypeBuilder<Updater>& t) { t.field("panel", &Updater::panel); }
  Ref<SceneObject> panel;
  std::function<void(Updater&)> onUpdate;
  void update() override {
    log().info("update");
    if (onUpdate) onUpdate(*this);
  }
};

class MainQueueTest : public ::testing::Test {
 protected:
  MainQueueTest() : w([](TypeRegistry& r) { r.add<Updater>(); }) {
    w.scene("s", R"({"objects": [{"name": "U", "components": [{"type": "Updater"}]}]})");
    EXPECT_TRUE(w.start("s"));
  }
  std::vector<std::string> trace() const {
    std::vector<std::string> out;
    for (const auto& e : w.rt->log().entries()) out.push_back(std::to_string(e.frame) + " " + e.message);
    return out;
  }
  testing::World w;
};

TEST_F(MainQueueTest, PostedWorkRunsAtTheStartOfTheNextFrameBeforeAnyUpdate) {
  w.rt->mainQueue().post([this] { w.rt->log().info("posted between frames"); });
  w.component<Updater>("U")->onUpdate = [this](Updater&) {
    if (w.rt->clock().frame == 1)
      w.rt->mainQueue().post([this] {
        w.rt->log().info("posted in an update");
        w.rt->mainQueue().post([this] { w.rt->log().info("posted while draining"); });
      });
  };
  w.frames(3);
  EXPECT_THAT(trace(), ElementsAre("1 posted between frames", "1 update", "2 posted in an update", "2 update",
                                   "3 posted while draining", "3 update"));
}

TEST_F(MainQueueTest, GuardedPostedWorkLogsAMissingReferenceAndTheRestOfTheQueueStillRuns) {
  Updater* u = w.component<Updater>("U");
  const Ref<Updater> self(u);
  w.rt->mainQueue().post([this, self] {
    if (Updater* alive = self.get())
      w.rt->guarded(alive, "event", [alive] { alive->panel->setActive(false); });
  });
  w.rt->mainQueue().post([this] { w.rt->log().info("next"); });
  w.frames(1);
  EXPECT_THAT(w.errors(), ElementsAre("Updater on 'U' (event): no scene object is assigned to 'panel'"));
  EXPECT_EQ(w.count("next"), 1u);
}

TEST_F(MainQueueTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadInPostOrderAfterItWasPosted) {
  constexpr int kItems = 2000;
  struct Ran {
    int index;
    std::thread::id thread;
    std::int64_t frame;
    std::int64_t postedAfterFrame;
  };
  std::vector<Ran> ran;  // touched on the main thread only
  std::atomic<std::int64_t> finishedFrame{0};
  std::atomic<bool> stop{false};  // set when the main thread gives up, so the poster never waits on it
  std::atomic<int> posted{0};
  const auto mainThread = std::this_thread::get_id();
  // Generous on a loaded machine, and still a clear failure instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

  std::thread poster([&] {
    for (int i = 0; i < kItems && !stop.load(); ++i) {
      const std::int64_t after = finishedFrame.load();
      w.rt->mainQueue().post([&, i, after] { ran.push_back({i, std::this_thread::get_id(), w.rt->clock().frame, after}); });
      posted.store(i + 1);
      // Let frames pass, so posting overlaps the main thread's frames; after the last post
      // nothing is left to overlap, and the main thread may already have stopped stepping.
      if (i % 100 == 99 && i + 1 < kItems) {
        const std::int64_t seen = finishedFrame.load();
        while (finishedFrame.load() == seen && !stop.load()) std::this_thread::yield();
      }
    }
  });
  bool inTime = true;
  for (int f = 0; static_cast<int>(ran.size()) < kItems; ++f) {
    if (std::chrono::steady_clock::now() > deadline) {
      inTime = false;
      break;
    }
    w.rt->step(1.0f / 60.0f);
    finishedFrame.store(w.rt->clock().frame);
    if (f % 16 == 0) std::this_thread::yield();
  }
  stop.store(true);
  poster.join();
  ASSERT_TRUE(inTime) << "60 s passed with " << posted.load() << " of " << kItems << " items posted and " << ran.size()
                      << " run";
  w.frames(1);

  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kItems));
  EXPECT_GE(ran.back().frame - ran.front().frame, kItems / 100 - 1) << "the items arrived over many frames";
  for (int i = 0; i < kItems; ++i) {
    const Ran& r = ran[static_cast<std::size_t>(i)];
    ASSERT_EQ(r.index, i);
    ASSERT_EQ(r.thread, mainThread);
    ASSERT_GT(r.frame, r.postedAfterFrame) << "item " << i << " ran in a frame that had ended before it was posted";
  }
}

TEST_F(MainQueueTest, PostedWorkThatThrowsIsLoggedOnceAndTheItemsAfterItRunOnce) {
  int after = 0;
  w.rt->mainQueue().post([] { throw std::runtime_error("boom"); });
  w.rt->mainQueue().post([&] { ++after; });
  w.frames(3);
  EXPECT_EQ(after, 1);
  ASSERT_EQ(w.errors().size(), 1u);
  EXPECT_NE(w.errors()[0].find("boom"), std::string::npos);
}

}  // namespace
}  // namespace fc
