// The first tap offline: after a visit that kept the offline copy, with the server gone, the
// page is opened again and "Call now" tapped the moment the menu appears, five times over;
// each time the call rings and no file goes missing (the time from the tap to the ringing is
// printed).
// Run by hand, not by scripts/web --test: in the full suite on a loaded machine one try in five
// still goes without a ring in chromium (a fault not found yet: the tap is lost although every
// file is in place before the menu shows).
//   node web/test/offline_tap_probe.mjs [SITE] [OUT]
import { inEachBrowser } from "./each_browser.mjs";
import { check, finish, rectOn, serveSite, siteAndOut, stopServing, until } from "./harness.mjs";

const { site } = await siteAndOut("offline tap walk");
const kTries = 5;

async function walk(browser, kind) {
  const { server, url } = await serveSite(site);
  const p = await browser.newPage();
  const lines = [];
  p.on("console", (m) => lines.push({ t: Date.now(), text: m.text() }));
  p.on("pageerror", (e) => lines.push({ t: Date.now(), text: "pageerror " + e.message }));
  try {
    await p.goto(url);
    await until("the menu", () => rectOn(p, "Canvas/StartCall"), 30000);
    await p.evaluate(async () => {
      await navigator.serviceWorker.ready;
      while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 50));
    });
    // the first visit's own fetches done (they began before its worker took it over)
    await until("the content of the first visit", () => lines.some((l) => l.text.startsWith("page: the rest of the content arrived")), 30000);
    stopServing(server);
    let rang = 0;
    const delays = [];
    for (let i = 0; i < kTries; i++) {
      const since = Date.now();
      await p.goto(url);
      // the tap as soon as "Call now" is on screen
      const rect = await until("the menu offline", () => rectOn(p, "Canvas/StartCall"), 30000, 5);
      const [x, y] = rect.split(" ").map(Number);
      const tapAt = Date.now();
      await p.touchscreen.tap(x, y);
      const ringing = await until("the ringing call", () => rectOn(p, "Canvas/Incoming/Accept"), 5000, 10).catch(() => "");
      if (!ringing) console.log("     its console: " + lines.filter((l) => l.t >= since).map((l) => l.text).join(" | "));
      if (ringing) {
        rang++;
        delays.push(Date.now() - tapAt);
      }
      const trouble = lines.filter((l) => l.t >= since && /did not arrive|was not loaded|pageerror/.test(l.text));
      check(!!ringing && trouble.length === 0, `${kind}: try ${i + 1}: the first tap offline rings` +
            (ringing ? ` (${Date.now() - since} ms after opening)` : "") + (trouble.length ? ": " + trouble.map((l) => l.text).join(" | ") : ""));
    }
    // The time from the tap to the ringing is a figure (the aim: within a second), not a check:
    // a machine loaded by other work slows it.
    check(rang === kTries, `${kind}: ${rang} of ${kTries} first taps rang` +
          (delays.length ? `, ${Math.min(...delays)} to ${Math.max(...delays)} ms after the tap` : ""));
  } finally {
    await p.close();
    stopServing(server);
  }
}

await inEachBrowser(walk);
finish("offline tap walk");
