// A caller's label in the browser: on a phone-sized page, an own caller whose caller.json has
// "label": "Mobile" shows it under the name when it rings and when it is answered (text drawn
// in the label's place, by its pixels), and a bundled caller without one leaves that place
// empty. Screenshots: label-incoming.png, label-answered.png.
//   node web/test/label_walk.mjs [SITE] [OUT]
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { check, nextCallerTo, finish, greysOf, launchChromium, rectOn, serveSite, siteAndOut, stopServing, tapOn, until } from "./harness.mjs";

const name = "label walk";
const { site, out } = await siteAndOut(name);
const content = fileURLToPath(new URL("../../content/", import.meta.url));
const { server, url } = await serveSite(site);
const browser = await launchChromium();
const lines = [];  // {t, text}
const logged = (re, since = 0) => lines.find((l) => l.t >= since && re.test(l.text));

const page = await browser.newPage();
page.on("console", (m) => lines.push({ t: Date.now(), text: m.text() }));
page.on("pageerror", (e) => lines.push({ t: Date.now(), text: "pageerror: " + e.message }));

// How much text is drawn in an object's rectangle: the sharp steps of grey between pixels side
// by side (of more than 40 levels), which a smooth backdrop has none of and a line of text has
// dozens of.
async function edges(path, keep = "") {
  const [x, y, w, h] = (await until(path + " on screen", () => rectOn(page, path))).split(" ").map(Number);
  const clip = { x: Math.round(x - w / 2), y: Math.round(y - h / 2), width: Math.round(w), height: Math.round(h) };
  const greys = await greysOf(page, clip, keep);
  // The screenshot has the page's pixel ratio squared as many pixels as the clip's CSS pixels.
  const across = Math.round(clip.width * Math.sqrt(greys.length / (clip.width * clip.height)));
  let n = 0;
  for (let i = 0; i + 1 < greys.length; i++) if ((i + 1) % across !== 0 && Math.abs(greys[i] - greys[i + 1]) > 40) n++;
  return n;
}

// Taps "Next caller" until the caller named `who` is chosen (at most `tries` taps).
async function choose(who, tries = 4) {
  return nextCallerTo(page, lines, new RegExp(`caller: ${who}$`), tries);
}

// A call rung, its label's place measured, answered, measured again, ended back to the menu.
async function call(tag, keep) {
  await tapOn(page, "Canvas/StartCall");
  await new Promise((r) => setTimeout(r, 400));  // the incoming screen drawn
  const ringing = await edges("Canvas/Incoming/Status/CallerLabel");
  if (keep) await page.screenshot({ path: `${out}/label-incoming.png` });
  await tapOn(page, "Canvas/Incoming/Accept");
  await until("the answered call", () => rectOn(page, "Canvas/Answered/Clock/CallerLabel"));
  await new Promise((r) => setTimeout(r, 600));
  const answered = await edges("Canvas/Answered/Clock/CallerLabel");
  if (keep) await page.screenshot({ path: `${out}/label-answered.png` });
  await tapOn(page, "Canvas/Answered/Controls/End");
  await until("the menu", () => rectOn(page, "Canvas/StartCall"), 10000);
  console.log(`     ${tag}: ${ringing} steps of grey ringing, ${answered} answered`);
  return { ringing, answered };
}

try {
  const since = Date.now();
  await page.goto(url);
  await until("the menu's first frame", () => logged(/^page: first frame/, since), 30000);
  // An own caller written where the page keeps them, then read again by the app.
  const photo = (await readFile(content + "callers/emma/photo.png")).toString("base64");
  await page.evaluate(async (png) => {
    const dir = (await import("./own_store.js")).folder + "/lena";
    Module.FS.mkdirTree(dir);
    Module.FS.writeFile(dir + "/photo.png", Uint8Array.from(atob(png), (c) => c.charCodeAt(0)));
    Module.FS.writeFile(dir + "/caller.json", JSON.stringify({
      name: "Lena", label: "Mobile", photo: "photo.png", messages: [{ ask: "Where are you?", answer: "Home." }] }));
    Module.ccall("fc_web_callers_changed", null, [], []);
  }, photo);
  check(await choose("Lena"), '"Next caller" comes to Lena, the own caller with a label');
  const lena = await call("Lena", true);
  check(lena.ringing >= 20, `her label is drawn under the name while it rings (${lena.ringing} steps of grey)`);
  check(lena.answered >= 20, `and on the answered call (${lena.answered} steps of grey)`);
  check(await choose("Emma"), '"Next caller" comes to Emma, a bundled caller without a label');
  const emma = await call("Emma", false);
  check(emma.ringing <= 2 && emma.answered <= 2,
        `without a label nothing is drawn there (${emma.ringing} and ${emma.answered} steps of grey)`);
  check(!logged(/pageerror|left out/), "no page errors, no caller left out");
} catch (e) {
  check(false, e.message);
} finally {
  await browser.close();
  stopServing(server);
}
finish(name);
