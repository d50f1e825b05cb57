// The page keeps the callers the desktop keeps and refuses the ones it refuses, with the same
// texts, in headless chromium:
// - the hostile caller.json table (tests/data/hostile_callers.json, also run against
//   `fakecall caller import`) through Import caller: each refused with the table's text after
//   the zip's name, nothing kept;
// - texts over their caps and with control characters, and videos this browser cannot play
//   (a zip named video.webm, a corrupt WebM), through Import caller; the same zips through the
//   desktop's `fakecall caller import` where it is built: both refuse, or both keep (a WebM
//   of one frame); the page's and the desktop's texts are printed side by side;
// - the form: a ring time of exactly 600 saved, 0 and 601 refused with the reader's text; a
//   name with accents kept under the id of the one id rule ("Jürgen Müller" as jurgen-muller);
// - an edited caller whose save a full storage refuses keeps its old version, in storage and
//   in the app's folder, and after a reload;
// - the reader's check of a caller the size of the bundled Emma adds at most 50 ms to Save.
//   node web/test/one_reader_walk.mjs [SITE] [OUT]
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { check, figure, finish, launchChromium, serveSite, siteAndOut, slowdown, stopServing, until } from "./harness.mjs";
import { stepsOn, storedZip } from "./new_caller_steps.mjs";

const name = "one reader walk";
const { site, out } = await siteAndOut(name);
const root = new URL("../../", import.meta.url);
const emma = fileURLToPath(new URL("content/callers/emma/", root));
const table = JSON.parse(await readFile(new URL("tests/data/hostile_callers.json", root), "utf8"));
const desktop = fileURLToPath(new URL("build/ci/src/app/fakecall", root));
const { server, url } = await serveSite(site);
const browser = await launchChromium();
const work = `${out}/one-reader`;
await rm(work, { recursive: true, force: true });
await mkdir(work, { recursive: true });

// What `fakecall caller import` says of the zip: "" when it keeps it, else its error line
// with the zip's path as the page names it (its file name).
async function desktopSays(zip, file) {
  const into = `${work}/desktop-${file}`;
  await rm(into, { recursive: true, force: true });
  await mkdir(into);
  try {
    await promisify(execFile)(desktop, ["caller", "import", zip, into], { timeout: 60000 });
    return "";
  } catch (e) {
    return (e.stderr || e.message).trim().replace(/^fakecall caller import: /, "").split(zip).join(file);
  } finally {
    await rm(into, { recursive: true, force: true });
  }
}

const page = await browser.newPage();
const { control, load, openForm, status, stored, statusSays, tapControl, type, logged } = stepsOn(page, url);
const said = [];  // [case, page's text, desktop's text] for the note
const ownFolder = () => page.evaluate(() => Module.FS.readdir("/own/callers").filter((n) => n[0] !== ".").join(" "));

// The zip `file` of `entries` imported on the page: "" when kept (then deleted again), else
// the refusal after "FILE was not imported:\n".
async function importOnPage(file, entries) {
  await writeFile(`${work}/${file}`, storedZip(entries));
  const before = await stored();
  await page.$eval("#nc-status", (e) => { e.textContent = ""; });  // what the last one said
  await (await control("Import caller")).uploadFile(`${work}/${file}`);
  await statusSays(new RegExp(`(was not imported|imported from ${file.replace(".", "\\.")})`));
  const text = await status();
  const head = `${file} was not imported:\n`;
  if (!text.startsWith(head)) {
    const id = (await stored()).find((i) => !before.includes(i));
    await page.evaluate(async (i) => (await import("./own_store.js")).store.remove(i), id);
    return "";
  }
  check(JSON.stringify(await stored()) === JSON.stringify(before), `${file}: nothing is kept`);
  return text.slice(head.length);
}

