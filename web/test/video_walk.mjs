// The callers' videos decoded by the browser: Emma (WebM, VP9 with an Opus sound track) and
// Leo (MP4, H.264) called and answered in headless chromium, then in Firefox ESR; and Leo with
// an MP4 made at test time by ffmpeg (H.264 with an AAC sound track) in both.
//   node web/test/video_walk.mjs [SITE] [OUT]   (defaults: build/web/site, build/web/test)
// Checks: the caller's picture changes over time and is not the photo, in a browser with
// WebCodecs and in one without; a sound track (Emma's Opus, the MP4's AAC) is decoded and
// played by the mixer, and the picture keeps in step with its clock (after a minute of
// looping for Emma, in each browser: the middle sample within 40 ms; after three passes of
// the MP4: within 40 ms); the call ended, its video element is paused and its sound stopped
// on the "Call ended" screen, and none plays on the menu; a video the browser cannot decode
// leaves the photo with a warning naming the file. Measures our own work per picture copied
// at 540x960 (from the browser's planes, and through a canvas) and writes the figures to
// OUT/video-figures.json.
import { execFile } from "node:child_process";
import { readFile, writeFile } from "node:fs/promises";
import { promisify } from "node:util";
import { check as checkIn, figure, finish, framesPass, greysOf, launchChromium, launchFirefox, rectOn, serveSite, settled, siteAndOut, slowdown, stopServing, tapOn, until } from "./harness.mjs";

const { site, out } = await siteAndOut("video walk");
const kVideo = "Canvas/Answered/CallerVideo";
const kEmmaVideo = "/content/callers/emma/video.webm";

// The grey levels (0 to 255) of the middle of the caller's picture on page `p`, clear of the
// self view, the name and the controls drawn over it; the screenshot kept as `name`.
async function callerPicture(p, name) {
  const [x, y, w, h] = (await rectOn(p, kVideo)).split(" ").map(Number);
  return greysOf(p, { x: x - w * 0.3, y: y - h * 0.15, width: w * 0.6, height: h * 0.3 }, `${out}/${name}.png`);
}

// The mean difference of two equally sized grey pictures, and the share of their pixels that
// differ by more than 24 grey levels (a mouth that moves in a still face counts).
const difference = (a, b) => a.reduce((s, v, i) => s + Math.abs(v - b[i]), 0) / a.length;
const changedShare = (a, b) => a.reduce((n, v, i) => n + (Math.abs(v - b[i]) > 24 ? 1 : 0), 0) / a.length;
const figuresOf = async (p) => JSON.parse(await p.evaluate(() => Module.ccall("fc_web_video_figures", "string", [], [])));
const copied = (f) => f.planar.pictures + f.canvas.pictures;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A page on the menu with the caller after `nexts` taps on "Next caller"; its console lines
// go to `lines`.
async function menuPage(browser, url, lines, nexts, older = false) {
  const page = await browser.newPage();
  // A browser without WebCodecs and video frame callbacks (as older ones are).
  if (older) {
    await page.evaluateOnNewDocument(() => {
      delete globalThis.VideoFrame;
      delete HTMLVideoElement.prototype.requestVideoFrameCallback;
    });
  }
  // Each call starts from the first bundled caller: the caller chosen on an earlier page of
  // this browser is kept in its storage, and the menu would start on it.
  // (A document without storage of its own, such as the first blank one, refuses the call.)
  await page.evaluateOnNewDocument(() => {
    try {
      localStorage.removeItem("fakecall.caller");
    } catch {}
  });
  page.on("console", (m) => lines.push(m.text()));
  page.on("pageerror", (e) => lines.push("pageerror: " + e.message));
  await page.goto(url);
  await until("the menu", () => rectOn(page, "Canvas/StartCall"), 30000);
  const chosen = () => lines.filter((l) => /caller: /.test(l)).length;
  for (let i = 0; i < nexts; i++) {
    const before = chosen();
    await tapOn(page, "Canvas/NextCaller");
    await until("the next caller", () => chosen() > before);
  }
  return page;
}

// A busy Firefox drops a tap given while the ringing call reads its files: Accept is tapped
// again (at most three times) until the call is answered.
async function answer(page) {
  await tapOn(page, "Canvas/StartCall");
  for (let i = 0; i < 3 && !(await rectOn(page, kVideo)); i++) {
    if (!(await rectOn(page, "Canvas/Incoming/Accept")) && i > 0) continue;  // answered meanwhile
    await tapOn(page, "Canvas/Incoming/Accept");
    await until("the answered call", () => rectOn(page, kVideo), 8000).catch(() => "");
  }
  await until("the answered call", () => rectOn(page, kVideo));
}

