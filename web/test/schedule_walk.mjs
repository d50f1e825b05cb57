// A scheduled call on a phone-sized page (390x844, touch): "Call me in 10 s", then the page is
// frozen (as a hidden tab or a screen turned off: no animation frame, no timer) past the due
// time; shown again, the call rings at once. The screen is kept on while the call is awaited
// and let go after; the phone vibrates while it rings and stops on answer. With the page
// hidden at the due time, a notification "Incoming video call · Emma" comes and opens the
// ringing call. The screen-off view is all black (the page's own button hidden too) and a tap
// leaves it black; the call list is kept in the origin's storage across a reload and Clear
// empties it. The browser's wake lock, vibration and notifications are recorded by stand-ins
// (headless Chromium grants none of them). Screenshots: schedule-ringing.png, schedule-off.png.
//   node web/test/schedule_walk.mjs [SITE] [OUT]
import { check, finish, greysOf, launchChromium, phone, rectOn, serveSite, siteAndOut, slowdown, stopServing, tapOn, until } from "./harness.mjs";

const name = "schedule walk";
const { site, out } = await siteAndOut(name);
const { server, url } = await serveSite(site);
const browser = await launchChromium();
const page = await browser.newPage();
const lines = [];
const logged = (re, since = 0) => lines.find((l) => l.t >= since && re.test(l.text));
page.on("console", (m) => lines.push({ t: Date.now(), text: m.text() }));
page.on("pageerror", (e) => lines.push({ t: Date.now(), text: "pageerror: " + e.message }));

// Stand-ins that record what the page asks of the phone; `__hidden` makes the page say it is
// hidden (its frames keep running: the notification's own test).
await page.evaluateOnNewDocument(() => {
  const rec = (window.__phone = { vibrate: [], locks: 0, released: 0, notes: [], noteTimes: [], last: null });
  navigator.vibrate = (p) => (rec.vibrate.push(JSON.stringify(p)), true);
  Object.defineProperty(navigator, "wakeLock", { value: { request: async () => {
    rec.locks++;
    const sentinel = new EventTarget();
    sentinel.release = async () => { rec.released++; };
    return sentinel;
  } } });
  class Note {
    constructor(title) { rec.notes.push(title); rec.noteTimes.push(Date.now()); rec.last = this; }
    close() { this.closed = true; }
  }
  Note.permission = "granted";
  Note.requestPermission = async () => "granted";
  window.Notification = Note;
  window.__hidden = false;
  Object.defineProperty(Document.prototype, "visibilityState", { get: () => (window.__hidden ? "hidden" : "visible") });
  Object.defineProperty(Document.prototype, "hidden", { get: () => window.__hidden });
});
const phoneRec = () => page.evaluate(() => ({ ...window.__phone, last: undefined }));
const on = async (path) => !!(await rectOn(page, path));
const appClock = () => page.evaluate(() => Module.ccall("fc_web_clock", "number", [], []));

async function load() {
  const since = Date.now();
  await page.goto(url, { waitUntil: "load" });
  await until("the menu's first frame", () => logged(/^page: first frame/, since), 20000);
  await until("the menu", () => on("Canvas/In10s"));
}

