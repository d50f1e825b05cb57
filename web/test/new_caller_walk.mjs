// A caller made on the phone: on a phone-sized page (390x844 at a pixel ratio of 3, touch) the
// "New caller" screen is filled (name, a photo and a short video from files, one answer
// recorded from chromium's fake microphone fed with a WAV file, one answer spoken), saved,
// found in the menu after a reload, called and answered; the recorded answer is mixed two
// seconds after its ask is tapped. Bad input is refused with its message and nothing stored
// (a file that is no picture, a video over 2 GiB, a full storage); the caller is deleted and
// gone after a reload. Export caller downloads the caller as one zip (caller.json at its root;
// the desktop program imports it where it is built), Import caller keeps it again, and a
// caller with a frames folder; the bundled Emma and Leo export too, and import back whole; hostile zips (an entry leading out, a link, a name the page
// cannot keep, a caller that does not check, one byte over 2.5 GiB) are refused whole with
// their message. Figures: the time to save a caller with a 20 MB video, the menu's
// first frame with 5 own callers and with none. Screenshots: new-caller.png, own-caller-call.png.
//   node web/test/new_caller_walk.mjs [SITE] [OUT]
import { mkdir, open, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { check, figure, nextCallerTo, finish, launchChromium, phone, rectOn, serveSite, siteAndOut, slowdown, stopServing, tapOn, until } from "./harness.mjs";
import { stepsOn, storedZip, zipNames } from "./new_caller_steps.mjs";
import { menuShown } from "./menu_steps.mjs";

const name = "new caller walk";
const { site, out } = await siteAndOut(name);
const content = fileURLToPath(new URL("../../content/", import.meta.url));
const emma = content + "callers/emma/";
const { server, url } = await serveSite(site);
const browser = await launchChromium([`--use-file-for-fake-audio-capture=${content}callers/leo/answer1.wav`],
                                     { ...phone, deviceScaleFactor: 3 });
const bigVideo = `${out}/big-video.webm`, hugeVideo = `${out}/huge-video.webm`;
const figures = {};

const page = await browser.newPage();
const { lines, logged, load, control, status, stored, tapControl, type, openForm, statusSays } = stepsOn(page, url);
// The accessible names of the page's controls, as the accessibility tree gives them.
async function accessibleNames() {
  const names = [];
  const walk = (n) => {
    if (n.role !== "StaticText" && n.name) names.push(n.name);
    (n.children || []).forEach(walk);
  };
  walk(await page.accessibility.snapshot());
  return names;
}

try {
  await load();
  await openForm();
  check(!!(await page.$("aria/New caller[role=\"heading\"]")), 'the screen opened by "New caller" is headed "New caller"');
  const names = await accessibleNames();
  for (const label of ["New caller", "Name", "Photo", "Video", "Message 1 ask", "Message 1 answer", "Message 2 ask",
                       "Message 2 answer", "Save caller"])
    check(names.includes(label) && !!(await page.$(`#nc label, #new-caller`)) &&
          (await page.evaluate((t) => [...document.querySelectorAll("label, button")].some((e) => e.textContent === t), label)),
          `a control with the visible label and accessible name "${label}"`);

  // Bad input first: each refused with its message, nothing kept.
  await (await control("Photo")).uploadFile(emma + "answer1.wav");
  await statusSays(/cannot show/);
  check(true, `a file that is no picture is refused: "${await status()}"`);
  const huge = await open(hugeVideo, "w");
  await huge.truncate(2 * 1024 ** 3 + 1);  // sparse: no disk space taken
  await huge.close();
  await (await control("Video")).uploadFile(hugeVideo);
  await statusSays(/larger than 2 GiB \(2147483649 bytes\)/);
  check(true, `a video one byte over 2 GiB is refused: "${await status()}"`);

  await type("Name", "Nora");
  await (await control("Photo")).uploadFile(emma + "photo.png");
  await tapControl("Record video");
  await new Promise((r) => setTimeout(r, 1500));
  await tapControl("Stop video");
  const note = await until("the recorded video", () => page.$eval("#nc", (e) => /\d+x\d+, [^<]*MB/.exec(e.textContent)), 10000);
  check(true, `a video is recorded with the front camera (${note[0]})`);
  await (await control("Video")).uploadFile(emma + "video.webm");
  await until("the video checked", () => page.$eval("#nc", (e) => /360x640/.test(e.textContent)));
  await (await control("Greeting voice")).select("speak");
  await type("Greeting words", "Hello, it's Nora.");
  await (await control("Greeting voice language")).select("en-GB");
  await type("Message 1 ask", "Where are you?");
  await type("Message 1 answer", "Almost there.");
  await (await control("Message 1 voice")).select("record");
  await tapControl("Record Message 1 voice");
  await new Promise((r) => setTimeout(r, 2500));
  await tapControl("Stop recording");
  const recorded = await until("the recording", () => logged(/Message 1 voice recorded, ([\d.]+) s/), 10000);
  check(Number(/([\d.]+) s/.exec(recorded.text)[1]) >= 2, `the microphone's answer is recorded (${recorded.text})`);
  await type("Message 2 ask", "Shall I wait?");
  await type("Message 2 answer", "No, go ahead.");
  await (await control("Message 2 voice")).select("speak");
  await (await control("Message 2 voice language")).select("en-GB");
  await type("Ring time (seconds)", "20");
  await page.$eval("#nc", (e) => { e.scrollTop = 0; });
  await page.screenshot({ path: `${out}/new-caller.png` });

  // Storage full: the save is refused whole.
  const cdp = await page.createCDPSession();
  const origin = new URL(url).origin;
  await cdp.send("Storage.overrideQuotaForOrigin", { origin, quotaSize: 64 * 1024 });
  await tapControl("Save caller");
  await statusSays(/not saved: this browser's storage for the page is full/);
  check(true, `a full storage is said: "${await status()}"`);
  check((await stored()).length === 0, "and nothing is stored");
  check(await page.evaluate(() => Module.FS.readdir("/own/callers").length === 2), "nor left in the app's folder");
  await cdp.send("Storage.overrideQuotaForOrigin", { origin });

  await tapControl("Save caller");
  await statusSays(/Nora saved/);
  check(JSON.stringify(await stored()) === '["nora"]', "Save caller keeps the caller in the origin's storage");
  const doc = await page.evaluate(async () => (await import("./own_store.js")).store.all().then((all) =>
    all[0].files.find((x) => x.name === "caller.json").blob.text().then(JSON.parse)));
  check(doc.messages[0].voice === "answer1.wav" && doc.messages[1].voice === null &&
        doc.messages[1].speak.lang === "en-GB" && doc.video === "video.webm" && doc.ringFor === 20 &&
        doc.greetingSpeak.text === "Hello, it's Nora.",
        "caller.json names the recorded answer, the spoken one's language, the spoken greeting, the video and the ring time");

  // Edited: what is changed is kept, the rest as it was.
  await (await control("Your callers")).select("nora");
  await tapControl("Edit caller");
  await statusSays(/Editing Nora/);
  await type("Ring time (seconds)", "25");
  await tapControl("Save caller");
  await statusSays(/Nora saved/);
  const edited = await page.evaluate(async () => (await import("./own_store.js")).store.all().then((all) => Promise.all(all.map(async (r) => ({
    id: r.id, files: r.files.map((f) => f.name).sort(),
    doc: JSON.parse(await r.files.find((f) => f.name === "caller.json").blob.text()) })))));
  check(edited.length === 1 && edited[0].id === "nora" && edited[0].doc.ringFor === 25 &&
        edited[0].doc.messages[0].voice === "answer1.wav" && edited[0].doc.greetingSpeak.text === "Hello, it's Nora." &&
        JSON.stringify(edited[0].files) === '["answer1.wav","caller.json","photo.png","ringtone.wav","video.webm"]',
        `Edit caller changes the ring time and keeps the rest (${JSON.stringify(edited[0].files)})`);

  // After a reload: in the menu, called, answered, the recorded answer mixed two seconds on.
  await load();
  check(!!logged(/^page: 1 own callers read from storage/), "the caller is read back after a reload");
  const found = await nextCallerTo(page, lines, /Nora/, 4);
  check(found, '"Next caller" comes to Nora after the bundled callers');
  await tapOn(page, "Canvas/StartCall");
  const acceptedAt = Date.now();
  await tapOn(page, "Canvas/Incoming/Accept");
  await until("the answered call", () => rectOn(page, "Canvas/Answered/Clock"));
  const greeted = await until("the spoken greeting", () => logged(/^page: spoken in en-GB: Hello/, acceptedAt), 15000);
  check(!!greeted, `the greeting is spoken when the call is answered ("${greeted.text}")`);
  await new Promise((r) => setTimeout(r, 500));
  const clock = () => page.evaluate(() => Module.ccall("fc_web_clock", "number", [], []));
  const tapped = Date.now();
  // The tap lands between two reads of the app's clock (far apart only on a loaded machine).
  const tapFrom = await clock();
  await tapOn(page, "Canvas/Answered/Chat/Asks/Message1");
  const tapTo = await clock();
  // Console lines arrive a moment late, and the video's sound track may start after the tap:
  // the first sound started two seconds or more after it on the app's clock.
  const appTime = (l) => Number(/^sound: \d+ started at ([\d.]+) s/.exec(l.text)?.[1] ?? -1);
  const mixed = await until("the answer's voice", () => lines.find((l) => l.t >= tapped && appTime(l) >= tapTo + 1), 8000);
  const [least, most] = [appTime(mixed) - tapTo, appTime(mixed) - tapFrom];
  check(most >= 1.9 && least <= 2.3, `the recorded answer is mixed two seconds after the tap (${least.toFixed(2)} to ` +
        `${most.toFixed(2)} s: "${mixed.text}")`);
  const spokeSince = Date.now();
  await tapOn(page, "Canvas/Answered/Chat/Asks/Message2");
  const spoken = await until("the spoken answer", () => logged(/^page: spoken in en-GB: No, go ahead/, spokeSince), 8000);
  check(spoken.t - spokeSince >= 1800, `the spoken answer is spoken when it appears ("${spoken.text}")`);
  await page.screenshot({ path: `${out}/own-caller-call.png` });
  await tapOn(page, "Canvas/Answered/Controls/End");
  await menuShown(page, 10000);

  // Exported as one zip (downloaded: this browser has no share sheet for files), deleted,
  // imported again; a zip with an entry leading out is refused whole.
  const downloads = `${out}/downloads`;
  await rm(downloads, { recursive: true, force: true });
  await mkdir(downloads, { recursive: true });
  const browserCdp = await browser.target().createCDPSession();
  await browserCdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await openForm();
  await (await control("Your callers")).select("nora");
  await tapControl("Export caller");
  await statusSays(/^Nora downloaded as nora\.zip\.$/);
  const zipFile = `${downloads}/nora.zip`;
  const zip = await until("the downloaded zip", async () => (await readdir(downloads)).includes("nora.zip") &&
                                                        readFile(zipFile), 10000);
  const entries = zipNames(zip);
  check(entries[0] === "caller.json" &&
        JSON.stringify([...entries].sort()) === '["answer1.wav","caller.json","photo.png","ringtone.wav","video.webm"]',
        `Export caller downloads nora.zip, caller.json at its root with the files it names (${JSON.stringify(entries)})`);
  // The desktop program takes the same file, where it is built.
  const desktop = fileURLToPath(new URL("../../build/ci/src/app/fakecall", import.meta.url));
  if (existsSync(desktop)) {
    const into = `${out}/desktop-import`;
    await rm(into, { recursive: true, force: true });
    await mkdir(into);
    const { stdout } = await promisify(execFile)(desktop, ["caller", "import", zipFile, into]);
    const files = (await readdir(`${into}/callers/nora`)).sort();
    check(JSON.stringify(files) === '["answer1.wav","caller.json","photo.png","ringtone.wav","video.webm"]',
          `fakecall caller import takes it (${stdout.trim()})`);
    await rm(into, { recursive: true, force: true });
  }
  await tapControl("Delete caller");
  await statusSays(/Nora deleted/);
  await (await control("Import caller")).uploadFile(zipFile);
  await statusSays(/^Nora imported from nora\.zip\./);
  const back = await page.evaluate(async () => (await import("./own_store.js")).store.all().then((all) => all.map((r) => [r.id, r.files.map((f) => f.name).sort()])));
  check(JSON.stringify(back) === '[["nora",["answer1.wav","caller.json","photo.png","ringtone.wav","video.webm"]]]',
        `Import caller keeps it again, whole (${JSON.stringify(back)})`);
  // The bundled callers export too (Emma with her WebM, Leo with his MP4), and the page's own
  // import reads each zip back whole; Edit and Delete are not offered for them.
  for (const [bundled, files] of [["emma", '["answer1.wav","answer2.wav","answer3.wav","answer4.wav","caller.json",' +
                                            '"greeting.wav","photo.png","ringtone.wav","video.webm"]'],
                                  ["leo", '["answer1.wav","answer2.wav","answer3.wav","caller.json","greeting.wav",' +
                                          '"photo.png","ringtone.wav","video.mp4"]']]) {
    await (await control("Your callers")).select("bundled:" + bundled);
    const offered = await page.evaluate(() => [...document.querySelectorAll("#nc button")]
      .filter((b) => /^(Edit|Delete) caller$/.test(b.textContent) && !b.disabled).length);
    check(offered === 0, `${bundled}: Edit caller and Delete caller are off for a bundled caller`);
    await tapControl("Export caller");
    await statusSays(new RegExp(`downloaded as ${bundled}\\.zip\\.$`));
    const bundledZip = await until(`${bundled}.zip`, async () => (await readdir(downloads)).includes(`${bundled}.zip`) &&
                                                                readFile(`${downloads}/${bundled}.zip`), 10000);
    const inZip = zipNames(bundledZip);
    check(inZip[0] === "caller.json" && JSON.stringify([...inZip].sort()) === files,
          `${bundled}: Export caller downloads ${bundled}.zip with caller.json and its media (${JSON.stringify(inZip)})`);
    await (await control("Import caller")).uploadFile(`${downloads}/${bundled}.zip`);
    await statusSays(new RegExp(`imported from ${bundled}\\.zip\\.`));
    const kept = await page.evaluate(async (id) => (await import("./own_store.js")).store.all().then((all) => all.filter((r) => r.id === id)
      .map((r) => r.files.map((f) => f.name).sort())), bundled + "-2");
    check(JSON.stringify(kept) === `[${files}]`, `${bundled}: the page's import reads it back whole as ${bundled}-2`);
    await (await control("Your callers")).select(bundled + "-2");
    await tapControl("Delete caller");
    await statusSays(/deleted/);
  }
  const ownFolder = () => page.evaluate(() => Module.FS.readdir("/own/callers").join(" "));
  const folderBefore = await ownFolder();
  // Each refused whole with its message, naming the file and the entry; nothing kept.
  const json = (photo) => JSON.stringify({ name: "Evil", photo, messages: [{ ask: "a", answer: "b" }] });
  const hostile = [
    ["up.zip", [["caller.json", json("photo.png")], ["../x", "x"]], "up.zip: entry '../x': leads out of the caller's folder"],
    ["link.zip", [["caller.json", json("photo.png")], ["photo.png", "/etc/passwd", 0o120777]],
     "link.zip: entry 'photo.png': is a symbolic link"],
    ["spaced.zip", [["caller.json", json("my photo.png")], ["my photo.png", "x"]],
     "spaced.zip: entry 'my photo.png': a name this page cannot keep (letters, digits, \".\", \"_\" and \"-\", " +
     "at most 64 of them, in one folder at most)"],
    ["broken.zip", [["caller.json", json("photo.png")], ["photo.png", "no picture"]],
     "broken.zip: caller.json: photo: photo.png: not a readable image (a PNG or JPEG picture is expected)"],
  ];
  for (const [file, zipEntries, message] of hostile) {
    await writeFile(`${out}/${file}`, storedZip(zipEntries));
    await (await control("Import caller")).uploadFile(`${out}/${file}`);
    await statusSays(new RegExp(`^${file.replace(".", "\\.")} was not imported:`));
    check(await status() === `${file} was not imported:\n${message}`, `a zip is refused: "${await status()}"`);
    check(JSON.stringify(await stored()) === '["nora"]' && await ownFolder() === folderBefore,
          `and the stored callers and their folder are as they were (${await ownFolder()})`);
    await rm(`${out}/${file}`, { force: true });
  }
  const hugeZip = await open(`${out}/huge.zip`, "w");
  await hugeZip.truncate(2.5 * 1024 ** 3 + 1);  // sparse, as the huge video above; refused before it is read
  await hugeZip.close();
  await (await control("Import caller")).uploadFile(`${out}/huge.zip`);
  await statusSays(/^huge\.zip was not imported:/);
  check(await status() === "huge.zip was not imported:\nhuge.zip: larger than 2.5 GiB (2684354561 bytes), more than a caller holds",
        `a zip one byte over 2.5 GiB is refused: "${await status()}"`);
  await rm(`${out}/huge.zip`, { force: true });

  // A caller whose video is a frames folder: kept, and read back with its frames after a reload.
  const png = await readFile(emma + "photo.png");
  await writeFile(`${out}/framed.zip`, storedZip([
    ["caller.json", JSON.stringify({ name: "Framed", photo: "photo.png", video: "frames/", messages: [{ ask: "a", answer: "b" }] })],
    ["photo.png", png], ["frames/", ""], ["frames/0001.png", png], ["frames/0002.png", png]]));
  await (await control("Import caller")).uploadFile(`${out}/framed.zip`);
  await statusSays(/^Framed imported from framed\.zip\./);
  await rm(`${out}/framed.zip`, { force: true });
  const reloadedAt = Date.now();
  await load();
  await until("the frames", () => logged(/^page: the rest of the content arrived/, reloadedAt), 20000);
  const frames = await page.evaluate(() => Module.FS.readdir("/own/callers/framed/frames").filter((n) => n[0] !== ".")
    .map((n) => `${n} ${Module.FS.readFile("/own/callers/framed/frames/" + n).length}`));
  check(!!logged(/^page: 2 own callers read from storage/, reloadedAt) && !logged(/left out/, reloadedAt) &&
        JSON.stringify(frames) === `["0001.png ${png.length}","0002.png ${png.length}"]`,
        `an imported frames folder is read back after a reload (${JSON.stringify(frames)})`);
  await openForm();
  await (await control("Your callers")).select("framed");
  await tapControl("Delete caller");
  await statusSays(/Framed deleted/);
  await tapControl("Close");
  const again = await nextCallerTo(page, lines, /Nora/, 5);
  check(again, '"Next caller" comes to the imported Nora');

  // A 20 MB video: the time to save.
  const video = await readFile(emma + "video.webm");
  await writeFile(bigVideo, Buffer.concat([video, Buffer.alloc(20 * 1024 * 1024 - video.length)]));
  await openForm();
  await type("Name", "Big");
  await (await control("Photo")).uploadFile(emma + "photo.png");
  await (await control("Video")).uploadFile(bigVideo);
  await until("the big video checked", () => page.$eval("#nc", (e) => /20\.0 MB/.test(e.textContent)), 20000);
  await type("Message 1 ask", "Hi?");
  await type("Message 1 answer", "Hello.");
  const saveSince = Date.now();
  await tapControl("Save caller");
  const saved = await until("the big save", () => logged(/Big saved as big .* in (\d+) ms/, saveSince), 30000);
  figures.saveWith20MBVideoMs = Number(/in (\d+) ms/.exec(saved.text)[1]);
  await figure(out, "new-caller", "browser: save of a caller with a 20 MB video", figures.saveWith20MBVideoMs, "ms", 2000);
  const saveBound = 2000 * slowdown();
  check(figures.saveWith20MBVideoMs <= saveBound,
        `a caller with a 20 MB video is saved within ${(saveBound / 1000).toFixed(1)} s (2 s on an idle machine; ${saved.text})`);

  // Export and import of a caller with a 20 MB video: figures.
  await (await control("Your callers")).select("big");
  const bigSince = Date.now();
  await tapControl("Export caller");
  const bigOut = await until("the big export", () => logged(/Big exported as big\.zip \((\d+) bytes, made in (\d+) ms/, bigSince), 30000);
  [, figures.exportWith20MBVideoBytes, figures.exportWith20MBVideoMs] = /\((\d+) bytes, made in (\d+) ms/.exec(bigOut.text).map(Number);
  await until("big.zip", async () => (await readdir(downloads)).includes("big.zip"), 10000);
  await (await control("Import caller")).uploadFile(`${downloads}/big.zip`);
  const bigIn = await until("the big import", () => logged(/Big imported from big\.zip as big-2 in (\d+) ms/, bigSince), 30000);
  figures.importWith20MBVideoMs = Number(/in (\d+) ms/.exec(bigIn.text)[1]);
  console.log(`     a caller with a 20 MB video: ${bigOut.text}; ${bigIn.text}`);
  await (await control("Your callers")).select("big-2");
  await tapControl("Delete caller");
  await statusSays(/deleted/);

  // Delete both: gone, and gone after a reload.
  for (const id of ["big", "nora"]) {
    await (await control("Your callers")).select(id);
    await tapControl("Delete caller");
    await statusSays(/deleted/);
  }
  check((await stored()).length === 0, "Delete caller takes them out of the storage");
  await load();
  check(!!logged(/^page: 0 own callers read from storage/), "and they are gone after a reload");

  // The menu's first frame with 5 own callers, against none (the best of three loads each).
  const firstFrame = async () => Number(/first frame (\d+) ms/.exec((await load()).text)[1]);
  const best = async () => Math.min(await firstFrame(), await firstFrame(), await firstFrame());
  figures.firstFrameNoOwnMs = await best();
  const b64 = async (file) => (await readFile(emma + file)).toString("base64");
  // Each with a 20 MB video, as a phone's would be.
  await page.evaluate(async (photoB64, videoB64, voiceB64) => {
    const blob = (b) => new Blob([Uint8Array.from(atob(b), (c) => c.charCodeAt(0))]);
    const photo = blob(photoB64), voice = blob(voiceB64);
    const video = new Blob([blob(videoB64), new Uint8Array(20 * 1024 * 1024)]);
    const json = (n) => new Blob([JSON.stringify({ name: "Own " + n, photo: "photo.png", video: "video.webm",
      messages: [{ ask: "a", answer: "b", voice: "answer1.wav" }] })]);
    for (let n = 1; n <= 5; n++)
      await (await import("./own_store.js")).store.put({ id: "own" + n, files: [{ name: "caller.json", blob: json(n) }, { name: "photo.png", blob: photo },
                                                      { name: "video.webm", blob: video }, { name: "answer1.wav", blob: voice }] });
  }, await b64("photo.png"), await b64("video.webm"), await b64("answer1.wav"));
  const fiveSince = Date.now();
  figures.firstFrameFiveOwnMs = await best();
  const read = logged(/^page: 5 own callers read from storage .* in (\d+) ms/, fiveSince);
  check(!!read, "5 own callers are read" + (read ? ` (${read.text})` : ""));
  await until("their later files", () => logged(/^page: the rest of the content arrived/, fiveSince), 20000);
  const leftOut = logged(/left out|did not arrive/, fiveSince);
  check(!leftOut, "and all taken in by the app" + (leftOut ? ": " + leftOut.text : ""));
  // The page's own work for them before main() is timed by the page; the first frames are
  // figures, as another load on the machine moves them by more than that.
  figures.fiveOwnReadMs = read ? Number(/in (\d+) ms/.exec(read.text)[1]) : null;
  if (figures.fiveOwnReadMs !== null)
    await figure(out, "new-caller", "browser: 5 own callers (20 MB videos) read before the app starts", figures.fiveOwnReadMs, "ms", 200);
  const readBound = Math.round(200 * slowdown());
  check(figures.fiveOwnReadMs !== null && figures.fiveOwnReadMs <= readBound,
        `5 own callers (20 MB videos) hold the app's start for at most ${readBound} ms (200 ms on an idle machine; ${figures.fiveOwnReadMs} ms)`);
  console.log(`     the menu's first frame: ${figures.firstFrameNoOwnMs} ms with no own callers, ` +
              `${figures.firstFrameFiveOwnMs} ms with 5 (best of three loads each)`);
  await page.evaluate(async () => { for (let n = 1; n <= 5; n++) await (await import("./own_store.js")).store.remove("own" + n); });
  // A first visit that never opens the screen: its scripts are in the offline copy all the same.
  const fresh = await browser.createBrowserContext();
  const visit = await fresh.newPage();
  await visit.goto(url, { waitUntil: "load" });
  const offline = await visit.evaluate(async () => {
    await navigator.serviceWorker.ready;
    return !!(await caches.match("new_caller.js")) && !!(await caches.match("new_caller_media.js"));
  });
  check(offline, "the New caller screen's scripts are in the offline copy of a first visit");
  await fresh.close();
  const errors = lines.filter((l) => /^pageerror/.test(l.text));
  check(errors.length === 0, "no script error on the page" + (errors.length ? ": " + errors[0].text : ""));
} catch (e) {
  check(false, "the walk ran to its end: " + e.message);
  console.log("     the page's last lines:\n" + lines.filter((l) => /^page|rror/.test(l.text)).slice(-8).map((l) => "       " + l.text).join("\n"));
  await page.screenshot({ path: `${out}/new-caller-failed.png` }).catch(() => {});
} finally {
  await writeFile(`${out}/new-caller-figures.json`, JSON.stringify(figures, null, 2) + "\n");
  await rm(bigVideo, { force: true });
  await rm(hugeVideo, { force: true });
  await browser.close();
  stopServing(server);
}
finish(name);
