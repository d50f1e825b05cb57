#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/random.h"
#include "engine/runtime/service_set.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/scene.h"
#include "engine/scene/types.h"
#include "engine/ui/overlay.h"

namespace fc {

namespace audio {
class Mixer;
}
class Assets;
class SceneCatalog;
struct PersistentCall;

struct RuntimeSettings {
  std::string contentDir;          // where settings.json, scenes and assets live
  bool headless = true;            // fixed frame time, no device
  float fixedDelta = 1.0f / 60.0f; // headless frame time
  float maxDelta = 0.1f;           // window mode clamps measured frame times to this
  std::uint64_t seed = 1;          // the shared random generator's seed (headless)
  int screenWidth = 1080;          // pixels, until a window or capture says otherwise
  int screenHeight = 1920;
  Vec2 canvasSize{1080.0f, 1920.0f};  // reference resolution of the UI
  // false: the canvas is canvasSize whatever the screen (a screen of another aspect shows
  // it letterboxed). true: canvasSize is the reference the canvas grows from to take the
  // screen's aspect (canvasForScreen in engine/ui/layout.h), so nothing is letterboxed.
  bool canvasFollowsScreen = false;
};

// The scene engine and the world of one run: owns the handle table, the active scene and
// the persistent one, the clock, the log, delayed calls, routines, the main-thread queue,
// the mixer, assets, overlays and the run's services, and runs frames. Two runtimes may live
// side by side: of a run's state two things are process-wide, the spectrum sampler's level
// (AudioSpectrum::spectrumValue, one shared value as the beat effects expect), so runtimes
// side by side see each other's level, and AdsManger::Instance, the manager that woke last
// in any of them. Everything here is main thread only, except
// MainQueue::post.
class Runtime {
 public:
  // Lifetime: `types` must outlive the runtime (appTypes() lives for the process).
  Runtime(const TypeRegistry& types, RuntimeSettings settings = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // ---- content
  SceneCatalog& catalog() { return *catalog_; }
  const RuntimeSettings& settings() const { return settings_; }
  // Builds the named scene now, before the first frame. False (and an error line) if the
  // name is unknown or the scene has errors, or when called during a frame, a tap or a
  // scene's destruction: scenes change between frames only, through loadScene.
  bool startScene(std::string_view name);
  // Asks for the named scene to replace the current one at the start of the next frame.
  // Names resolve only against the declared scenes; an unknown name is logged as an
  // error and the current scene keeps running.
  void loadScene(std::string_view name);
  // Lifetime: valid until the active scene is replaced.
  const std::string& activeSceneName() const;
  // Scene loads asked for that did not happen (unknown names, scenes with errors).
  std::size_t failedSceneLoads() const { return failedLoads_; }
  // Lifetime: the active scene lives until the next scene change; the persistent one as long
  // as the runtime.
  Scene* activeScene() { return active_.get(); }
  Scene& persistentScene() { return *persistent_; }
  // An object by name, the active scene first, then the persistent one.
  // Lifetime: valid until the object is destroyed; keep a Ref to tell when it is.
  SceneObject* findObject(std::string_view name);
  // An object by path "A/B/C" in the active scene, then the persistent one. Lifetime: as findObject.
  SceneObject* findPath(std::string_view path);

  // ---- frames
  // Runs one frame of `delta` seconds (negative values count as 0).
  void step(float delta);
  // Runs one frame of the headless fixed delta.
  void step() { step(settings_.fixedDelta); }
  // Before the main-thread queue is drained, every frame (services that deliver events). The
  // hook is kept, with whatever it captured, until the runtime is destroyed: what it points
  // to must outlive the runtime.
  void addPreFrameHook(std::function<void()> hook) { preFrame_.push_back(std::move(hook)); }
  // After routines, every frame (audio pumping, drawing, captures). Kept like a pre-frame hook.
  void addPostFrameHook(std::function<void()> hook) { postFrame_.push_back(std::move(hook)); }
  // Window mode feeds the audio device itself; headless runs advance the mixer by each
  // frame's delta (the default), so output and spectrum repeat exactly.
  // Lifetime: the pump is kept until replaced or the runtime is destroyed.
  void setAudioPump(std::function<void(float)> pump) { audioPump_ = std::move(pump); }
  void requestQuit() { quit_ = true; }
  bool quitRequested() const { return quit_; }

  // ---- services (Lifetime: each lives as long as the runtime)
  Log& log() { return log_; }
  const Clock& clock() const { return clock_; }
  MainQueue& mainQueue() { return queue_; }
  Random& random() { return random_; }
  audio::Mixer& audio() { return *mixer_; }
  Assets& assets() { return *assets_; }
  const TypeRegistry& types() const { return types_; }
  // The run's services, registered by whoever puts the run together (see service_set.h);
  // destroyed after the scenes, before the mixer.
  ServiceSet& services() { return services_; }
  // The live objects and components of this run.
  const HandleTable& handles() const { return *handles_; }
  const std::shared_ptr<HandleTable>& handleTable() const { return handles_; }
  int screenWidth() const { return screenW_; }
  int screenHeight() const { return screenH_; }
  // Also sets the canvas when it follows the screen.
  void setScreenSize(int w, int h);
  // The canvas the UI lays out on this frame (canvas units).
  Vec2 canvasSize() const { return canvas_; }
  // Whether the run draws every frame with the processor (a window on SDL's software
  // renderer): a picture shown larger than it is then costs less scaled once, as it is
  // decoded, than at every draw. False by default: a headless run draws only its captures,
  // and a graphics processor scales for nothing. The window says which renderer it got.
  bool drawsOnCpu() const { return drawsOnCpu_; }
  void setDrawsOnCpu(bool onCpu) { drawsOnCpu_ = onCpu; }

  // ---- delayed calls and routines (Behaviour's methods come here)
  void invoke(Behaviour& owner, const OpInfo& op, float seconds);
  void startRoutine(Behaviour& owner, Routine routine, std::string_view name);
  void stopRoutines(const Behaviour& owner, std::string_view name);
  void stopAllRoutines(const Behaviour& owner);
  std::size_t pendingDelayedCalls() const { return delayed_.size(); }
  std::size_t runningRoutines() const;

  // ---- overlays and input
  // The runtime keeps the pointer, not the overlay: call removeOverlay before it is destroyed,
  // unless the run owns it (services().own), which goes only after the last frame.
  void addOverlay(Overlay* o) { overlays_.push_back(o); }
  void removeOverlay(Overlay* o);
  const std::vector<Overlay*>& overlays() const { return overlays_; }
  // Invokes the Button on the object at `path` as a tap would. False (and an error line)
  // when there is no such object or it has no active Button.
  bool tapObject(std::string_view path);
  // A tap at a canvas point: overlays first (last added first), then the topmost active
  // button under it. False when nothing took it.
  bool tapAt(Vec2 canvasPoint);
  // Runs one persistent call (a button's), catching missing references.
  void runCall(const PersistentCall& call, Component* from);

  // Runs `fn`, a call into app code on behalf of `who`; a MissingReference (or any other
  // exception) is logged as one error line and swallowed. Returns false if it threw.
  template <class F>
  bool guarded(const Component* who, const char* operation, F&& fn) {
    try {
      fn();
      return true;
    } catch (const std::exception& e) {
      reportFailure(who, operation, e.what());
      return false;
    }
  }
  void reportFailure(const Component* who, const char* operation, const char* what);

  // Objects lay out against the canvas; the UI layer installs this.
  // Lifetime: kept until replaced or the runtime is destroyed.
  void setLayout(std::function<void(Scene&, Vec2)> layout) { layout_ = std::move(layout); }
  void layout();

 private:
  struct Delayed {
    double due;
    std::uint64_t seq;
    Handle owner;
    Behaviour* target;
    const OpInfo* op;
  };
  struct Running {
    Handle owner;
    Behaviour* target;
    std::string name;
    Routine routine;
    double resumeAt = 0.0;
    std::int64_t readyFrame = 0;  // earliest frame in which it may resume
    bool stopped = false;
  };

  void applyPendingLoad();
  bool replaceScene(const std::string& name);
  void destroyScene(std::unique_ptr<Scene>& scene);
  void runLifecycle(Scene& scene);
  void runDelayedCalls();
  void runRoutines();
  void schedule(Running& r);

  std::shared_ptr<HandleTable> handles_;  // first: it outlives every object of the run
  const TypeRegistry& types_;
  RuntimeSettings settings_;
  Log log_;
  Clock clock_;
  MainQueue queue_;
  Random random_;
  std::unique_ptr<audio::Mixer> mixer_;
  std::unique_ptr<Assets> assets_;
  std::unique_ptr<SceneCatalog> catalog_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  ServiceSet services_;
  std::string pendingLoad_;
  bool hasPendingLoad_ = false;
  std::vector<Delayed> delayed_;  // a min-heap on (due, seq)
  std::uint64_t delayedSeq_ = 0;
  std::uint64_t frameSeqStart_ = 0;  // first request number of the current frame
  std::vector<Delayed> dueNow_;
  std::vector<Running> routines_;
  std::vector<Running> newRoutines_;
  bool inRoutinePhase_ = false;
  std::vector<std::function<void()>> preFrame_, postFrame_;
  std::vector<Overlay*> overlays_;
  std::function<void(Scene&, Vec2)> layout_;
  std::function<void(float)> audioPump_;
  std::function<void(const char*)> drainError_;
  int screenW_, screenH_;
  Vec2 canvas_;
  bool quit_ = false;
  bool drawsOnCpu_ = false;
  std::size_t failedLoads_ = 0;
  int walking_ = 0;  // > 0 inside a frame, a tap or a scene's destruction: no scene start
};

// Makes the UI's layout (layoutScene, engine/ui/layout.h) the runtime's layout: used before
// hit testing and drawing. Runs without it (engine tests) lay out nothing.
void installLayout(Runtime& runtime);

}  // namespace fc
