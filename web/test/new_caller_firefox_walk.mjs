// The New caller walk (new_caller_walk.mjs) in Firefox ESR, as far as Firefox goes headless
// through WebDriver BiDi: on a phone-sized page the "New caller" screen is filled (name, a
// photo and a video from files, one answer recorded from Firefox's fake microphone, one
// spoken), saved, found in the menu after a reload, called and answered, the recorded answer
// mixed two seconds after its ask is tapped; exported as one zip (downloaded), deleted,
// imported again and deleted for good. What it leaves to the chromium walk, and why:
// - the accessibility tree's names of every control (BiDi hands over no accessibility tree;
//   each label is still found by its accessible name, through BiDi's own locator);
// - a full storage (only chromium's DevTools protocol sets an origin's quota);
// - a recording of a given WAV file (Firefox's fake microphone plays a tone of its own);
// - the figures (a 20 MB video, 5 own callers), which are chromium's;
// - Delete caller's prompt, answered in the page here (see below).
//   node web/test/new_caller_firefox_walk.mjs [SITE] [OUT]
import { mkdir, readFile, readdir, rm } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { check, nextCallerTo, finish, launchFirefox, phone, rectOn, serveSite, siteAndOut, stopServing, tapOn, until } from "./harness.mjs";
import { stepsOn, zipNames } from "./new_caller_steps.mjs";
import { menuShown } from "./menu_steps.mjs";

const name = "new caller walk (firefox)";
const { site, out } = await siteAndOut(name);
const emma = fileURLToPath(new URL("../../content/callers/emma/", import.meta.url));
const downloads = `${out}/firefox-downloads`;
await rm(downloads, { recursive: true, force: true });
await mkdir(downloads, { recursive: true });
const { server, url } = await serveSite(site);
// A download goes straight into `downloads`, unasked.
const browser = await launchFirefox({ "browser.download.dir": downloads, "browser.download.folderList": 2,
                                      "browser.download.useDownloadDir": true,
                                      "browser.download.always_ask_before_handling_new_types": false,
                                      "browser.download.start_downloads_in_tmp_dir": false,
                                      // no window of its own for the microphone in use, over the page
                                      "privacy.webrtc.legacyGlobalIndicator": false, "privacy.webrtc.hideGlobalIndicator": true,
                                      // navigator.storage.persist() answered yes, without its prompt
                                      "dom.storageManager.prompt.testing": true, "dom.storageManager.prompt.testing.allow": true },
                                    { ...phone, deviceScaleFactor: 3 });
const page = await browser.newPage();
// Delete caller's confirm() answered yes in the page: a prompt answered through BiDi leaves
// this Firefox's page unreachable now and then (the chromium walk answers the real prompt).
await page.evaluateOnNewDocument(() => { window.confirm = () => true; });
const { lines, logged, load, control, status, stored, tapControl, type, openForm, statusSays } = stepsOn(page, url);
const kFiles = '["answer1.wav","caller.json","photo.png","ringtone.wav","video.webm"]';

// Fills the form as the chromium walk does, the answer recorded from the fake microphone.
async function fillNora() {
  await type("Name", "Nora");
  await (await control("Photo")).uploadFile(emma + "photo.png");
  await until("the photo checked", () => page.$eval("#nc", (e) => /\d+x\d+/.test(e.textContent)));
  await (await control("Video")).uploadFile(emma + "video.webm");
  await until("the video checked", () => page.$eval("#nc", (e) => /360x640/.test(e.textContent)), 20000);
  await (await control("Greeting voice")).select("speak");
  await type("Greeting words", "Hello, it's Nora.");
  await type("Message 1 ask", "Where are you?");
  await type("Message 1 answer", "Almost there.");
  await (await control("Message 1 voice")).select("record");
  await tapControl("Record Message 1 voice");
  await until("the recording", () => page.$eval("#nc", (e) => /Recording…/.test(e.textContent)));
  await new Promise((r) => setTimeout(r, 2500));  // the length of the recording, not a wait for the page
  await tapControl("Stop recording");
  const recorded = await until("the recording decoded", () => logged(/Message 1 voice recorded, ([\d.]+) s/), 15000);
  check(Number(/([\d.]+) s/.exec(recorded.text)[1]) >= 2, `the fake microphone's answer is recorded (${recorded.text})`);
  await type("Message 2 ask", "Shall I wait?");
  await type("Message 2 answer", "No, go ahead.");
  await (await control("Message 2 voice")).select("speak");
  await (await control("Message 2 voice language")).select("en-GB");
  await type("Ring time (seconds)", "20");
}

