#pragma once
// A long press: the pointer held on an object for a while without moving off it runs the
// object's calls, as a tap runs a button's. The pointer reaches it through pointerDown,
// pointerMove and pointerUp below (the window and the page from their mouse and touch events,
// a script from its press and release lines); a tap stays what it was, the release of a
// press that no long press took.
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"

namespace fc {

class Runtime;

// Canvas units the pointer may wander from where it went down and still be held still: a
// finger's tremble on a phone (about 1.5 mm of a 1080-unit-wide screen), not a drag.
inline constexpr float kLongPressSlop = 24.0f;

// Runs `onLongPress` once when the pointer went down on its object (as laid out, its scale
// and rotation honoured), stays within kLongPressSlop of that point and on the object, and is
// still down `seconds` later. That press then taps nothing when it is released. Other
// objects drawn over it do not shield it; an object inactive in its hierarchy takes none.
class LongPress : public Behaviour {
 public:
  static constexpr const char* kTypeName = "LongPress";
  static void describe(TypeBuilder<LongPress>& t);
  float seconds = 0.8f;
  std::vector<PersistentCall> onLongPress;

 private:
  void update() override;
};

// The pointer of one run (at most one: the first finger), in canvas units.
struct PointerState {
  static constexpr const char* kServiceName = "pointer";
  bool down = false;
  bool strayed = false;  // it went further than kLongPressSlop from `start`
  bool taken = false;    // a long press ran: the release is no tap
  Vec2 start{};
  Vec2 at{};
  double since = 0.0;  // the run's clock time when it went down
};

// Registers the run's pointer, which the functions below move (a ServiceError in a run that
// has none) and long presses read (a run without one has no long press). Once a run.
void installPointer(Runtime& rt);
// The pointer goes down at p (a second down without an up starts the press afresh).
void pointerDown(Runtime& rt, Vec2 p);
// The pointer, down, moves to p; a move while it is up is ignored.
void pointerMove(Runtime& rt, Vec2 p);
// The pointer comes up. True when a long press took this press: the caller then does not
// tap. False when it was not down.
bool pointerUp(Runtime& rt);
// Whether the pointer is down now, and where (the script's release taps there).
// Lifetime: the state lives as long as the run; it changes with each pointer call.
const PointerState& pointerState(Runtime& rt);

// The centre of the object at `path` on the canvas as laid out now, for a press on it by
// name. False when there is no such object.
bool objectCentre(Runtime& rt, std::string_view path, Vec2& centre);

// The object a long press of the active scene turns on (its first SetActive true call: the
// menu's developer panel), found from the scene itself; null when it has none. Lifetime: until
// the next scene change; hold it by Ref across frames.
SceneObject* longPressPanel(Runtime& rt);

}  // namespace fc
