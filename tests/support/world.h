/*
 * Wraps a runtime that a test drives by hand: scene() declares a scene, start() opens it, frames()
 * steps it, and the lookups read back objects and kept log entries.
 */
#pragma once
// A small runtime for tests: every app type registered (plus the test's own), scenes
// declared from text, frames stepped by hand, the log kept in memory.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/register.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"

namespace fc::testing {

class World {
 public:
  explicit World(std::function<void(TypeRegistry&)> extraTypes = {}, RuntimeSettings settings = {}) {
    // The app's types and then the test's own are registered before the runtime is built from
    // them.
    registerAllTypes(types);
    if (extraTypes) extraTypes(types);
    rt = std::make_unique<Runtime>(types, settings);
    rt->log().setTerminal(nullptr);
    rt->log().setKeep(true);
  }
  // Declares a scene from JSON text: {"objects": [...]}.
  World& scene(const std::string& name, const std::string& json) {
    rt->catalog().declareText(name, json);
    return *this;
  }
  bool start(const std::string& name) { return rt->startScene(name); }
  // Time moves only by these steps: frames(60) with the default dt is about one second.
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) rt->step(dt);
  }
  SceneObject* find(const std::string& path) { return rt->findPath(path); }
  template <class T>
  T* component(const std::string& path) {
    // Gives null when nothing lies at the path. The raw pointer does not keep the component alive.
    SceneObject* o = find(path);
    return o ? o->getComponent<T>().get() : nullptr;
  }
  std::vector<std::string> messages(LogLevel level) const {
    std::vector<std::string> out;
    for (auto& e : rt->log().entries())
      if (e.level == level) out.push_back(e.message);
    return out;
  }
  std::vector<std::string> infos() const { return messages(LogLevel::Info); }
  std::vector<std::string> errors() const { return messages(LogLevel::Error); }
  std::vector<std::string> warnings() const { return messages(LogLevel::Warning); }
  // Counts entries of any level whose whole message matches.
  std::size_t count(const std::string& message) const {
    std::size_t n = 0;
    for (auto& e : rt->log().entries())
      if (e.message == message) ++n;
    return n;
  }
  void clearLog() { rt->log().clearEntries(); }

  // Declared before rt so that it is destroyed after the runtime built on it.
  TypeRegistry types;
  std::unique_ptr<Runtime> rt;
};

}  // namespace fc::testing
