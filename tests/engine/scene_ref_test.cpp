// Checked handles: empty by default, dead once their target goes, even when the slot is reused.
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/ref.h"
#include "engine/scene/scene.h"
#include "support/world.h"

namespace fc {
namespace {

TEST(Ref, ADefaultRefIsEmptyAndThrowsAMissingReferenceWhenUsed) {
  Ref<SceneObject> r;
  EXPECT_FALSE(r.valid());
  EXPECT_EQ(r.get(), nullptr);
  EXPECT_THROW(r->name(), MissingReference);
}

TEST(Ref, ARefToADestroyedObjectStaysInvalidWhenANewObjectTakesItsSlot) {
  const auto table = std::make_shared<HandleTable>();
  auto firstScene = std::make_unique<Scene>("first", table);
  SceneObject* first = &firstScene->createObject("A", nullptr);
  const Ref<SceneObject> old(first, "old");
  const Handle oldHandle = first->handle();
  firstScene.reset();
  Scene secondScene("second", table);
  SceneObject* second = &secondScene.createObject("A", nullptr);  // takes the freed slot
  ASSERT_EQ(second->handle().slot, oldHandle.slot);
  EXPECT_NE(second->handle().generation, oldHandle.generation);

  EXPECT_FALSE(old.valid());
  EXPECT_EQ(old.get(), nullptr);
  try {
    old->name();
    FAIL() << "a dead reference must throw";
  } catch (const MissingReference& e) {
    EXPECT_STREQ(e.what(), "the scene object it referred to has been destroyed (old)");
  }
  const Ref<SceneObject> fresh(second);
  EXPECT_TRUE(fresh.valid());
  EXPECT_FALSE(old == fresh);
}

TEST(Ref, ReferencesIntoAReloadedSceneDoNotReachTheNewObjects) {
  testing::World w;
  w.scene("s", R"({"objects": [{"name": "A", "children": [{"name": "B"}]}]})");
  ASSERT_TRUE(w.start("s"));
  const Ref<SceneObject> a(w.find("A")), b(w.find("A/B"));
  const std::size_t live = w.rt->handles().liveCount();
  w.rt->loadScene("s");
  w.frames(1);
  EXPECT_EQ(w.rt->handles().liveCount(), live) << "the old objects were freed";
  EXPECT_FALSE(a.valid());
  EXPECT_FALSE(b.valid());
  EXPECT_TRUE(Ref<SceneObject>(w.find("A/B")).valid());
}

}  // namespace
}  // namespace fc
