// Beat detection: crossings of the bias, the strict time gate, one beat a frame, dispatch.
#include "audio_fx/audio_syncer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "fx_support.h"

namespace fc {
namespace {

using fx_testing::frameAt;
using fx_testing::SyncerFields;

struct CrossingCase {
  const char* what;
  float bias, timeStep, dt;
  std::vector<float> levels;        // published before each frame
  std::vector<std::size_t> beats;   // "beat" lines written in each frame
};

void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.what; }

class AudioSyncerCrossings : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(AudioSyncerCrossings, BeatsFireOnlyWhereTheRuleSays) {
  const CrossingCase& c = GetParam();
  testing::World w;
  SyncerFields f{.bias = c.bias, .timeStep = c.timeStep};
  w.scene("s", R"({"objects": [{"name": "Syncer", "components": [{"type": "AudioSyncer", )" + f.json() + "}]}]}");
  ASSERT_TRUE(w.start("s")) << ::testing::PrintToString(w.errors());
  std::vector<std::size_t> beats;
  for (float level : c.levels) beats.push_back(frameAt(w, level, c.dt));
  EXPECT_EQ(beats, c.beats);
  EXPECT_EQ(w.infos().size(), w.count("beat"));  // the only line it writes
}

INSTANTIATE_TEST_SUITE_P(
    Table, AudioSyncerCrossings,
    ::testing::Values(
        // The first frame never beats: the timer is still 0 and timeStep is 0 or more.
        CrossingCase{"first frame", 5, 0, 0.1f, {8, 8, 3}, {0, 0, 1}},
        CrossingCase{"a level that stays above gives one beat", 5, 0, 0.1f, {3, 8, 8, 8, 8}, {0, 1, 0, 0, 0}},
        // Rise 3 -> 8 more than 0.2 s after the last beat, fall a tenth of a second later.
        CrossingCase{"rise then quick fall", 5, 0.2f, 0.1f, {3, 3, 3, 8, 3, 3}, {0, 0, 0, 1, 0, 0}},
        CrossingCase{"equal to bias is not above", 5, 0, 0.25f, {3, 5, 3, 5, 5}, {0, 0, 0, 0, 0}},
        CrossingCase{"a rise from exactly bias counts", 5, 0, 0.25f, {3, 5, 6}, {0, 0, 1}},
        CrossingCase{"a fall to exactly bias counts", 5, 0, 0.25f, {3, 6, 5}, {0, 1, 1}},
        // dt 0.25 and timeStep 0.5 are exact: two frames after a beat the timer equals
        // timeStep and blocks; the blocked crossing is not remembered (the level stays up),
        // and the fall two frames later passes the gate.
        CrossingCase{"strict time gate, no pending beat", 5, 0.5f, 0.25f,
                     {3, 3, 3, 8, 3, 8, 8, 3}, {0, 0, 0, 1, 0, 0, 0, 1}},
        CrossingCase{"a crossing every frame, one beat every frame", 5, 0, 0.1f,
                     {3, 8, 3, 8, 3, 8}, {0, 1, 1, 1, 1, 1}}),
    [](const ::testing::TestParamInfo<CrossingCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// A derived syncer, as the effects are: proves that the frame hook dispatches to the
// override and that the base detection calls the override of OnBeat.
class RecordingSyncer : public AudioSyncer {
 public:
  static constexpr const char* kTypeName = "RecordingSyncer";
  static void describe(TypeBuilder<RecordingSyncer>& t) { describeSyncer(t); }
  void OnUpdate() override {
    AudioSyncer::OnUpdate();
    calls.push_back("update" + std::string(beatActive ? "*" : ""));
  }
  void OnBeat() override {
    calls.push_back("beat");
    AudioSyncer::OnBeat();
  }
  std::vector<std::string> calls;
};

TEST(AudioSyncer, TheFrameHookDispatchesToTheOverridesOfADerivedClass) {
  testing::World w([](TypeRegistry& r) { r.add<RecordingSyncer>(); });
  w.scene("s", R"({"objects": [{"name": "R", "components": [{"type": "RecordingSyncer", "bias": 5}]}]})");
  ASSERT_TRUE(w.start("s"));
  for (float level : {3.0f, 8.0f, 8.0f}) frameAt(w, level, 0.1f);
  EXPECT_EQ(w.component<RecordingSyncer>("R")->calls,
            (std::vector<std::string>{"update", "beat", "update*", "update*"}));
  EXPECT_EQ(w.count("beat"), 1u);
}

}  // namespace
}  // namespace fc
