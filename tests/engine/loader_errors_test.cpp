// Bad scene and settings files: each gets a clear error naming the place, and a scene with
// any error is not loaded at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_fx/audio_sync_scale.h"
#include "engine/runtime/catalog.h"
#include "engine/ui/components.h"
#include "support/world.h"

namespace fc {
namespace {

using ::testing::HasSubstr;

// One field of each kind the table needs; counts its updates.
class Fields : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Fields";
  static void describe(TypeBuilder<Fields>& t) {
    t.field("n", &Fields::n).field("ints", &Fields::ints).field("flags", &Fields::flags);
    t.field("target", &Fields::target).field("label", &Fields::label);
  }
  int n = 0;
  std::vector<int> ints;
  std::vector<bool> flags;
  Ref<SceneObject> target;
  Ref<Text> label;
  int updates = 0;
  void update() override { ++updates; }
};

// `depth` objects, each the only child of the one before.
std::string nested(int depth) {
  std::string open, close;
  for (int i = 1; i <= depth; ++i) {
    open += R"({"name": "L)" + std::to_string(i) + R"(", "children": [)";
    close += "]}";
  }
  return R"({"objects": [)" + open + close + "]}";
}

std::string withArray(const char* field, std::size_t n, const char* element) {
  std::string a = "[";
  for (std::size_t i = 0; i < n; ++i) a += (i ? "," : "") + std::string(element);
  return R"({"objects": [{"name": "A", "components": [{"type": "Fields", ")" + std::string(field) + "\": " + a +
         "]}]}]}";
}

std::string oneComponent(const std::string& component, const std::string& more = "") {
  return R"({"objects": [{"name": "A", "components": [)" + component + "]}" + more + "]}";
}

std::string scaled(const char* scale) {
  return std::string(R"({"objects": [{"name": "A", "rect": {"scale": )") + scale + "}}]}";
}

void addTypes(TypeRegistry& r) {
  r.add<Fields>();
  r.add<AudioSyncScale>();
}

struct BadScene {
  const char* name;
  std::string json;
  std::vector<std::string> errors;  // a substring of each expected error line, in order
};

std::vector<BadScene> badScenes() {
  return {
      {"SyntaxError", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", {"bad.json:2:16: syntax error"}},
      {"NotAnObject", "[1, 2]", {"bad.json:1:1: a scene file must be a JSON object"}},
      {"UnknownComponentType", oneComponent(R"({"type": "Nope"})"),
       {"object 'A', components[0]: unknown component type 'Nope'"}},
      {"UnknownField", oneComponent(R"({"type": "Fields", "count": 1})"),
       {"component Fields: unknown field 'count' (fields: n, ints, flags, target, label)"}},
      {"WrongValueType", oneComponent(R"({"type": "Fields", "n": "three"})"),
       {"field 'n': expected an integer, got \"three\""}},
      {"ReferenceToNoObject", oneComponent(R"({"type": "Fields", "target": {"ref": "A/Nowhere"}})"),
       {"field 'target': no object at 'A/Nowhere'"}},
      {"ReferenceToAMissingComponent", oneComponent(R"({"type": "Fields", "label": {"ref": "A"}})"),
       {"field 'label': object 'A' has no Text component"}},
      {"IntegerBeyond32Bits", oneComponent(R"({"type": "Fields", "n": 4294967297})"),
       {"field 'n': expected an integer, got 4294967297 (does not fit a 32-bit integer)"}},
      {"NegativeIntegerBeyond32Bits", oneComponent(R"({"type": "Fields", "ints": [1, -2147483649]})"),
       {"field 'ints'[1]: wrong element in an array of integers"}},
      {"ButtonArgumentBeyondAFloat", R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [
         {"target": {"ref": "A"}, "op": "SetActive", "arg": 1e39}]}]}]})",
       {"\"arg\" must be a bool, a number that fits its type"}},
      {"MissingAssetFile", oneComponent(R"({"type": "Image", "sprite": {"asset": "images/none.png"}})"),
       {"field 'sprite': images/none.png: file not found"}},
      {"AssetOutsideTheContent", oneComponent(R"({"type": "Image", "sprite": {"asset": "../secret.png"}})"),
       {"field 'sprite': asset path '../secret.png' must not leave the content folder"}},
      {"TwoSiblingsOfOneNameThatAPathMustTellApart",
       R"({"objects": [{"name": "Twin"}, {"name": "Twin"},
          {"name": "A", "components": [{"type": "Fields", "target": {"ref": "Twin"}}]}]})",
       {"reference 'Twin' is ambiguous: two objects are named 'Twin'"}},
      {"ObjectWithoutName", R"({"objects": [{"name": "A", "children": [{"active": true}]}]})",
       {"object 'A', children[0]: an object needs a non-empty \"name\""}},
      {"ObjectsNestedDeeperThan64", nested(65), {"objects nest deeper than 64 levels"}},
      // Scales: at most 10000 times, up or down, in each part.
      {"RectScaleOf1e30", scaled("[1e30, 1, 1]"),
       {"object 'A': rect.scale: [1e+30,1,1] is outside -10000 to 10000, the cap of a scale"}},
      {"RectScaleJustBeyondTheCap", scaled("[1, -10000.5, 1]"),
       {"object 'A': rect.scale: [1,-10000.5,1] is outside -10000 to 10000, the cap of a scale"}},
      {"RectScaleOfNotThreeNumbers", scaled("[1, 1]"), {"object 'A': rect.scale: wrong value [1,1]"}},
      {"BeatScaleBeyondTheCap", oneComponent(R"({"type": "AudioSyncScale", "beatScale": [2, 2, 100000]})"),
       {"field 'beatScale': [2,2,100000] is outside -10000 to 10000, the cap of a scale (beatScale)"}},
      {"HugeIntArray", withArray("ints", 65537, "1"), {"array of 65537 elements is longer than 65536"}},
      {"HugeBoolArray", withArray("flags", 65537, "true"), {"array of 65537 elements is longer than 65536"}},
      {"SeveralErrorsAllReported",
       R"({"objects": [{"name": "A", "components": [{"type": "Nope"}, {"type": "Fields", "n": 1.5, "x": 0}]},
                       {"name": "B", "rect": {"pos": [1]}}]})",
       // Structure first (objects, components, rects), then field values.
       {"unknown component type 'Nope'", "object 'B': rect.pos: wrong value [1]", "field 'n': expected an integer",
        "unknown field 'x'"}},
  };
}