// Calls the caller after `nexts` taps on "Next caller" and checks its picture plays, taken
// from the browser's planes, or drawn through the canvas in an `older` browser.
// `who` names the browser in the checks ("" for chromium).
async function callAndWatch(browser, url, nexts, file, withSound, older = false, who = "", before = async () => {}) {
  const lines = [];
  const page = await menuPage(browser, url, lines, nexts, older);
  await before(page);
  await answer(page);
  const name = (who ? who + "-" : "") + file.split("/").slice(-2).join("-").replace(/\W/g, "_") + (older ? "-older" : "");
  const check = (ok, what) => checkIn(ok, (who ? who + ": " : "") + what);
  const playing = await until(`${file} playing`, async () => {
    const f = await figuresOf(page);
    return f.file === file && copied(f) >= 2 ? f : null;
  }).catch(() => null);
  check(playing, `${file}: its pictures are copied into the caller's texture`);
  const first = await callerPicture(page, name + "-a");
  let second = first, changed = 0;
  await settled(`${file}: the caller's picture changing`, async () => {
    await sleep(500);
    second = await callerPicture(page, name + "-b");
    changed = Math.max(changed, changedShare(first, second));
    return changed;
  }, (c) => c > 0.005, 1500, 0);
  await page.screenshot({ path: `${out}/call-${name}.png` });
  check(changed > 0.005, `${file}: the caller's picture changes over 1.5 s (${(changed * 100).toFixed(1)}% of its ` +
        "pixels at most, against the first)");
  // The page draws at about 13 frames a second in headless chromium on a software renderer:
  // pictures come as often as it draws, up to the video's own 8 a second (1.5 s brings 4 on
  // an idle machine; a loaded one is given longer, as every wait is).
  const since = Date.now();
  const newPictures = async () => copied(await figuresOf(page)) - (playing ? copied(playing) : 0);
  const more = await settled(`${file}: new pictures as the call goes on`, newPictures, (m) => m >= 4, 1500);
  const f = await figuresOf(page);
  check(more >= 4, `${file}: new pictures copied as the call goes on (${more} since it began, ` +
        `${((Date.now() - since) / 1000).toFixed(1)} s after the picture changed)`);
  if (older) {
    check(f.planar.pictures === 0 && f.canvas.pictures > 0,
          `${file}: without WebCodecs the canvas draws the pictures (${f.canvas.meanMs} ms a picture)`);
  } else if (who && f.planar.pictures === 0) {
    // Firefox hands over no planes of a video element's pictures: they come through the canvas.
    check(f.canvas.pictures > 0, `${file}: the pictures drawn through the canvas, ${f.canvas.meanMs} ms a picture ` +
          "(this browser hands over no planes)");
  } else {
    check(f.planar.pictures > 0 && f.planar.meanMs <= 2.0,
          `${file}: the browser's own planes taken, ${f.planar.meanMs} ms a picture (within 2 ms)`);
  }
  if (withSound) {
    check(f.soundSeconds > 5.9 && f.soundSeconds < 6.1, `${file}: its sound track decoded (${f.soundSeconds} s)`);
    check(f.soundVoices === 1, `${file}: its sound track is played by the mixer (${f.soundVoices} voice)`);
  } else {
    check(f.soundSeconds === 0, `${file}: no sound track, none played`);
  }
  check(!lines.some((l) => /showing the photo|pageerror/.test(l)), `${file}: no warning, no page error`);
  return { page, lines, second, figures: f };
}

const check = checkIn;

// How far the picture is from the sound's clock `seconds` after the call was answered (at
// `answeredAt`, wall clock): ten samples 200 ms apart, and their middle one by size. Each
// sample is as fine as the page's frames, and the element's start over at its end stalls it
// for a moment: the middle sample counts.
async function driftAfter(page, answeredAt, seconds) {
  await sleep(Math.max(0, answeredAt + seconds * 1000 - Date.now()));
  const drifts = [];
  for (let i = 0; i < 10; i++) {
    drifts.push((await figuresOf(page)).driftMs);
    await sleep(200);
  }
  return { drifts, median: [...drifts].map(Math.abs).sort((a, b) => a - b)[5] };
}

