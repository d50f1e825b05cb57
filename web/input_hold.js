// Touches and clicks on the app's canvas held back until a promise settles, then handed to the
// app in their order and with their spacing: a tap that comes before what it opens is in place
// waits for it instead of being lost.
const kTypes = ["touchstart", "touchmove", "touchend", "touchcancel", "pointerdown", "pointermove", "pointerup",
                "pointercancel", "mousedown", "mousemove", "mouseup", "click", "wheel"];

// A copy of event `e` that can be dispatched again: of its own kind, its fields its copy's init
// (a touch event's lists as arrays).
function copyOf(e) {
  const init = e.constructor.name === "TouchEvent"
    ? { bubbles: e.bubbles, cancelable: e.cancelable, composed: e.composed, touches: [...e.touches],
        targetTouches: [...e.targetTouches], changedTouches: [...e.changedTouches], ctrlKey: e.ctrlKey,
        shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey }
    : e;
  return new e.constructor(e.type, init);
}

// Holds the events of `target` until `ready` settles; resolves once every held one is handed on.
export function holdInput(target, ready) {
  const held = [];
  let holding = true;
  const take = (e) => {
    if (!holding || !e.isTrusted) return;
    e.stopImmediatePropagation();
    if (e.cancelable) e.preventDefault();
    held.push({ e, t: performance.now() });
  };
  for (const type of kTypes) target.addEventListener(type, take, { capture: true, passive: false });
  const release = () => {
    holding = false;
    for (const type of kTypes) target.removeEventListener(type, take, { capture: true });
    if (held.length) console.log(`page: ${held.length} input events held until the content was in`);
    const t0 = held.length ? held[0].t : 0;
    return Promise.all(held.map(({ e, t }) => new Promise((ok) => setTimeout(() => {
      target.dispatchEvent(copyOf(e));
      ok();
    }, t - t0))));
  };
  return Promise.resolve(ready).then(release, release);
}