class BadSceneTest : public ::testing::TestWithParam<BadScene> {
 protected:
  BadSceneTest() : w(addTypes) {
    w.scene("good", R"({"objects": [{"name": "Good", "components": [{"type": "Fields"}]}]})");
    EXPECT_TRUE(w.start("good"));
    w.frames(1);
  }
  testing::World w;
};

TEST_P(BadSceneTest, IsReportedWithItsPlaceAndNotLoadedWhileTheCurrentSceneKeepsRunning) {
  const BadScene& bad = GetParam();
  w.scene("bad", bad.json);
  const std::size_t live = w.rt->handles().liveCount();
  w.rt->loadScene("bad");
  w.frames(1);
  ASSERT_EQ(w.rt->activeSceneName(), "good");
  EXPECT_EQ(w.component<Fields>("Good")->updates, 2);
  EXPECT_EQ(w.rt->handles().liveCount(), live) << "nothing of the bad scene survives";

  const auto errors = w.errors();
  ASSERT_EQ(errors.size(), bad.errors.size() + 1) << ::testing::PrintToString(errors);
  for (std::size_t i = 0; i < bad.errors.size(); ++i) {
    EXPECT_THAT(errors[i], HasSubstr("bad.json"));
    EXPECT_THAT(errors[i], HasSubstr(bad.errors[i]));
  }
  EXPECT_THAT(errors.back(), HasSubstr("scene 'bad' was not loaded; 'good' keeps running"));
}

INSTANTIATE_TEST_SUITE_P(Files, BadSceneTest, ::testing::ValuesIn(badScenes()),
                         [](const ::testing::TestParamInfo<BadScene>& p) { return std::string(p.param.name); });

// The hint after a number names why it does not fit a number field; a field of another
// kind gets none ("expected a bool, got 1", not a float's hint).
TEST(BadSceneHints, ANumberGivenToAFieldOfAnotherKindGetsNoNumberHint) {
  testing::World w;
  w.scene("bad", oneComponent(R"({"type": "Image", "preserveAspect": 1})"));
  EXPECT_FALSE(w.start("bad"));
  ASSERT_FALSE(w.errors().empty());
  EXPECT_THAT(w.errors().front(), ::testing::EndsWith("field 'preserveAspect': expected a bool, got 1"));
}

struct GoodScene {
  const char* name;
  std::string json;
};

class EdgeSceneTest : public ::testing::TestWithParam<GoodScene> {};

