// The missing-reference rule: one error line naming object, component and field; only the
// rest of that one operation is skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/components.h"
#include "support/world.h"

namespace fc {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Uses its empty `panel` (or looks up a Text it lacks) in the operation named by `where`.
class Gap : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Gap";
  static void describe(TypeBuilder<Gap>& t) {
    t.field("where", &Gap::where).field("panel", &Gap::panel).field("caption", &Gap::caption);
    t.op("use", &Gap::use);
    t.routine("Reveal", &Gap::Reveal);
  }
  std::string where;
  Ref<SceneObject> panel;
  Ref<Text> caption;

  void start() override {
    if (where == "start") use();
    if (where == "later") invoke("use", 0.25f);
    if (where == "routine") startRoutine("Reveal");
    if (where == "caption") caption->text = "x";
  }
  void update() override {
    if (where == "update") use();
    if (where == "lookup") {
      log().info("before");
      getComponent<Text>()->text = "x";
      log().info("after");
    }
  }
  void use() {
    log().info("before");
    panel->setActive(true);
    log().info("after");
  }
  Routine Reveal() {
    log().info("first step");
    co_await nextFrame();
    use();
  }
};

std::vector<std::string> infos(const testing::World& w) {
  std::vector<std::string> out;
  for (const auto& e : w.rt->log().entries())
    if (e.level == LogLevel::Info) out.push_back(std::to_string(e.frame) + " " + e.message);
  return out;
}

struct Case {
  const char* where;
  const char* operation;  // as the error line names it
  const char* missing;    // what the line says was missing
  std::vector<std::string> lines;
};

class MissingReferenceTest : public ::testing::TestWithParam<Case> {
 protected:
  MissingReferenceTest() : w([](TypeRegistry& r) { r.add<Gap>(); }) {}
  testing::World w;
};

TEST_P(MissingReferenceTest, LogsOneErrorNamingObjectComponentAndFieldAndSkipsOnlyTheRestOfThatOperation) {
  const Case& c = GetParam();
  w.scene("s", R"({"objects": [{"name": "Holder", "children": [
      {"name": "Gap", "components": [{"type": "Gap", "where": ")" + std::string(c.where) + R"("},
        {"type": "Button", "onClick": [{"target": {"ref": "Holder/Gap"}, "component": "Gap", "op": "use"}]}]}]}]})");
  ASSERT_TRUE(w.start("s"));
  w.frames(2, 0.25f);
  if (std::string(c.where) == "button") {
    ASSERT_TRUE(w.rt->tapObject("Holder/Gap"));
  }
  ASSERT_EQ(w.errors().size(), 1u) << ::testing::PrintToString(w.errors());
  EXPECT_THAT(w.errors()[0], HasSubstr(std::string("Gap on 'Holder/Gap' (") + c.operation + "): "));
  EXPECT_THAT(w.errors()[0], HasSubstr(c.missing));
  EXPECT_EQ(infos(w), c.lines);
}

constexpr const char* kNoPanel = "no scene object is assigned to 'panel'";

INSTANTIATE_TEST_SUITE_P(
    Operations, MissingReferenceTest,
    ::testing::Values(Case{"start", "start", kNoPanel, {"1 before"}},
                      Case{"later", "use", kNoPanel, {"2 before"}},
                      Case{"routine", "routine 'Reveal'", kNoPanel, {"1 first step", "2 before"}},
                      Case{"button", "use", kNoPanel, {"2 before"}},
                      Case{"caption", "start", "no Text is assigned to 'caption'", {}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.where); });

TEST(MissingReferenceRule, ButtonCallsRunEachOnItsOwnAndNameTheComponentThatFailed) {
  testing::World w([](TypeRegistry& r) { r.add<Gap>(); });
  w.scene("s", R"({"objects": [
    {"name": "Gap", "components": [{"type": "Gap"}]},
    {"name": "Shown", "active": false},
    {"name": "Btn", "components": [{"type": "Button", "onClick": [
      {"target": {"ref": "Gap"}, "component": "Gap", "op": "use"},
      {"target": {"ref": "Shown"}, "op": "SetActive", "arg": true}]}]}]})");
  ASSERT_TRUE(w.start("s"));
  w.frames(1);
  ASSERT_TRUE(w.rt->tapObject("Btn"));
  EXPECT_TRUE(w.find("Shown")->activeSelf()) << "the second call runs after the first one failed";
  ASSERT_EQ(w.errors().size(), 1u);
  EXPECT_THAT(w.errors()[0], HasSubstr(std::string("Gap on 'Gap' (use): ") + kNoPanel));
}

TEST(MissingReferenceRule, AnUpdateThatFailsRunsAgainInTheNextFrame) {
  testing::World w([](TypeRegistry& r) { r.add<Gap>(); });
  w.scene("s", R"({"objects": [{"name": "G", "components": [{"type": "Gap", "where": "update"}]}]})");
  ASSERT_TRUE(w.start("s"));
  w.frames(3);
  EXPECT_THAT(infos(w), ElementsAre("1 before", "2 before", "3 before"));
  EXPECT_EQ(w.errors().size(), 3u);
}

TEST(MissingReferenceRule, AComponentLookupThatFindsNoneIsAMissingReference) {
  testing::World w([](TypeRegistry& r) { r.add<Gap>(); });
  w.scene("s", R"({"objects": [{"name": "G", "components": [{"type": "Gap", "where": "lookup"}]}]})");
  ASSERT_TRUE(w.start("s"));
  w.frames(1);
  EXPECT_THAT(infos(w), ElementsAre("1 before"));
  ASSERT_EQ(w.errors().size(), 1u);
  EXPECT_THAT(w.errors()[0], HasSubstr("Gap on 'G' (update): no Text"));
}

TEST(MissingReferenceRule, AReferenceToAnObjectOfAnEndedSceneReadsAsEmpty) {
  testing::World w([](TypeRegistry& r) { r.add<Gap>(); });
  w.scene("one", R"({"objects": [{"name": "Target"}]})");
  w.scene("two", R"({"objects": []})");
  ASSERT_TRUE(w.start("one"));
  // A behaviour of the persistent scene outlives the switch; its target does not.
  Runtime& rt = *w.rt;
  SceneObject& keeper = rt.persistentScene().createObject("Keeper", nullptr);
  const TypeInfo& gapType = *w.types.find("Gap");
  auto& gap = static_cast<Gap&>(rt.persistentScene().addComponent(keeper, gapType, w.types.create(gapType), rt));
  gap.panel = Ref<SceneObject>(w.find("Target"), "panel");
  gap.where = "update";
  w.frames(1);
  EXPECT_TRUE(gap.panel.valid());
  EXPECT_TRUE(w.errors().empty());

  rt.loadScene("two");
  w.frames(1);
  EXPECT_FALSE(gap.panel.valid());
  EXPECT_EQ(gap.panel.get(), nullptr);
  ASSERT_EQ(w.errors().size(), 1u);
  EXPECT_THAT(w.errors()[0], HasSubstr("Gap on 'Keeper' (update): the scene object it referred to has been destroyed (panel)"));
}

}  // namespace
}  // namespace fc
