// The order in which a run is torn down: the behaviours of both scenes end while the run's
// services (ad SDKs, cameras, devices) are still there to let go of.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/service_set.h"
#include "engine/scene/scene.h"
#include "support/world.h"

namespace fc {
namespace {

// A service of the run that notes when it goes.
struct Probe {
  static constexpr const char* kServiceName = "probe";
  std::vector<std::string>* order = nullptr;
  ~Probe() {
    if (order) order->push_back("service destroyed");
  }
};

// Notes, as it ends, whether the service is still there.
class UsesProbe : public Behaviour {
 public:
  static constexpr const char* kTypeName = "UsesProbe";
  static void describe(TypeBuilder<UsesProbe>&) {}
  std::vector<std::string>* order = nullptr;
  std::string label;
  void onDestroy() override {
    if (order) order->push_back(label + (runtime().services().find<Probe>() ? " ended, service there" : " ended, service gone"));
  }
};

TEST(RuntimeTeardown, TheBehavioursOfBothScenesEndBeforeTheServicesGo) {
  std::vector<std::string> order;
  testing::World w([](TypeRegistry& r) { r.add<UsesProbe>(); });
  w.rt->services().add(std::make_unique<Probe>()).order = &order;
  w.scene("s", R"({"objects": [{"name": "A", "components": [{"type": "UsesProbe"}]}]})");
  ASSERT_TRUE(w.start("s"));
  Scene& persistent = w.rt->persistentScene();
  const TypeInfo& type = *w.types.find("UsesProbe");
  auto& kept = static_cast<UsesProbe&>(
      persistent.addComponent(persistent.createObject("Kept", nullptr), type, w.types.create(type), *w.rt));
  for (auto [behaviour, label] : {std::pair{w.component<UsesProbe>("A"), "scene's"}, std::pair{&kept, "persistent"}}) {
    ASSERT_NE(behaviour, nullptr);
    behaviour->order = &order;
    behaviour->label = label;
  }
  w.frames(2);
  w.rt.reset();
  EXPECT_EQ(order, (std::vector<std::string>{"scene's ended, service there", "persistent ended, service there",
                                             "service destroyed"}));
}

}  // namespace
}  // namespace fc