// The call on `page` ended with its End button: on the "Call ended" screen and back on the
// menu, no <video> element of the page is playing, and the video's sound is stopped.
async function endedStill(page, who) {
  const check = (ok, what) => checkIn(ok, (who ? who + ": " : "") + what);
  await tapOn(page, "Canvas/Answered/Controls/End");
  await until("the call ended", () => rectOn(page, "Canvas/Ended"), 10000);
  const playing = () => page.evaluate(() => [...document.querySelectorAll("video")].filter((v) => !v.paused).length);
  // The pause is asked for in the tap's frame; the element reports it a moment later.
  const still = await until("the video paused", async () => (await playing()) === 0, 5000).catch(() => false);
  const voices = (await figuresOf(page)).soundVoices;
  check(still && voices === 0, `the call ended: its video paused and its sound stopped on the "Call ended" screen ` +
        `(${await playing()} playing, ${voices} voices)`);
  await until("the menu", () => rectOn(page, "Canvas/StartCall"), 15000);
  const left = await page.evaluate(() => [...document.querySelectorAll("video")].map((v) => (v.paused ? "paused" : "playing")));
  check(!left.includes("playing"), `back on the menu no video element plays (${JSON.stringify(left)})`);
}

// A 6 s MP4 made now by ffmpeg: H.264 pictures of a test card whose colours turn all the time
// (the card itself only changes its counter, too little of the picture for the check that it
// moves wherever the caller's picture is cropped), AAC sound (a tone); null when ffmpeg is
// not there.
async function mp4WithSound() {
  const file = `${out}/sound.mp4`;
  try {
    await promisify(execFile)("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=360x640:rate=8:duration=6,hue=H=2*PI*t/3",
      "-f", "lavfi", "-i", "sine=frequency=440:duration=6:sample_rate=48000", "-c:v", "libx264", "-pix_fmt", "yuv420p",
      "-profile:v", "baseline", "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart", file]);
  } catch (e) {
    console.log("     (ffmpeg did not make the MP4 with sound: " + e.message + ")");
    return null;
  }
  return (await readFile(file)).toString("base64");
}
// Leo's video replaced by `b64` once the content has arrived.
const asLeoVideo = (b64) => async (page) => {
  await until("Leo's video", () => page.evaluate(() => !!Module.FS.lookupPath("/content/callers/leo/video.mp4").node.contents), 30000);
  await page.evaluate((data) => {
    Module.FS.lookupPath("/content/callers/leo/video.mp4").node.contents = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
  }, b64);
};

