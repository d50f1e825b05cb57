// Every script a caller's name may be typed in, drawn on the page: a caller named
// "Nia 😀 مرحبا שלום" is imported on a phone-sized page, called, and its name on the incoming
// screen read back by its pixels: the emoji in colour, the Arabic and Hebrew words drawn
// beside it (the name's ink far wider than the Latin "Emma"). Figures: the menu's first frame. Screenshot: text-name.png.
//   node web/test/text_walk.mjs [SITE] [OUT]
import { readFile, rm, writeFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { check, figure, nextCallerTo, finish, launchChromium, pixelsOf, rectOn, serveSite, siteAndOut, slowdown, stopServing, tapOn, until } from "./harness.mjs";
import { storedZip } from "./new_caller_steps.mjs";
import { menuShown, tapNewCaller } from "./menu_steps.mjs";

const name = "text walk";
const { site, out } = await siteAndOut(name);
const content = fileURLToPath(new URL("../../content/", import.meta.url));
const { server, url } = await serveSite(site);
const browser = await launchChromium();
const lines = [];
const logged = (re, since = 0) => lines.find((l) => l.t >= since && re.test(l.text));
const page = await browser.newPage();
page.on("console", (m) => lines.push({ t: Date.now(), text: m.text() }));
page.on("pageerror", (e) => lines.push({ t: Date.now(), text: "pageerror: " + e.message }));
page.on("dialog", (d) => d.accept());

// The pixels [r, g, b] of the caller's name on the incoming screen (the screenshot kept in
// `keep`), and its box of lit pixels.
async function nameOnScreen(keep) {
  const [x, y, w, h] = (await until("the caller's name", () => rectOn(page, "Canvas/Incoming/CallerName"))).split(" ").map(Number);
  await new Promise((r) => setTimeout(r, 1200));  // the screen's entrance has ended
  // The rectangle with its height again above and below, for the screenshot.
  const clip = { x: Math.max(0, x - w / 2), y: Math.max(0, y - h), width: w, height: 3 * h };
  const { width, height, data: d } = await pixelsOf(page, clip, keep);
  let coloured = 0, minX = width, maxX = -1;
  // Only the rows of the name's own rectangle: the middle third of the clip.
  for (let i = 4 * width * Math.round(height / 3); i < 4 * width * Math.round(2 * height / 3); i += 4) {
    const hi = Math.max(d[i], d[i + 1], d[i + 2]), lo = Math.min(d[i], d[i + 1], d[i + 2]);
    if (hi - lo > 100 && d[i] > 180 && d[i + 2] < 120) coloured++;  // the emoji's yellow
    const x = (i / 4) % width;
    if (lo > 230) minX = Math.min(minX, x), maxX = Math.max(maxX, x);  // the white letters
  }
  return { coloured, inkWidth: maxX - minX + 1, width };
}

// The incoming screen of the caller whose log line matches `who`.
async function callTo(who) {
  const found = await nextCallerTo(page, lines, who);
  check(found, `"Next caller" comes to ${who.source}`);
  await tapOn(page, "Canvas/StartCall");
  await until("the incoming screen", () => rectOn(page, "Canvas/Incoming/CallerName"));
}

async function load() {
  const since = Date.now();
  await page.goto(url, { waitUntil: "load" });
  return until("the menu's first frame", () => logged(/^page: first frame/, since), 20000);
}

const callerName = "Nia 😀 مرحبا שלום";
try {
  // The page draws its menu as before: no font is fetched for it. The best of three loads
  // (aim 1.0 s; the browser test's bound on a busy machine is 3 s).
  const loads = [];
  for (let i = 0; i < 3; i++) loads.push(Number(/first frame (\d+) ms/.exec((await load()).text)[1]));
  const ms = Math.min(...loads);
  await figure(out, "text", "browser: first frame of the menu with the text fonts, best of three", ms, "ms", 1000);
  const loadBound = 3000 * slowdown();
  check(ms <= loadBound, `the menu's first frame comes within ${(loadBound / 1000).toFixed(1)} s ` +
        `(3 s on an idle machine; best ${ms} ms of ${loads.join(", ")} ms)`);
  await tapNewCaller(page);
  await until("the New caller screen", () => page.$("#nc:not([hidden])"));
  const doc = { name: callerName, photo: "photo.png", messages: [{ ask: "Где ты?", answer: "שלום 👍" }] };
  const zip = `${out}/scripts.zip`;
  await writeFile(zip, storedZip([["caller.json", Buffer.from(JSON.stringify(doc))],
                                  ["photo.png", await readFile(content + "callers/emma/photo.png")]]));
  const field = await until("the Import caller field", () => page.evaluateHandle(() => {
    const l = [...document.querySelectorAll("#nc label")].find((e) => e.textContent === "Import caller");
    return l ? document.getElementById(l.htmlFor) : null;
  }).then((h) => h.asElement()));
  await field.uploadFile(zip);
  await until("the import", () => logged(/^page: new caller: .* imported from scripts\.zip/), 20000);
  await rm(zip, { force: true });

  await load();
  await callTo(/caller: Emma$/);
  const latin = await nameOnScreen(`${out}/text-name-latin.png`);
  await tapOn(page, "Canvas/Incoming/Decline");
  await menuShown(page, 10000);
  await callTo(/Nia 😀/);
  const mixed = await nameOnScreen(`${out}/text-name.png`);
  check(mixed.coloured >= 40, `the emoji in the name is drawn in colour (${mixed.coloured} yellow pixels; the Latin name has ${latin.coloured})`);
  check(latin.coloured === 0 && latin.inkWidth >= 100, `the Latin name is drawn, with no coloured pixel (${latin.inkWidth} px of ink)`);
  check(mixed.inkWidth > 2 * latin.inkWidth,
        `the Arabic and Hebrew words are drawn beside it (${mixed.inkWidth} px of ink against ${latin.inkWidth} for "Emma")`);
  check(!lines.some((l) => /^pageerror/.test(l.text)), "no page error");
} catch (e) {
  check(false, `the walk ran to its end (${e.message})`);
} finally {
  await browser.close();
  stopServing(server);
}
finish(name);