try {
  await page.goto(url, { waitUntil: "load" });
  await page.evaluate(() => localStorage.removeItem("fakecall.calls"));
  await load();

  // ---- frozen past the due time: rings at the first frame after
  await tapOn(page, "Canvas/In10s");
  await until("the countdown", () => on("Canvas/Cancel"), 3000);
  check((await phoneRec()).locks === 1, "the screen is kept on while the call is awaited");
  // Another tab brought to the front hides the page; frozen too, as a phone does with a page
  // in the background (no frames, no timers); then shown again.
  const cdp = await page.createCDPSession();
  const frozenAt = await appClock();
  const t0 = Date.now();
  const other = await browser.newPage();
  await other.bringToFront();
  await cdp.send("Page.setWebLifecycleState", { state: "frozen" });
  await new Promise((r) => setTimeout(r, 12000));
  await page.bringToFront();
  await cdp.send("Page.setWebLifecycleState", { state: "active" });
  const shownAt = Date.now();
  const ranFor = (await appClock()) - frozenAt;
  await other.close();
  const rang = await until("the ringing call", () => on("Canvas/Incoming/Accept"), 5000).then(() => Date.now(), () => 0);
  console.log(`     frozen ${Math.round((shownAt - t0) / 1000)} s (the app's clock moved ${ranFor.toFixed(2)} s); ` +
              `rang ${rang ? rang - shownAt : "never"} ms after the page was shown`);
  check(ranFor < 1, "(almost) no frames ran while the page was hidden and frozen");
  const ringBound = 1000 * slowdown();
  check(rang && rang - shownAt < ringBound, `the call that fell due while frozen rings within ${(ringBound / 1000).toFixed(1)} s ` +
        "of the page being shown (1 s on an idle machine)");
  await page.screenshot({ path: `${out}/schedule-ringing.png` });
  await until("the vibration", async () => (await phoneRec()).vibrate.length > 0, 3000).catch(() => 0);
  const buzz = (await phoneRec()).vibrate;
  check(buzz[0] === "[1000,1000]", `the phone vibrates with the ring (${buzz.join(" ") || "nothing"})`);
  await tapOn(page, "Canvas/Incoming/Accept");
  await until("the vibration stopped", async () => (await phoneRec()).vibrate.at(-1) === "0", 3000).catch(() => 0);
  check((await phoneRec()).vibrate.at(-1) === "0", "the vibration stops on answer");
  await tapOn(page, "Canvas/Answered/Controls/End");
  await until("the menu again", () => on("Canvas/In10s"), 10000);
  await until("the lock let go", async () => (await phoneRec()).released > 0, 3000).catch(() => 0);
  check((await phoneRec()).released > 0, "the screen may sleep again after the call");

  // ---- hidden at the due time: the notification, and a tap on it opens the ringing call
  // Only a notification made after this tap counts, and only one made when the call fell due
  // (10 s on), not one left from before nor one made at once.
  const notesBefore = (await phoneRec()).notes.length;
  const tappedAt = await page.evaluate(() => Date.now());
  await tapOn(page, "Canvas/In10s");
  await page.evaluate(() => { window.__hidden = true; document.dispatchEvent(new Event("visibilitychange")); });
  const fresh = await until("the notification", async () => {
    const rec = await phoneRec();
    return rec.notes.length > notesBefore && { title: rec.notes[notesBefore], at: rec.noteTimes[notesBefore] };
  }, 14000).catch(() => ({ title: "", at: 0 }));
  const note = fresh.title;
  const after = fresh.at ? (fresh.at - tappedAt) / 1000 : -1;
  check(note === "Incoming video call \u00b7 Emma" && after >= 9.5,
        `a notification at the due time: "${note}", ${after.toFixed(1)} s after the tap (due 10 s after it)`);
  await page.evaluate(() => {
    window.__hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    window.__phone.last.onclick();
  });
  check(await until("ringing", () => on("Canvas/Incoming/Accept"), 3000).catch(() => false),
        "the notification opens the ringing call");
  check(await page.evaluate(() => window.__phone.last.closed === true), "the notification closes when the call rings");
  await tapOn(page, "Canvas/Incoming/Decline");
  await until("the menu again", () => on("Canvas/In10s"), 10000);

  // ---- the screen-off view: black, and a tap leaves it black
  await tapOn(page, "Canvas/In10s");
  await tapOn(page, "Canvas/ScreenOffButton");
  await until("the screen-off view", () => on("Canvas/ScreenOff"), 3000);
  await page.touchscreen.tap(195, 600);
  await new Promise((r) => setTimeout(r, 500));
  const greys = await greysOf(page, { x: 0, y: 0, width: phone.width, height: phone.height }, `${out}/schedule-off.png`);
  const brightest = greys.reduce((a, b) => Math.max(a, b), 0);
  check(brightest < 8, `the screen-off view is black from edge to edge after a tap (brightest grey ${brightest})`);
  check(await page.evaluate(() => getComputedStyle(document.getElementById("new-caller")).visibility === "hidden"),
        "the page's own button is hidden under it");
  check(await until("ringing", () => on("Canvas/Incoming/Accept"), 14000).catch(() => false), "it rings when due");
  check(!(await on("Canvas/ScreenOff")), "the screen-off view is gone once it rings");
  await tapOn(page, "Canvas/Incoming/Decline");
  await until("the menu again", () => on("Canvas/In10s"), 10000);

  // ---- the list, kept across a reload; Clear
  const kept = await page.evaluate(() => JSON.parse(localStorage.getItem("fakecall.calls") || "{}"));
  const outcomes = (kept.calls || []).map((c) => c.outcome).join(" ");
  check(outcomes === "answered declined declined", `the origin's storage holds the three calls (${outcomes})`);
  await load();
  check(await until("the Clear control", () => on("Canvas/ClearCalls"), 5000).catch(() => false),
        "the list is there after a reload (its Clear control shows)");
  await page.waitForFunction(() => !document.querySelector("#sandbox-ad"), { timeout: 1000 }).catch(() => {});
  await tapOn(page, "Canvas/ClearCalls");
  await until("the list cleared", async () => !(await on("Canvas/ClearCalls")), 3000).catch(() => 0);
  const cleared = await page.evaluate(() => JSON.parse(localStorage.getItem("fakecall.calls") || "{}"));
  check(Array.isArray(cleared.calls) && cleared.calls.length === 0, "Clear empties the kept list");
  const bad = lines.filter((l) => /^pageerror|error/i.test(l.text) && !/wake lock/.test(l.text));
  check(bad.length === 0, "no errors on the console" + (bad.length ? ": " + bad.map((l) => l.text).join(" | ") : ""));
} catch (e) {
  check(false, "the walk ran to its end: " + e.message);
} finally {
  await browser.close();
  stopServing(server);
}
finish(name);