try {
  await load();
  await openForm();
  const folderBefore = await ownFolder();

  // ---- the shared table ------------------------------------------------------------------
  for (const c of table.cases) {
    const entries = [["caller.json", c.callerJson],
                     ...await Promise.all(Object.entries(c.entries).map(async ([entry, file]) =>
                       [entry, file ? await readFile(emma + file) : ""]))];
    const got = await importOnPage("hostile.zip", entries);
    check(got === "hostile.zip" + c.error, `${c.name}: refused as the desktop refuses it: "${got}"`);
    said.push([c.name, got, "hostile.zip" + c.error + " (the table)"]);
  }
  check(await ownFolder() === folderBefore, `and the app's folder is as it was (${await ownFolder()})`);

  // ---- texts and videos, against the desktop's own import --------------------------------
  const photo = await readFile(emma + "photo.png"), webm = await readFile(emma + "video.webm");
  const oneFrame = await readFile(fileURLToPath(new URL("tests/caller/data/one-frame.webm", root)));
  const callerWith = (fields) => JSON.stringify({ name: "Ada", photo: "photo.png", messages: [{ ask: "a", answer: "b" }], ...fields });
  // Its header as it is, every frame's bytes after the first cluster's start scrambled.
  const corrupt = Buffer.from(webm);
  for (let i = corrupt.indexOf(Buffer.from([0x1f, 0x43, 0xb6, 0x75])) + 32; i < corrupt.length; i++) corrupt[i] ^= 0x5a;
  const zipInWebm = storedZip([["a.txt", "not a video"]]);
  const cases = [
    // [case, caller.json's fields, a video's bytes or null, the page's refusal ("" kept)]
    ["name of 1,000,000 characters", { name: "x".repeat(1000000) }, null,
     "t.zip: caller.json: name: has 1000000 characters; at most 64"],
    ["name of 100,000 combining marks", { name: "a" + "\u0301".repeat(100000) }, null,
     "t.zip: caller.json: name: has 100001 characters; at most 64"],
    ["name of 64 characters", { name: "\u00e9".repeat(64) }, null, ""],
    ["name of 65 characters", { name: "\u00e9".repeat(65) }, null, "t.zip: caller.json: name: has 65 characters; at most 64"],
    ["name with ESC", { name: "Ada\u001b[2J" }, null,
     "t.zip: caller.json: name: holds a control character (U+001B at character 4)"],
    ["name with BEL", { name: "\u0007Ada" }, null, "t.zip: caller.json: name: holds a control character (U+0007 at character 1)"],
    ["name with NUL", { name: "Ad\u0000a" }, null, "t.zip: caller.json: name: holds a control character (U+0000 at character 3)"],
    ["ask of 201 characters", { messages: [{ ask: "a".repeat(201), answer: "b" }] }, null,
     "t.zip: caller.json: messages[0].ask: has 201 characters; at most 200"],
    ["answer of 501 characters", { messages: [{ ask: "a", answer: "b".repeat(501) }] }, null,
     "t.zip: caller.json: messages[0].answer: has 501 characters; at most 500"],
    ["ring time 0", { ringFor: 0 }, null, "t.zip: caller.json: ringFor: must be a number from 1 to 600"],
    ["ring time 601", { ringFor: 601 }, null, "t.zip: caller.json: ringFor: must be a number from 1 to 600"],
    ["ring time 600", { ringFor: 600 }, null, ""],
    ["a zip named video.webm", { video: "video.webm" }, zipInWebm, "t.zip: caller.json: video: video.webm: not a readable video"],
    ["a corrupt WebM", { video: "video.webm" }, corrupt,
     "t.zip: caller.json: video: video.webm: its first frame cannot be decoded"],
    ["a WebM of one frame", { video: "video.webm" }, oneFrame, ""],
  ];
  for (const [what, fields, video, refusal] of cases) {
    const entries = [["caller.json", callerWith(fields)], ["photo.png", photo]];
    if (video) entries.push(["video.webm", video]);
    const t0 = Date.now();
    const got = await importOnPage("t.zip", entries);
    const ms = Date.now() - t0;
    check(got === refusal, `${what}: ${refusal ? "refused" : "kept"} by the page (${got ? `"${got}"` : "kept"}, ${ms} ms)`);
    if (/^name of 1,000,000|^name of 100,000/.test(what)) check(ms < 5000, `${what}: refused within 5 s (${ms} ms)`);
    let theirs = "(no desktop build)";
    if (existsSync(desktop)) {
      theirs = await desktopSays(`${work}/t.zip`, "t.zip");
      // The desktop names the reason its decoder gives; the browser's player gives none.
      const same = refusal ? theirs === refusal || theirs.startsWith(refusal + " (") : theirs === "";
      check(same, `${what}: and the desktop ${refusal ? "refuses" : "keeps"} it too (${theirs ? `"${theirs}"` : "kept"})`);
    }
    said.push([what, got || "kept", theirs || "kept"]);
  }

  // ---- the form --------------------------------------------------------------------------
  const fillForm = async (who, ringFor) => {
    await type("Name", who);
    // (after a refused save the form keeps its photo)
    await (await control("Photo")).uploadFile(emma + "photo.png");
    await until("the photo checked", () => page.$eval("#nc", (e) => /\d+x\d+/.test(e.textContent)));
    await type("Message 1 ask", "Hi?");
    await type("Message 1 answer", "Hello.");
    await type("Ring time (seconds)", ringFor);
  };
  for (const [ringFor, outcome] of [["600", "saved"], ["0", "refused"], ["601", "refused"], ["1", "saved"]]) {
    await fillForm(`Ring ${ringFor}`, ringFor);
    await page.$eval("#nc-status", (e) => { e.textContent = ""; });
    await tapControl("Save caller");
    await statusSays(/saved\.|cannot be saved/);
    const text = await status();
    const expected = outcome === "saved" ? `Ring ${ringFor} saved. Find them in the menu with Next caller.`
      : `Ring ${ringFor} cannot be saved:\n/own/callers/ring-${ringFor}/caller.json: ringFor: must be a number from 1 to 600`;
    check(text === expected, `the form: a ring time of ${ringFor} is ${outcome} ("${text}")`);
  }
  const rings = JSON.stringify((await stored()).filter((id) => id.startsWith("ring")).sort());
  check(rings === '["ring-1","ring-600"]', `and only those are kept (${rings})`);

  await fillForm("J\u00fcrgen M\u00fcller", "30");
  await tapControl("Save caller");
  await statusSays(/saved\./);
  const ids = await stored();
  check(ids.includes("jurgen-muller"), `"J\u00fcrgen M\u00fcller" is kept as jurgen-muller (${JSON.stringify(ids)})`);
  await fillForm("\u738b\u82b3", "30");
  await tapControl("Save caller");
  await statusSays(/saved\./);
  check((await stored()).includes("\u738b\u82b3"), "a name in another script keeps its letters as its id");

  // ---- an edit that a full storage refuses -------------------------------------------------
  const readBack = () => page.evaluate(async () => {
    const all = await (await import("./own_store.js")).store.all();
    const r = all.find((x) => x.id === "jurgen-muller");
    const doc = JSON.parse(await r.files.find((f) => f.name === "caller.json").blob.text());
    const disk = JSON.parse(new TextDecoder().decode(Module.FS.readFile("/own/callers/jurgen-muller/caller.json")));
    return { stored: doc.messages[0].answer, disk: disk.messages[0].answer, files: r.files.length };
  });
  await (await control("Your callers")).select("jurgen-muller");
  await tapControl("Edit caller");
  await statusSays(/Editing/);
  await type("Message 1 answer", "Changed, with a long answer to take room.");
  // The browser's storage full for this write, as it says so (QuotaExceededError).
  await page.evaluate(async () => {
    const { store } = await import("./own_store.js");
    const put = store.put;
    store.put = () => {
      store.put = put;
      return Promise.reject(new DOMException("the quota is used up", "QuotaExceededError"));
    };
  });
  await tapControl("Save caller");
  await statusSays(/not saved/);
  check(await status() === "J\u00fcrgen M\u00fcller was not saved: this browser's storage for the page is full. Delete a " +
        "caller or choose a shorter video, and save again. Your other callers are as they were.",
        `a full storage refuses the edit: "${await status()}"`);
  const kept = await readBack();
  check(kept.stored === "Hello." && kept.disk === "Hello." && kept.files === 3,
        `and the old version is kept, stored and in the app's folder (${JSON.stringify(kept)})`);
  await load();
  await openForm();
  const reloaded = await readBack();
  check(reloaded.stored === "Hello." && reloaded.disk === "Hello.", `and after a reload (${JSON.stringify(reloaded)})`);

  // ---- the time the reader adds to Save, for a caller the size of Emma -------------------
  const emmaDoc = JSON.parse(await readFile(emma + "caller.json", "utf8"));
  const emmaFiles = [...new Set([emmaDoc.photo, emmaDoc.video, emmaDoc.ringtone, emmaDoc.greeting,
                                 ...emmaDoc.messages.map((m) => m.voice)].filter(Boolean))];
  const times = [];
  for (let n = 0; n < 3; n++) {
    const since = Date.now();
    await importOnPage("emma.zip", [["caller.json", JSON.stringify(emmaDoc)],
                                    ...await Promise.all(emmaFiles.map(async (f) => [f, await readFile(emma + f)]))]);
    const line = logged(/checked in ([\d.]+) ms by the profile reader, ([\d.]+) ms by this browser's player/, since);
    times.push([Number(/in ([\d.]+) ms/.exec(line.text)[1]), Number(/, ([\d.]+) ms by/.exec(line.text)[1])]);
  }
  const best = Math.min(...times.map((t) => t[0]));
  await figure(out, "one-reader", "browser: the reader's check of a caller the size of Emma, best of three", best, "ms", 50);
  const checkBound = Math.round(50 * slowdown());
  check(best <= checkBound, `the reader's check of a caller the size of Emma adds ${best} ms to Save (at most ${checkBound}, 50 on an idle machine; ` +
        `this browser's player then ${Math.min(...times.map((t) => t[1]))} ms; ${JSON.stringify(times)})`);
  await writeFile(`${out}/one-reader-texts.json`, JSON.stringify(said, null, 1));
  console.log(`     the page's and the desktop's texts: ${out}/one-reader-texts.json`);
  check(!logged(/pageerror/), "no script error on the page");
} catch (e) {
  check(false, "the walk ran to its end: " + e.message);
} finally {
  await browser.close();
  stopServing(server);
}
finish(name);
