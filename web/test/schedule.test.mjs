// The page's part of a scheduled call (schedule.js) without a browser: its timers (the
// notification at the due time, the vibration while it rings) on node's mock clock, and the
// call list between the origin's storage and the app's file system.
//   node --test web/test/*.test.mjs
import { test, mock, beforeEach } from "node:test";
import assert from "node:assert/strict";

// What schedule.js reaches of the browser, as small fakes that record what they are asked.
const made = [];      // notifications made by the page, [{title, options}]
const buzzed = [];    // [mock ms, pattern] for each navigator.vibrate call
const kept = new Map();
let visibility = "hidden";
class FakeNotification {
  static permission = "granted";
  static requestPermission = async () => "granted";
  constructor(title, options) {
    this.title = title;
    this.options = options;
    this.closed = false;
    made.push(this);
  }
  close() { this.closed = true; }
}
const classes = new Set();
Object.assign(globalThis, {
  Notification: FakeNotification,
  document: {
    get visibilityState() { return visibility; },
    createElement: () => ({ textContent: "" }),
    head: { appendChild: () => {} },
    body: { classList: { toggle: (name, on) => (on ? classes.add(name) : classes.delete(name)) } },
  },
  localStorage: {
    getItem: (k) => (kept.has(k) ? kept.get(k) : null),
    setItem: (k, v) => kept.set(k, String(v)),
  },
});
Object.defineProperty(globalThis, "navigator", {
  value: { vibrate: (p) => { buzzed.push([Date.now(), p]); return true; } }, configurable: true,
});
globalThis.window = globalThis;

mock.timers.enable({ apis: ["setTimeout", "setInterval", "Date"], now: 0 });
const schedule = await import("../schedule.js");

beforeEach(() => {
  schedule.due(-1);
  schedule.ringing(false);
  made.length = 0;
  buzzed.length = 0;
  kept.clear();
  visibility = "hidden";
});

test("the app's window global is the module's own functions", () => {
  assert.equal(globalThis.fcSchedule.due, schedule.due);
  assert.equal(globalThis.fcSchedule.ringing, schedule.ringing);
});

test("a call due in 5 s is notified at 5 s, not a millisecond before", () => {
  schedule.due(5000, "Emma");
  mock.timers.tick(4999);
  assert.equal(made.length, 0);
  mock.timers.tick(1);
  assert.deepEqual(made.map((n) => n.title), ["Incoming video call \u00b7 Emma"]);
  assert.equal(made[0].options.tag, "fakecall-call");
  mock.timers.tick(60000);
  assert.equal(made.length, 1, "once");
});

test("a later due time replaces the earlier one, and -1 cancels", () => {
  const cases = [
    { calls: [[1000, "A"], [3000, "B"]], at: 10000, titles: ["Incoming video call \u00b7 B"] },
    { calls: [[1000, "A"], [-1, ""]], at: 10000, titles: [] },
    { calls: [[0, "Now"]], at: 0, titles: ["Incoming video call \u00b7 Now"] },
  ];
  for (const c of cases) {
    made.length = 0;
    for (const [ms, name] of c.calls) schedule.due(ms, name);
    mock.timers.tick(c.at);
    assert.deepEqual(made.map((n) => n.title), c.titles, JSON.stringify(c.calls));
    schedule.due(-1);
  }
});

test("no notification while the page is on screen: the app rings there", () => {
  visibility = "visible";
  schedule.due(2000, "Emma");
  mock.timers.tick(2000);
  assert.equal(made.length, 0);
});

test("a ringing call buzzes at once and every 2 s until it stops", () => {
  const t0 = Date.now();
  schedule.ringing(true);
  for (let i = 0; i < 4; i++) mock.timers.tick(1000);
  assert.deepEqual(buzzed.map(([t, p]) => [t - t0, p]), [[0, [1000, 1000]], [2000, [1000, 1000]], [4000, [1000, 1000]]]);
  buzzed.length = 0;
  schedule.ringing(false);
  assert.deepEqual(buzzed.map(([, p]) => p), [0], "stopping silences the phone");
  mock.timers.tick(10000);
  assert.deepEqual(buzzed.map(([, p]) => p), [0], "and nothing buzzes after");
});

test("the call list goes from the app's file into storage and back before the next start", () => {
  const files = new Map();
  const FS = {
    mkdirTree: () => {},
    writeFile: (path, text) => files.set(path, text),
    readFile: (path) => files.get(path),
  };
  globalThis.Module = { FS };
  schedule.beforeMain(FS);
  assert.equal(files.size, 0, "nothing kept: no file written");
  files.set("/state/calls.json", '{"calls":[1]}');
  schedule.callsSaved("/state/calls.json");
  assert.equal(kept.get("fakecall.calls"), '{"calls":[1]}');
  files.clear();
  schedule.beforeMain(FS);
  assert.equal(files.get("/state/calls.json"), '{"calls":[1]}');
});

test("the screen-off view hides the page's own controls, and shows them again", () => {
  schedule.screenOff(true);
  assert.ok(classes.has("fc-screen-off"));
  schedule.screenOff(false);
  assert.ok(!classes.has("fc-screen-off"));
});

test("the notification's icon is the site's own icon file", async () => {
  const { readFileSync } = await import("node:fs");
  schedule.due(0, "Emma");
  mock.timers.tick(0);
  assert.equal(made.length, 1);
  assert.equal(made[0].options.icon, "icon.png");
  // The site's icon as the page's maker writes it (the manifest names the same file).
  const maker = readFileSync(new URL("../make_page.py", import.meta.url), "utf8");
  assert.match(maker, /["']icon\.png["']/);
});

test("the chosen caller goes into storage beside the call list, and back before the next start", () => {
  const files = new Map();
  const FS = {
    mkdirTree: () => {},
    writeFile: (path, text) => files.set(path, text),
    readFile: (path) => files.get(path),
  };
  globalThis.Module = { FS };
  files.set("/state/caller.txt", "fakecall caller 1\n/content/callers/leo\n");
  files.set("/state/calls.json", '{"calls":[]}');
  schedule.callsSaved("/state/caller.txt");
  assert.equal(kept.get("fakecall.caller"), "fakecall caller 1\n/content/callers/leo\n");
  assert.equal(kept.has("fakecall.calls"), false, "the call list is not overwritten by the caller");
  schedule.callsSaved("/state/calls.json");
  assert.equal(kept.get("fakecall.calls"), '{"calls":[]}');
  files.clear();
  schedule.beforeMain(FS);
  assert.equal(files.get("/state/caller.txt"), "fakecall caller 1\n/content/callers/leo\n");
  assert.equal(files.get("/state/calls.json"), '{"calls":[]}');
});
