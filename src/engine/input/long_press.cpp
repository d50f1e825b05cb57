/*
 * Turns a pointer held still into one run of an object's calls. The pointer functions write a
 * PointerState kept among the runtime's services, and LongPress::update() reads it and sets
 * `taken` when it fires. That flag is shared, so one press fires at most one long press, and
 * pointerUp hands it to the caller, which then skips the tap.
 */
#include "engine/input/long_press.h"

#include <cmath>
#include <memory>
#include <variant>

#include "engine/runtime/runtime.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/layout.h"

namespace fc {

void LongPress::describe(TypeBuilder<LongPress>& t) {
  t.field("seconds", &LongPress::seconds).field("onLongPress", &LongPress::onLongPress);
}

void LongPress::update() {
  PointerState* p = runtime().services().find<PointerState>();
  if (!p || !p->down || p->strayed || p->taken) return;
  if (runtime().clock().time - p->since < static_cast<double>(seconds)) return;
  const RectTransform& t = object().transform();
  if (!containsPoint(t, p->start) || !containsPoint(t, p->at)) return;
  // Set before the calls run, so another LongPress updated later sees the press as used up.
  p->taken = true;
  for (const auto& call : onLongPress) runtime().runCall(call, this);
}

void installPointer(Runtime& rt) { rt.services().add(std::make_unique<PointerState>()); }

void pointerDown(Runtime& rt, Vec2 p) {
  PointerState& s = rt.services().get<PointerState>();
  // The long presses test the point against the layout as it is now.
  rt.layout();
  s = {};
  s.down = true;
  s.start = s.at = p;
  s.since = rt.clock().time;
}

void pointerMove(Runtime& rt, Vec2 p) {
  PointerState& s = rt.services().get<PointerState>();
  if (!s.down) return;
  s.at = p;
  // The distance is straight-line: a move of 20 right and 20 down is 28.3 and strays. Coming back
  // does not clear it; only the next pointerDown does.
  if (std::hypot(p.x - s.start.x, p.y - s.start.y) > kLongPressSlop) s.strayed = true;
}

bool pointerUp(Runtime& rt) {
  PointerState& s = rt.services().get<PointerState>();
  // Read before `down` is cleared; `taken` itself stays set, so a second release relies on `down`
  // to give false.
  const bool taken = s.down && s.taken;
  s.down = false;
  return taken;
}

const PointerState& pointerState(Runtime& rt) { return rt.services().get<PointerState>(); }

bool objectCentre(Runtime& rt, std::string_view path, Vec2& centre) {
  SceneObject* o = rt.findPath(path);
  if (!o) return false;
  rt.layout();
  const RectTransform& t = o->transform();
  centre = Placement::of(t).toCanvas({t.rect.x + t.rect.w * 0.5f, t.rect.y + t.rect.h * 0.5f});
  return true;
}

SceneObject* longPressPanel(Runtime& rt) {
  Scene* scene = rt.activeScene();
  if (!scene) return nullptr;
  SceneObject* found = nullptr;
  scene->forEachObject([&](SceneObject& o) {
    // Returning ends the visit to one object only, so the rest are skipped here.
    if (found) return;
    const Ref<LongPress> press = o.getComponent<LongPress>();
    if (!press.get()) return;
    for (const PersistentCall& call : press.get()->onLongPress)
      if (call.component.empty() && call.op == "SetActive" && std::holds_alternative<bool>(call.arg) &&
          std::get<bool>(call.arg) && call.target.get()) {
        found = call.target.get();
        return;
      }
  });
  return found;
}

}  // namespace fc