// Leo called with the MP4 with sound: its sound reaches the mixer and, some passes on, the
// picture keeps to the sound's clock within `tolerance` ms.
async function mp4Sound(browser, b64, who, tolerance) {
  const call = await callAndWatch(browser, url, 1, "/content/callers/leo/video.mp4", true, false, who, asLeoVideo(b64));
  const answeredAt = Date.now() - 3000;
  const { drifts, median } = await driftAfter(call.page, answeredAt, 20);
  await figure(out, "video", `browser: the MP4's picture behind its sound after three passes, ${who || "chromium"}`, median, "ms",
               tolerance);
  const bound = tolerance * slowdown();
  checkIn(median <= bound, `${who || "chromium"}: the MP4's picture and sound loop together: after three passes ` +
          `within ${bound.toFixed(0)} ms (${tolerance} ms on an idle machine; ${median} ms in the middle of ${drifts.join(", ")} ms)`);
  await call.page.close();
  return { figures: call.figures, drifts };
}
const { server, url } = await serveSite(site);
const mp4 = await mp4WithSound();
const browser = await launchChromium();
const figures = {};
try {
  const emma = await callAndWatch(browser, url, 0, kEmmaVideo, true);
  // A minute of looping (ten passes): the picture stays within 40 ms of the call's clock,
  // which the sound follows.
  const answeredAt = Date.now() - 3000;
  const { drifts, median } = await driftAfter(emma.page, answeredAt, 60);
  figures.driftAfterAMinuteMs = drifts;
  await figure(out, "video", "browser: video picture behind the sound's clock after a minute, chromium", median, "ms", 40);
  const driftBound = 40 * slowdown();
  check(median <= driftBound, `after a minute of looping the picture is within ${driftBound.toFixed(0)} ms of the sound's clock ` +
        `(40 ms on an idle machine; ${median} ms in the middle of ${drifts.join(", ")} ms)`);
  // Our own work per picture at 540x960: drawn into the canvas and read back, then converted.
  const bench = JSON.parse(await emma.page.evaluate(() => Module.ccall("fc_web_video_bench", "string",
    ["number", "number", "number"], [540, 960, 60])));
  figures.copyAt540x960 = bench;
  figures.emma = emma.figures;
  await figure(out, "video", "browser: our copy of a 540x960 picture from the browser's planes", bench.planarCopyMs, "ms", 2);
  const copyBound = 2.0 * slowdown();
  check(bench.planarCopyMs <= copyBound, `our copy of a picture at 540x960 from the browser's planes: ${bench.planarCopyMs} ms ` +
        `(within ${copyBound.toFixed(1)} ms; 2 ms on an idle machine)`);
  console.log(`our scaling of a picture of 1080x1920 in the browser's planes to 540x960: ${bench.planarScaleFromTwiceMs} ms`);
  console.log(`through the canvas at 540x960 (a picture drawn smaller than its video): the browser's drawing and ` +
              `reading back ${bench.canvasDrawMs} ms, our conversion from RGBA ${bench.rgbaConvertMs} ms`);
  await endedStill(emma.page, "");
  await emma.page.close();

  const leo = await callAndWatch(browser, url, 1, "/content/callers/leo/video.mp4", false);
  figures.leo = leo.figures;
  await leo.page.close();

  if (mp4) figures.mp4WithSound = await mp4Sound(browser, mp4, "", 40);

  const older = await callAndWatch(browser, url, 0, kEmmaVideo, true, true);
  figures.emmaWithoutWebCodecs = older.figures;
  await older.page.close();

  // Emma's video replaced by bytes no browser decodes: the photo stays, still, with a warning.
  const lines = [];
  const page = await menuPage(browser, url, lines, 0);
  await page.evaluate((path) => {
    const node = Module.FS.lookupPath(path).node;
    const bytes = new Uint8Array(node.usedBytes);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919) & 0xff;
    node.contents = bytes;
  }, kEmmaVideo);
  await answer(page);
  const warning = `${kEmmaVideo}: video: the browser cannot decode it; showing the photo`;
  const warned = await until("the warning", () => lines.find((l) => l.includes(warning)), 10000).catch(() => "");
  check(warned, `an undecodable video is named in a warning: "${warning}"`);
  const a = await callerPicture(page, "undecodable-a");
  await framesPass(page, 60);  // a second of frames at least
  const b = await callerPicture(page, "undecodable-b");
  check(changedShare(a, b) === 0, "the photo stays, still, in the caller's place");
  check(difference(a, emma.second) > 5, "the photo is not the video's picture");
  await page.close();
} catch (e) {
  check(false, "the walk ran to its end: " + e.message);
} finally {
  await browser.close();
}

// The same two calls in Firefox ESR, WebM and MP4 through its own decoders.
try {
  const firefox = await launchFirefox();
  try {
    const emma = await callAndWatch(firefox, url, 0, kEmmaVideo, true, false, "firefox");
    figures.firefoxEmma = emma.figures;
    // The same minute of looping as in chromium, and the same 40 ms in the middle sample.
    const { drifts, median } = await driftAfter(emma.page, Date.now() - 3000, 60);
    figures.firefoxDriftAfterAMinuteMs = drifts;
    await figure(out, "video", "browser: video picture behind the sound's clock after a minute, firefox", median, "ms", 40);
    const driftBound = 40 * slowdown();
    check(median <= driftBound, `firefox: after a minute of looping the picture is within ${driftBound.toFixed(0)} ms of the ` +
          `sound's clock (40 ms on an idle machine; ${median} ms in the middle of ${drifts.join(", ")} ms)`);
    await endedStill(emma.page, "firefox");
    await emma.page.close();
    const leo = await callAndWatch(firefox, url, 1, "/content/callers/leo/video.mp4", false, false, "firefox");
    figures.firefoxLeo = leo.figures;
    await leo.page.close();
    if (mp4) figures.firefoxMp4WithSound = await mp4Sound(firefox, mp4, "firefox", 40);
  } finally {
    await firefox.close();
  }
} catch (e) {
  check(false, "firefox: the walk ran to its end: " + e.message);
} finally {
  stopServing(server);
}
console.log("video figures: " + JSON.stringify(figures));
await writeFile(`${out}/video-figures.json`, JSON.stringify(figures, null, 2) + "\n");
finish("video walk");
