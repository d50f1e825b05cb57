// The New caller screen when the phone says no, and when the page goes away mid-save, in
// headless chromium:
// - the microphone and the camera refused (their permission denied), and a browser with no
//   device at all: recording a voice or a video says so on the form, the form still saves a
//   caller without them, and nothing is kept of the refused recording;
// - the page reloaded while a caller with a 20 MB video is being saved: after the reload the
//   stored callers are whole or not there (no half-saved caller listed), and no partial
//   folder is left in the app's folder.
//   node web/test/refused_walk.mjs [SITE] [OUT]
import { rm, writeFile, readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { check, finish, launchChromium, phone, serveSite, siteAndOut, stopServing, until } from "./harness.mjs";
import { stepsOn } from "./new_caller_steps.mjs";

const name = "refused walk";
const { site, out } = await siteAndOut(name);
const emma = fileURLToPath(new URL("../../content/callers/emma/", import.meta.url));
const { server, url } = await serveSite(site);

// Records a voice and a video on the form of `page`, each refused with `said`; then the
// form still saves a caller (without them) and only that caller is kept.
async function refusedOn(page, steps, said, who) {
  const { load, control, status, stored, tapControl, type, openForm, statusSays } = steps;
  await load();
  await openForm();
  await type("Name", "Ada " + who);
  await (await control("Photo")).uploadFile(emma + "photo.png");
  await until("the photo checked", () => page.$eval("#nc", (e) => /\d+x\d+/.test(e.textContent)));
  await type("Message 1 ask", "Are you there?");
  await type("Message 1 answer", "Yes.");
  await (await control("Message 1 voice")).select("record");
  await tapControl("Record Message 1 voice");
  await statusSays(/not recorded/);
  check(await status() === `Message 1 voice: not recorded: ${said("microphone")}.`,
        `${who}: recording a voice says so: "${await status()}"`);
  const recordLabel = await (await control("Record Message 1 voice")).evaluate((e) => e.textContent);
  check(recordLabel === "Record Message 1 voice", `${who}: and its button is as it was ("${recordLabel}")`);
  await tapControl("Record video");
  await statusSays(/^Video: not recorded/);
  check(await status() === `Video: not recorded: ${said("camera")}.`, `${who}: recording a video says so: "${await status()}"`);
  const preview = await page.$eval("#nc video", (e) => ({ hidden: e.hidden, stream: !!e.srcObject }));
  check(preview.hidden && !preview.stream, `${who}: no camera preview left on the form`);
  // A voice that was never recorded is not saved as one.
  await tapControl("Save caller");
  await statusSays(/Message 1 voice: record it, or choose None\./);
  check((await stored()).length === 0, `${who}: a save with the refused voice is refused, nothing stored`);
  await (await control("Message 1 voice")).select("none");
  await tapControl("Save caller");
  await statusSays(/saved/);
  const kept = await page.evaluate(async () => (await import("./own_store.js")).store.all().then((all) => all.map((r) => [r.id, r.files.map((f) => f.name).sort()])));
  const id = "ada-" + who.replace(/\W+/g, "-");
  check(JSON.stringify(kept) === `[["${id}",["caller.json","photo.png","ringtone.wav"]]]`,
        `${who}: the form still saves the caller, without a voice or a video (${JSON.stringify(kept)})`);
  await page.evaluate(async (i) => (await import("./own_store.js")).store.remove(i), id);
}

const said = {
  denied: (device) => `the ${device} was not allowed`,
  absent: (device) => `this phone has no ${device}`,
};
// Permission denied: chromium's fake devices are there, but its prompt answers no (the
// switch given last counts).
const browser = await launchChromium(["--use-fake-ui-for-media-stream=deny"]);
try {
  const page = await browser.newPage();
  const steps = stepsOn(page, url);
  await refusedOn(page, steps, said.denied, "denied");
  await interrupted(page, steps);
} catch (e) {
  check(false, "the walk ran to its end (permission denied, then a reload mid-save): " + e.message);
} finally {
  await browser.close();
}

// No device at all: chromium without its fake devices, on a machine with none.
const bare = await puppeteer.launch({ executablePath: process.env.FAKECALL_CHROMIUM || "/usr/bin/chromium", headless: true,
  args: ["--use-fake-ui-for-media-stream", "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--mute-audio",
         ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [])], defaultViewport: phone });