TEST_P(EdgeSceneTest, LoadsWithoutErrors) {
  testing::World w(addTypes);
  w.scene("edge", GetParam().json);
  EXPECT_TRUE(w.start("edge"));
  EXPECT_TRUE(w.errors().empty()) << ::testing::PrintToString(w.errors());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, EdgeSceneTest,
    ::testing::Values(GoodScene{"ObjectsNested64Deep", nested(64)},
                      GoodScene{"ArraysOf65536", withArray("ints", 65536, "7")},
                      GoodScene{"RectScaleAtTheCap", scaled("[10000, -10000, 0.0001]")},
                      GoodScene{"ScaleEffectAtTheCap",
                                oneComponent(R"({"type": "AudioSyncScale", "beatScale": [-10000, 10000, 1], "restScale": [0, 0, 0]})")},
                      GoodScene{"TwinSiblingsNoPathNeedsApart",
                                R"({"objects": [{"name": "Twin"}, {"name": "Twin"}, {"name": "P", "children": [{"name": "C"}]},
                                   {"name": "A", "components": [{"type": "Fields", "target": {"ref": "P/C"}, "n": 3}]}]})"},
                      GoodScene{"NullReference", oneComponent(R"({"type": "Fields", "target": null, "label": null})")}),
    [](const ::testing::TestParamInfo<GoodScene>& p) { return std::string(p.param.name); });

TEST(SceneLoader, ResolvesReferencesToObjectsAndComponentsAnywhereInTheScene) {
  testing::World w([](TypeRegistry& r) { r.add<Fields>(); });
  w.scene("s", R"({"objects": [
    {"name": "A", "components": [{"type": "Fields", "target": {"ref": "B/C"}, "label": {"ref": "B/C"}, "n": -4,
                                  "ints": [1, 2], "flags": [true, false]}]},
    {"name": "B", "children": [{"name": "C", "components": [{"type": "Text", "text": "hi"}]}]}]})");
  ASSERT_TRUE(w.start("s"));
  Fields* f = w.component<Fields>("A");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->target.get(), w.find("B/C"));
  EXPECT_EQ(f->label->text, "hi");
  EXPECT_EQ(f->n, -4);
  EXPECT_EQ(f->ints, (std::vector<int>{1, 2}));
  EXPECT_EQ(f->flags, (std::vector<bool>{true, false}));
}

TEST(SceneLoader, ASceneThatIsNotDeclaredIsAnErrorNamingTheDeclaredOnes) {
  testing::World w;
  w.scene("menu", R"({"objects": []})");
  EXPECT_FALSE(w.start("nowhere"));
  ASSERT_FALSE(w.errors().empty());
  EXPECT_THAT(w.errors()[0], HasSubstr("scene 'nowhere' is not declared"));
  EXPECT_THAT(w.errors()[0], HasSubstr("(declared: menu)"));
  EXPECT_EQ(w.rt->activeScene(), nullptr);
}

// ---- settings.json

struct BadSettings {
  const char* name;
  const char* text;
  std::vector<std::string> errors;
};

class BadSettingsTest : public ::testing::TestWithParam<BadSettings> {};

TEST_P(BadSettingsTest, AreAllReportedAndDeclareNothing) {
  testing::World w;
  std::vector<std::string> errors;
  EXPECT_FALSE(w.rt->catalog().loadSettingsText(GetParam().text, "content/settings.json", errors));
  ASSERT_EQ(errors.size(), GetParam().errors.size()) << ::testing::PrintToString(errors);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    EXPECT_THAT(errors[i], HasSubstr("content/settings.json"));
    EXPECT_THAT(errors[i], HasSubstr(GetParam().errors[i]));
  }
  EXPECT_TRUE(w.rt->catalog().names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadSettingsTest,
    ::testing::Values(
        BadSettings{"UnknownFirstScene", R"({"firstScene": "nope", "scenes": {"menu": "scenes/menu.json"}})",
                    {"firstScene 'nope' is not one of the declared scenes"}},
        BadSettings{"SceneFileOutsideTheContent", R"({"scenes": {"menu": "../menu.json"}})",
                    {"scenes.menu: asset path '../menu.json' must not leave the content folder"}},
        BadSettings{"AbsoluteSceneFile", R"({"scenes": {"menu": "/etc/passwd"}})",
                    {"scenes.menu: asset path '/etc/passwd' must be relative to the content folder"}},
        BadSettings{"SyntaxError", "{\n  \"scenes\": {\"menu\": \"m.json\",}\n}", {"settings.json:2:31: syntax error"}},
        BadSettings{"UnknownKeyAndBadSetting",
                    R"({"scenes": {"menu": "m.json"}, "colour": 1, "settings": {"storePageUrl": ["x"]}})",
                    {"unknown key 'colour'", "settings.storePageUrl: must be a text, number or bool"}},
        BadSettings{"SeveralAtOnce", R"({"firstScene": "call", "scenes": {"menu": "../m.json", "call": 3}})",
                    {"scenes.call: the file must be a text", "scenes.menu: asset path '../m.json'",
                     "firstScene 'call' is not one of the declared scenes"}}),
    [](const ::testing::TestParamInfo<BadSettings>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fc
