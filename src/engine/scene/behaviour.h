#pragma once
#include <string_view>

#include "engine/scene/component.h"
#include "engine/scene/routine.h"
#include "engine/scene/value.h"

namespace fc {

class Log;

// A component with a lifecycle. Hooks, in the order they run for one behaviour:
//   awake()     once, in the first frame its object is active in its hierarchy, after the
//               whole scene has been built and its values applied;
//   start()     once, after every awake() of that frame, before its first update();
//   update()    once per frame while its object is active in its hierarchy;
//   onDestroy() once, when its scene is unloaded (only if awake() ran).
// A MissingReference thrown from any hook ends that hook only; the runtime logs it.
// Delayed calls and routines of a destroyed behaviour never run.
class Behaviour : public Component {
 public:
  virtual void awake() {}
  virtual void start() {}
  virtual void update() {}
  virtual void onDestroy() {}

  // Calls the named operation (no argument) of this behaviour once after `seconds`, on the
  // main thread. Every request is separate; none is merged or cancelled by a later one.
  // An unknown name is logged as an error and ignored.
  void invoke(std::string_view operation, float seconds);

  // Hands a routine whose first step has already run to the runtime. A finished routine is
  // dropped at once; an exception from its first step is rethrown here.
  void startRoutine(Routine routine, std::string_view name = {});
  // Starts the registered routine `name` with one argument; its first step runs inside
  // this call. An unknown name or a wrong argument is logged as an error.
  void startRoutine(std::string_view name, const Value& arg = {});
  // Ends at once every routine this behaviour started under `name`.
  void stopRoutines(std::string_view name);
  // Ends every routine of this behaviour.
  void stopAllRoutines();

  // Shorthands for the runtime's services.
  float deltaTime() const;
  Log& log() const;

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 private:
  friend class Runtime;
  friend class Scene;
  bool awoken_ = false;
  bool started_ = false;
};

}  // namespace fc
