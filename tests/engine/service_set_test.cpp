// The run's services: registered by whoever puts the run together, never made on demand, and
// a missing one named where a behaviour asks for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/service_set.h"
#include "support/world.h"

namespace fc {
namespace {

struct Speaker {
  static constexpr const char* kServiceName = "speaker";
  int volume = 0;
};

struct Note {
  std::vector<std::string>* gone = nullptr;
  std::string name;
  ~Note() { gone->push_back(name); }
};

TEST(ServiceSet, WhatIsAddedIsFoundAndNothingIsMadeOnDemand) {
  ServiceSet set;
  EXPECT_EQ(set.find<Speaker>(), nullptr);
  try {
    set.get<Speaker>();
    ADD_FAILURE() << "get of a service never added returned one";
  } catch (const ServiceError& e) {
    EXPECT_STREQ(e.what(), "no speaker service is registered in this run");
  }
  EXPECT_EQ(set.find<Speaker>(), nullptr);  // the failed get made none

  Speaker& added = set.add(std::make_unique<Speaker>());
  added.volume = 7;
  EXPECT_EQ(set.find<Speaker>(), &added);
  EXPECT_EQ(set.get<Speaker>().volume, 7);
}

TEST(ServiceSet, ASecondOfTheSameServiceIsRefusedAndTheFirstStays) {
  ServiceSet set;
  set.add(std::make_unique<Speaker>()).volume = 1;
  try {
    set.add(std::make_unique<Speaker>());
    ADD_FAILURE() << "a second speaker was registered";
  } catch (const ServiceError& e) {
    EXPECT_STREQ(e.what(), "the speaker service is already registered in this run");
  }
  EXPECT_EQ(set.get<Speaker>().volume, 1);
}

TEST(ServiceSet, ObjectsOnlyOwnedAreNotServicesAndAllGoLastFirst) {
  std::vector<std::string> gone;
  {
    ServiceSet set;
    set.own(std::make_unique<Note>(Note{&gone, "first"}));
    set.own(std::make_unique<Speaker>());  // owned, not registered
    EXPECT_EQ(set.find<Speaker>(), nullptr);
    set.own(std::make_unique<Note>(Note{&gone, "last"}));
    gone.clear();  // the moved-from temporaries noted themselves
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"last", "first"}));
}

// Asks the run for its speaker when it wakes.
class NeedsSpeaker : public Behaviour {
 public:
  static constexpr const char* kTypeName = "NeedsSpeaker";
  static void describe(TypeBuilder<NeedsSpeaker>&) {}
  void awake() override { runtime().services().get<Speaker>().volume = 3; }
};

TEST(ServiceSet, ABehaviourAskingForAMissingServiceLogsOneErrorNamingIt) {
  testing::World w([](TypeRegistry& r) { r.add<NeedsSpeaker>(); });
  w.scene("s", R"({"objects": [{"name": "A", "components": [{"type": "NeedsSpeaker"}]}]})");
  ASSERT_TRUE(w.start("s"));
  w.frames(2);
  EXPECT_EQ(w.errors(), (std::vector<std::string>{"NeedsSpeaker on 'A' (awake): no speaker service is registered in this run"}));
}

}  // namespace
}  // namespace fc
