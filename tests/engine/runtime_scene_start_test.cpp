// A scene start asked for while the runtime walks a scene (in a frame, a tap or a scene's
// destruction) is refused with an error that names loadScene, so nothing the loop is
// walking is freed under it. Under AddressSanitizer a start that went through would show
// as a use after free.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/world.h"

namespace fc {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Calls startScene("other") from the place its field `from` names.
class Starter : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Starter";
  static void describe(TypeBuilder<Starter>& t) {
    t.field("from", &Starter::from);
    t.op("go", &Starter::go);
    t.op("later", &Starter::go);
    t.routine("Wait", &Starter::Wait);
  }
  std::string from;

  void start() override {
    if (from == "start") go();
    if (from == "delayed") invoke("later", 0.0f);
    if (from == "routine") startRoutine("Wait");
    if (from == "posted") runtime().mainQueue().post([this] { go(); });
  }
  void update() override {
    if (from == "update") go();
  }
  void onDestroy() override {
    if (from == "destroy") go();
  }
  void go() {
    const bool started = runtime().startScene("other");
    log().info(std::string("started: ") + (started ? "yes" : "no"));
  }
  Routine Wait() {
    co_await nextFrame();
    go();
  }
};

constexpr const char* kOther = R"({"objects": [{"name": "Other"}]})";

std::string sceneWithStarter(const std::string& from) {
  return R"({"objects": [{"name": "S", "components": [{"type": "Starter", "from": ")" + from +
         R"("}, {"type": "Button", "onClick": [{"target": {"ref": "S"}, "component": "Starter", "op": "go"}]}]}]})";
}

class StartSceneMidWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(StartSceneMidWalk, IsRefusedAndTheSceneKeepsRunning) {
  testing::World w([](TypeRegistry& r) { r.add<Starter>(); });
  w.scene("a", sceneWithStarter(GetParam())).scene("other", kOther);
  ASSERT_TRUE(w.start("a"));
  w.frames(4);
  EXPECT_EQ(w.rt->activeSceneName(), "a");
  EXPECT_THAT(w.errors(), Contains(HasSubstr("call loadScene")));
  EXPECT_EQ(w.count("started: yes"), 0u);
  EXPECT_GE(w.count("started: no"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, StartSceneMidWalk,
                         ::testing::Values("start", "update", "delayed", "routine", "posted"));

TEST(StartSceneMidWalk, FromAButtonTapIsRefused) {
  testing::World w([](TypeRegistry& r) { r.add<Starter>(); });
  w.scene("a", sceneWithStarter("tap")).scene("other", kOther);
  ASSERT_TRUE(w.start("a"));
  w.frames(1);
  // A tap between frames walks the button's calls: the scene must outlive them.
  EXPECT_TRUE(w.rt->tapObject("S"));
  EXPECT_EQ(w.rt->activeSceneName(), "a");
  EXPECT_EQ(w.count("started: no"), 1u);
}

TEST(StartSceneMidWalk, FromOnDestroyIsRefusedWhenTheSceneGoes) {
  testing::World w([](TypeRegistry& r) { r.add<Starter>(); });
  w.scene("a", sceneWithStarter("destroy")).scene("other", kOther).scene("third", kOther);
  ASSERT_TRUE(w.start("a"));
  w.frames(1);
  ASSERT_TRUE(w.start("third"));
  EXPECT_EQ(w.rt->activeSceneName(), "third");
  EXPECT_EQ(w.count("started: no"), 1u);
  EXPECT_THAT(w.errors(), Contains(HasSubstr("call loadScene")));
}

TEST(StartSceneMidWalk, BetweenFramesStillWorks) {
  testing::World w([](TypeRegistry& r) { r.add<Starter>(); });
  w.scene("a", sceneWithStarter("none")).scene("other", kOther);
  ASSERT_TRUE(w.start("a"));
  w.frames(2);
  EXPECT_TRUE(w.start("other"));
  EXPECT_EQ(w.rt->activeSceneName(), "other");
  EXPECT_TRUE(w.errors().empty());
}

}  // namespace
}  // namespace fc
