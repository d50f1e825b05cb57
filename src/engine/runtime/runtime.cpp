#include "engine/runtime/runtime.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/mixer.h"
#include "engine/runtime/assets.h"
#include "engine/runtime/catalog.h"
#include "engine/ui/components.h"
#include "engine/ui/layout.h"

namespace fc {

namespace {
// Marks a stretch in which the runtime walks a scene (a frame, a tap, a destruction).
struct Walking {
  explicit Walking(int& depth) : depth_(depth) { ++depth_; }
  ~Walking() { --depth_; }
  Walking(const Walking&) = delete;
  Walking& operator=(const Walking&) = delete;
  int& depth_;
};

bool laterThan(const auto& a, const auto& b) {  // heap order: earliest due, then earliest request
  return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}
}  // namespace

Runtime::Runtime(const TypeRegistry& types, RuntimeSettings settings)
    : handles_(std::make_shared<HandleTable>()),
      types_(types),
      settings_(std::move(settings)),
      random_(settings_.seed),
      mixer_(std::make_unique<audio::Mixer>()),
      assets_(std::make_unique<Assets>(settings_.contentDir)),
      catalog_(std::make_unique<SceneCatalog>(*this)),
      persistent_(std::make_unique<Scene>("persistent", handles_)),
      screenW_(settings_.screenWidth),
      screenH_(settings_.screenHeight),
      canvas_(settings_.canvasSize) {
  setScreenSize(screenW_, screenH_);
  mixer_->setErrorHandler([this](const std::string& error) { log_.error(error); });
  drainError_ = [this](const char* what) { log_.error(std::string("work posted to the main thread failed: ") + what); };
  delayed_.reserve(256);
  dueNow_.reserve(256);
  routines_.reserve(256);
  newRoutines_.reserve(64);
}

Runtime::~Runtime() {
  // The order that makes whatever is still in flight harmless:
  // 1. The scenes: every behaviour ends; ad managers unsubscribe from the SDKs (waiting for
  //    a handler already running on an SDK thread) and webcams stop their cameras.
  destroyScene(active_);
  destroyScene(persistent_);
  routines_.clear();
  newRoutines_.clear();
  delayed_.clear();
  // 2. The main queue shuts its door: work posted from now on, from any thread, is dropped,
  //    and work already queued never runs.
  queue_.close();
  // 3. The services, the last added first: SDK threads are joined, devices closed.
  services_.clear();
  // 4. Then the members: catalog, assets, mixer, queue, log. The handle table goes with the
  //    last Ref that still holds it.
}

const std::string& Runtime::activeSceneName() const {
  static const std::string none;
  return active_ ? active_->name() : none;
}

bool Runtime::startScene(std::string_view name) {
  // During a frame, a tap or a scene's destruction the runtime is walking the scene that a
  // start would free.
  if (walking_ > 0) {
    log_.error("startScene('" + std::string(name) +
               "') was refused: it was called during a frame, a tap or a scene's destruction; "
               "call loadScene, which switches scenes between frames");
    return false;
  }
  return replaceScene(std::string(name));
}

void Runtime::loadScene(std::string_view name) {
  if (!catalog_->has(name)) {
    std::vector<std::string> errors;
    catalog_->build(name, errors);  // produces the "not declared" message
    log_.error("cannot load scene: " + (errors.empty() ? std::string(name) : errors.front()));
    ++failedLoads_;
    return;
  }
  pendingLoad_.assign(name);
  hasPendingLoad_ = true;
}

SceneObject* Runtime::findObject(std::string_view name) {
  if (active_)
    if (auto* o = active_->findByName(name)) return o;
  return persistent_->findByName(name);
}

SceneObject* Runtime::findPath(std::string_view path) {
  if (active_)
    if (auto* o = active_->find(path)) return o;
  return persistent_->find(path);
}

bool Runtime::replaceScene(const std::string& name) {
  std::vector<std::string> errors;
  auto fresh = catalog_->build(name, errors);
  if (!fresh) {
    ++failedLoads_;
    for (auto& e : errors) log_.error(e);
    log_.error("scene '" + name + "' was not loaded; " +
               (active_ ? "'" + active_->name() + "' keeps running" : std::string("no scene is running")));
    return false;
  }
  destroyScene(active_);
  active_ = std::move(fresh);
  return true;
}

void Runtime::destroyScene(std::unique_ptr<Scene>& scene) {
  if (!scene) return;
  const Walking walking(walking_);
  for (Behaviour* b : scene->behaviours())
    if (b->awoken_) guarded(b, "onDestroy", [&] { b->onDestroy(); });
  // Routines of the scene's behaviours die with them, before them: a routine's locals may
  // still point into its behaviour. Delayed calls are skipped when due (their owner's
  // handle is dead by then) and purged here so the queue does not grow.
  const Scene* dying = scene.get();
  const auto ofDying = [this, dying](const Running& r) {
    return !handles_->alive(r.owner) || &r.target->object().scene() == dying;
  };
  std::erase_if(routines_, ofDying);
  std::erase_if(newRoutines_, ofDying);
  scene.reset();
  const auto before = delayed_.size();
  std::erase_if(delayed_, [this](const Delayed& d) { return !handles_->alive(d.owner); });
  if (delayed_.size() != before) std::make_heap(delayed_.begin(), delayed_.end(), laterThan<Delayed, Delayed>);
}

void Runtime::applyPendingLoad() {
  if (!hasPendingLoad_) return;
  hasPendingLoad_ = false;
  replaceScene(pendingLoad_);
}

void Runtime::step(float delta) {
  if (!(delta >= 0.0f)) delta = 0.0f;  // also catches NaN
  clock_.delta = delta;
  clock_.time += static_cast<double>(delta);
  ++clock_.frame;
  log_.setNow(clock_.frame, clock_.time);
  frameSeqStart_ = delayedSeq_;
  const Walking walking(walking_);

  for (auto& hook : preFrame_) hook();
  queue_.drain(drainError_);
  applyPendingLoad();
  runLifecycle(*persistent_);
  if (active_) runLifecycle(*active_);
  runDelayedCalls();
  runRoutines();
  if (audioPump_)
    audioPump_(delta);
  else
    mixer_->advance(static_cast<double>(delta));
  for (auto& hook : postFrame_) hook();
}

void Runtime::runLifecycle(Scene& scene) {
  // Walk by index: app code may add objects (to the persistent scene) while we walk.
  // Re-read the span at each step: an append may move the list.
  auto behaviours = [&] { return scene.behaviours(); };
  const std::size_t n = behaviours().size();
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours()[i];
    if (!b->awoken_ && b->object().activeInHierarchy()) {
      b->awoken_ = true;
      guarded(b, "awake", [&] { b->awake(); });
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours()[i];
    if (b->awoken_ && !b->started_ && b->object().activeInHierarchy()) {
      b->started_ = true;
      guarded(b, "start", [&] { b->start(); });
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours()[i];
    if (b->started_ && b->object().activeInHierarchy()) guarded(b, "update", [&] { b->update(); });
  }
}

void Runtime::invoke(Behaviour& owner, const OpInfo& op, float seconds) {
  if (!(seconds >= 0.0f)) seconds = 0.0f;  // negative and NaN delays count as zero
  Delayed d{clock_.time + static_cast<double>(seconds), delayedSeq_++, owner.handle(), &owner, &op};
  delayed_.push_back(d);
  std::push_heap(delayed_.begin(), delayed_.end(), laterThan<Delayed, Delayed>);
}

void Runtime::runDelayedCalls() {
  // Only requests made in earlier frames run now; one asked for in this frame (even with a
  // zero delay) waits for the next. Delays are never negative, so this frame's requests
  // sort after every earlier request that is due.
  const std::uint64_t seqLimit = frameSeqStart_;
  dueNow_.clear();
  while (!delayed_.empty() && delayed_.front().due <= clock_.time && delayed_.front().seq < seqLimit) {
    std::pop_heap(delayed_.begin(), delayed_.end(), laterThan<Delayed, Delayed>);
    dueNow_.push_back(delayed_.back());
    delayed_.pop_back();
  }
  for (const Delayed& d : dueNow_) {
    if (!handles_->alive(d.owner)) continue;
    guarded(d.target, d.op->name, [&] { d.op->call(*d.target, Value{}); });
  }
}

void Runtime::startRoutine(Behaviour& owner, Routine routine, std::string_view name) {
  if (routine.done()) {
    routine.rethrowIfFailed();
    return;
  }
  Running r{owner.handle(), &owner, std::string(name), std::move(routine)};
  schedule(r);
  r.readyFrame = clock_.frame + 1;
  (inRoutinePhase_ ? newRoutines_ : routines_).push_back(std::move(r));
}

void Runtime::schedule(Running& r) {
  auto& p = r.routine.promise();
  r.resumeAt = p.wait == Routine::promise_type::Wait::Seconds ? clock_.time + static_cast<double>(p.seconds) : 0.0;
}

void Runtime::stopRoutines(const Behaviour& owner, std::string_view name) {
  for (auto* list : {&routines_, &newRoutines_})
    for (auto& r : *list)
      if (r.owner == owner.handle() && r.name == name) r.stopped = true;
}

void Runtime::stopAllRoutines(const Behaviour& owner) {
  for (auto* list : {&routines_, &newRoutines_})
    for (auto& r : *list)
      if (r.owner == owner.handle()) r.stopped = true;
}

std::size_t Runtime::runningRoutines() const {
  std::size_t n = 0;
  for (auto* list : {&routines_, &newRoutines_})
    for (auto& r : *list)
      if (!r.stopped && handles_->alive(r.owner)) ++n;
  return n;
}

void Runtime::runRoutines() {
  inRoutinePhase_ = true;
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    Running& r = routines_[i];
    if (r.stopped || !handles_->alive(r.owner)) {
      r.stopped = true;
      continue;
    }
    if (clock_.frame < r.readyFrame) continue;
    if (r.routine.promise().wait == Routine::promise_type::Wait::Seconds && clock_.time < r.resumeAt) continue;
    r.routine.resume();
    if (r.routine.done()) {
      try {
        r.routine.rethrowIfFailed();
      } catch (const std::exception& e) {
        const std::string what = "routine '" + r.name + "'";
        reportFailure(r.target, what.c_str(), e.what());
      }
      r.stopped = true;
    } else {
      schedule(r);
      r.readyFrame = clock_.frame + 1;
    }
  }
  inRoutinePhase_ = false;
  std::erase_if(routines_, [](const Running& r) { return r.stopped; });
  for (auto& r : newRoutines_) routines_.push_back(std::move(r));
  newRoutines_.clear();
}

void Runtime::removeOverlay(Overlay* o) { std::erase(overlays_, o); }

void Runtime::reportFailure(const Component* who, const char* operation, const char* what) {
  std::string line;
  if (who)
    line = std::string(who->typeName()) + " on '" + who->object().path() + "' (" + operation + "): " + what;
  else
    line = std::string(operation) + ": " + what;
  log_.error(line);
}

void Runtime::runCall(const PersistentCall& call, Component* from) {
  // The button answers for finding the target; the called component answers for its op.
  Component* callee = nullptr;
  const OpInfo* op = nullptr;
  const bool found = guarded(from, "button call", [&] {
    SceneObject& target = *call.target;
    if (call.component.empty()) {
      if (call.op == "SetActive") target.setActive(std::get<bool>(call.arg));
      return;
    }
    for (auto& c : target.components())
      if (c->typeName() == call.component) {
        callee = c.get();
        op = c->type().op(call.op);
        return;
      }
    throw MissingReference("no " + call.component + " on '" + target.path() + "'");
  });
  if (found && callee && op) guarded(callee, op->name, [&] { op->call(*callee, call.arg); });
}

bool Runtime::tapObject(std::string_view path) {
  const Walking walking(walking_);
  SceneObject* obj = findPath(path);
  if (!obj) {
    log_.error("tap: no object at '" + std::string(path) + "'");
    return false;
  }
  auto button = obj->getComponent<Button>();
  if (!button || !obj->activeInHierarchy() || !button->interactable) {
    log_.error("tap: '" + std::string(path) + "' has no active button");
    return false;
  }
  for (const auto& call : button->onClick) runCall(call, button.get());
  return true;
}

void Runtime::setScreenSize(int w, int h) {
  screenW_ = w;
  screenH_ = h;
  if (settings_.canvasFollowsScreen) canvas_ = canvasForScreen(settings_.canvasSize, w, h);
}

void Runtime::layout() {
  if (layout_ && active_) layout_(*active_, canvas_);
}

bool Runtime::tapAt(Vec2 p) {
  const Walking walking(walking_);
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if ((*it)->visible() && (*it)->tap(p, canvas_)) return true;
  if (!active_) return false;
  layout();
  SceneObject* obj = hitTest(*active_, p);
  Button* hit = obj ? obj->getComponent<Button>().get() : nullptr;
  if (!hit) return false;
  for (const auto& call : hit->onClick) runCall(call, hit);
  return true;
}

// ---- Behaviour

void Behaviour::invoke(std::string_view operation, float seconds) {
  const OpInfo* op = type().op(operation);
  if (!op || op->arg != ArgKind::None) {
    runtime().log().error(std::string(typeName()) + " on '" + object().path() + "': no operation '" +
                          std::string(operation) + "' without argument to call later");
    return;
  }
  runtime().invoke(*this, *op, seconds);
}

void Behaviour::startRoutine(Routine routine, std::string_view name) {
  runtime().startRoutine(*this, std::move(routine), name);
}

void Behaviour::startRoutine(std::string_view name, const Value& arg) {
  const RoutineInfo* info = type().routine(name);
  if (!info) {
    runtime().log().error(std::string(typeName()) + " on '" + object().path() + "': no routine '" + std::string(name) + "'");
    return;
  }
  if (!valueMatches(info->arg, arg)) {
    runtime().log().error(std::string(typeName()) + " on '" + object().path() + "': routine '" + std::string(name) +
                          "' takes " + argKindName(info->arg) + ", was given " + valueKindName(arg));
    return;
  }
  runtime().startRoutine(*this, info->start(*this, arg), info->name);
}

void Behaviour::stopRoutines(std::string_view name) { runtime().stopRoutines(*this, name); }
void Behaviour::stopAllRoutines() { runtime().stopAllRoutines(*this); }
float Behaviour::deltaTime() const { return runtime().clock().delta; }
Log& Behaviour::log() const { return runtime().log(); }

void installLayout(Runtime& runtime) { runtime.setLayout(&layoutScene); }

}  // namespace fc
