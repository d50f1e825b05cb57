// Touches and clicks on the app's canvas held back until a promise settles, then handed to the
// app in their order and with their spacing: a tap that comes before what it opens is in place
// waits for it instead of being lost.
// (Not pointer events: the app reads touches and the mouse, and a browser that makes its mouse
// events from pointer events makes none from a pointer event held back.)
const kTypes = ["touchstart", "touchmove", "touchend", "touchcancel", "mousedown", "mousemove", "mouseup", "click", "wheel"];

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

// Holds the events of `target` until `ready` settles, then hands them on with one delay, so a
// gesture keeps its length (a touch held 0.8 s stays held 0.8 s): the events of a gesture still
// going on then are delayed as well, and once it has ended and all are handed on, the events
// go straight to the app again. Resolves when `ready` has settled.
export function holdInput(target, ready) {
  let queue = [];      // {e, t} before `ready` settled
  let shift = null;    // the delay every event is handed on with, once `ready` settled
  let active = false;  // a touch or a button is down
  let pending = 0;     // events waiting for their time
  const stop = () => {
    if (shift === null || pending || active) return;
    for (const type of kTypes) target.removeEventListener(type, take, { capture: true });
  };
  const handOn = (e, at) => {
    pending++;
    setTimeout(() => {
      target.dispatchEvent(copyOf(e));
      pending--;
      stop();
    }, Math.max(0, at - performance.now()));
  };
  function take(e) {
    if (!e.isTrusted) return;  // a copy handed on
    e.stopImmediatePropagation();
    if (e.cancelable) e.preventDefault();
    if (e.touches) active = e.touches.length > 0;
    else if (/down$/.test(e.type)) active = true;
    else if (/(up|cancel)$/.test(e.type)) active = false;
    const t = performance.now();
    if (shift === null) queue.push({ e, t });
    else handOn(e, t + shift);
  }
  for (const type of kTypes) target.addEventListener(type, take, { capture: true, passive: false });
  const release = () => {
    shift = queue.length ? performance.now() - queue[0].t : 0;
    if (queue.length) console.log(`page: ${queue.length} input events held until the content was in`);
    for (const { e, t } of queue) handOn(e, t + shift);
    queue = [];
    stop();
  };
  return Promise.resolve(ready).then(release, release);
}