try {
  const page = await bare.newPage();
  await page.goto(url);
  const devices = await page.evaluate(async () => {
    const all = await navigator.mediaDevices.enumerateDevices();
    return all.filter((d) => d.kind === "audioinput" || d.kind === "videoinput").length;
  });
  if (devices === 0) await refusedOn(page, stepsOn(page, url), said.absent, "no device");
  else console.log(`     (this machine has ${devices} microphones or cameras: the walk without any is left out)`);
} catch (e) {
  check(false, "the walk ran to its end (no device): " + e.message);
} finally {
  await bare.close();
  stopServing(server);
}

// A caller with a 20 MB video saved, and the page reloaded as soon as the save begins to be
// stored; then the same caller saved whole, and the page reloaded while it is edited.
async function interrupted(page, steps) {
  const { load, control, lines, logged, type, openForm, tapControl } = steps;
  const video = await readFile(emma + "video.webm");
  const big = `${out}/refused-big-video.webm`;
  await writeFile(big, Buffer.concat([video, Buffer.alloc(20 * 1024 * 1024 - video.length)]));
  await load();
  await openForm();
  await type("Name", "Half");
  await (await control("Photo")).uploadFile(emma + "photo.png");
  await (await control("Video")).uploadFile(big);
  await until("the big video checked", () => page.$eval("#nc", (e) => /20\.0 MB/.test(e.textContent)), 30000);
  await type("Message 1 ask", "Hi?");
  await type("Message 1 answer", "Hello.");
  // The moment the browser's storage is handed the caller, said on the console.
  await page.evaluate(async () => {
    const { store } = await import("./own_store.js");
    const add = store.add;
    store.add = (r) => { console.log("walk: storing " + r.id); return add(r); };
  });
  const since = Date.now();
  await tapControl("Save caller");
  await until("the caller being stored", () => logged(/^walk: storing half$/, since), 30000);
  const reloadedAt = Date.now();
  await load();
  const read = await until("the stored callers read", () => logged(/^page: \d+ own callers read from storage/, reloadedAt), 30000);
  const after = await page.evaluate(async () => {
    const all = await (await import("./own_store.js")).store.all();
    return { records: all.map((r) => ({ id: r.id, files: Object.fromEntries(r.files.map((f) => [f.name, f.blob.size])) })),
             folder: Module.FS.readdir("/own/callers").filter((n) => n !== "." && n !== "..") };
  });
  // Whole: the four files of the form, the photo and the video at their sizes.
  const r = after.records[0];
  const isWhole = r && r.id === "half" && JSON.stringify(Object.keys(r.files).sort()) ===
    '["caller.json","photo.png","ringtone.wav","video.webm"]' && r.files["video.webm"] === 20971520 &&
    r.files["photo.png"] === (await readFile(emma + "photo.png")).length;
  const kept = after.records.length === 0 ? "none" : after.records.length === 1 && isWhole ? "whole" : "half";
  check(kept !== "half", `the page reloaded mid-save: the caller is stored whole or not at all (${kept}: ` +
        `${JSON.stringify(after.records)}; ${read.text})`);
  check(!after.folder.some((n) => /partial|\.old$/.test(n)) &&
        JSON.stringify(after.folder) === (kept === "none" ? "[]" : '["half"]'),
        `and the app's folder holds no partial caller (${JSON.stringify(after.folder)})`);
  check(!lines.some((l) => l.t >= reloadedAt && /left out|could not be read/.test(l.text)), "and the app reads what is stored");
  await page.evaluate(async () => (await import("./own_store.js")).store.remove("half"));
  await rm(big, { force: true });
}

finish(name);