// Called from the menu and answered; the recorded answer mixed two seconds after its ask.
async function callNora() {
  const found = await nextCallerTo(page, lines, /Nora/, 4);
  check(found, '"Next caller" comes to Nora after the bundled callers');
  await tapOn(page, "Canvas/StartCall");
  const acceptedAt = Date.now();
  // A tap while the incoming screen still slides in can miss Accept: tapped again then, but
  // only while Accept is still there (a busy Firefox may take long to show the answered call).
  for (let i = 0; i < 3 && !(await rectOn(page, "Canvas/Answered/Clock")); i++) {
    if (i > 0 && !(await rectOn(page, "Canvas/Incoming/Accept"))) {
      await until("the answered call", () => rectOn(page, "Canvas/Answered/Clock"), 30000).catch(() => "");
      continue;
    }
    await tapOn(page, "Canvas/Incoming/Accept");
    await until("the answered call", () => rectOn(page, "Canvas/Answered/Clock"), 8000).catch(() => "");
  }
  check(!!(await rectOn(page, "Canvas/Answered/Clock")), "the call is answered");
  // This Firefox stalls for half a minute now and then on a busy machine, its fake devices open.
  const greeted = await until("the spoken greeting", () => logged(/^page: spoken in \S+: Hello/, acceptedAt), 60000);
  check(!!greeted, `the greeting is handed to the browser's voices when the call is answered ("${greeted.text}")`);
  // Nora's video brings a sound track, which starts once Firefox has decoded it: the answer's
  // voice is the next sound after that.
  const figures = () => page.evaluate(() => JSON.parse(Module.ccall("fc_web_video_figures", "string", [], [])));
  await until("the video's sound track playing", async () => (await figures()).soundVoices === 1, 60000);
  const clock = () => page.evaluate(() => Module.ccall("fc_web_clock", "number", [], []));
  // The tap lands between two reads of the app's clock (far apart only on a loaded machine).
  const tapFrom = await clock();
  await tapOn(page, "Canvas/Answered/Chat/Asks/Message1");
  const tapTo = await clock();
  // Console lines arrive a moment late: the sound started after the tap on the app's clock.
  const appTime = (l) => Number(/^sound: \d+ started at ([\d.]+) s/.exec(l.text)?.[1] ?? -1);
  const mixed = await until("the answer's voice", () => lines.find((l) => l.t >= acceptedAt && appTime(l) >= tapFrom), 10000);
  const [least, most] = [appTime(mixed) - tapTo, appTime(mixed) - tapFrom];
  check(most >= 1.9 && least <= 2.3, `the recorded answer is mixed two seconds after the tap (${least.toFixed(2)} to ` +
        `${most.toFixed(2)} s: "${mixed.text}")`);
  await page.screenshot({ path: `${out}/firefox-own-caller-call.png` });
  await tapOn(page, "Canvas/Answered/Controls/End");
  await menuShown(page);
}

try {
  await load();
  await openForm();
  for (const label of ["Name", "Message 1 ask", "Message 1 answer", "Save caller"])
    check(!!(await page.$(`aria/${label}`)), `a control whose accessible name is "${label}"`);
  await (await control("Photo")).uploadFile(emma + "answer1.wav");
  await statusSays(/cannot show/);
  check(true, `a file that is no picture is refused: "${await status()}"`);

  await fillNora();
  await tapControl("Save caller");
  await statusSays(/Nora saved/);
  check(JSON.stringify(await stored()) === '["nora"]', "Save caller keeps the caller in the origin's storage");
  const doc = await page.evaluate(async () => (await import("./own_store.js")).store.all().then((all) =>
    all[0].files.find((x) => x.name === "caller.json").blob.text().then(JSON.parse)));
  check(doc.messages[0].voice === "answer1.wav" && doc.messages[1].speak.lang === "en-GB" && doc.ringFor === 20 &&
        doc.video === "video.webm", "caller.json names the recorded answer, the spoken one's language, the video and the ring time");

  await load();
  check(!!logged(/^page: 1 own callers read from storage/), "the caller is read back after a reload");
  await callNora();

  await openForm();
  await (await control("Your callers")).select("nora");
  await tapControl("Export caller");
  await statusSays(/^Nora downloaded as nora\.zip\.$/);
  // Firefox writes a download under another name first, then renames it.
  const zip = await until("the downloaded zip", async () => (await readdir(downloads)).includes("nora.zip") &&
                                                          readFile(`${downloads}/nora.zip`), 15000);
  const entries = zipNames(zip);
  check(entries[0] === "caller.json" && JSON.stringify([...entries].sort()) === kFiles,
        `Export caller downloads nora.zip, caller.json at its root with the files it names (${JSON.stringify(entries)})`);
  await tapControl("Delete caller");
  await statusSays(/Nora deleted/);
  await (await control("Import caller")).uploadFile(`${downloads}/nora.zip`);
  await statusSays(/^Nora imported from nora\.zip\./);
  const back = await page.evaluate(async () => (await import("./own_store.js")).store.all().then((all) => all.map((r) => [r.id, r.files.map((f) => f.name).sort()])));
  check(JSON.stringify(back) === `[["nora",${kFiles}]]`, `Import caller keeps it again, whole (${JSON.stringify(back)})`);
  await tapControl("Delete caller");
  await statusSays(/Nora deleted/);
  await load();
  check(!!logged(/^page: 0 own callers read from storage/), "Delete caller: gone after a reload");
  const errors = lines.filter((l) => /^pageerror/.test(l.text));
  check(errors.length === 0, "no script error on the page" + (errors.length ? ": " + errors[0].text : ""));
} catch (e) {
  check(false, "the walk ran to its end: " + e.message);
  console.log("     the page's last lines:\n" + lines.filter((l) => /^page|rror|^sound|^caller|video/.test(l.text)).slice(-30).map((l) => "       " + l.text).join("\n"));
  await page.screenshot({ path: `${out}/firefox-new-caller-failed.png` }).catch(() => {});
} finally {
  await browser.close();
  stopServing(server);
}
finish(name);
