// The page in a real browser: Debian's headless chromium with a fake camera, and Debian's
// Firefox ESR with its own, each driven by puppeteer-core against the built site served on
// 127.0.0.1.
//   node web/test/browser_test.mjs [SITE] [OUT]   (defaults: build/web/site, build/web/test)
// Checks, in each browser: the menu appears; the sandbox ad network delivers its events; a
// tap on "Start call" rings; "Accept" answers; the self view shows the fake camera's moving
// picture; the clock lines "00:01" and "00:02" reach the console; a message tap shows its
// answer two seconds later; the first visit with its offline copy stays within 8 MB; the page
// opens without the server; the canvas fills the screen at the pixel ratio and letterboxes on
// a wide one; a refused camera leaves the preview as it was and the call runs on; a browser
// without WebAssembly and WebAudio is told so; a missing data file is named on the page; Share
// shows the store address and Rate opens it in a new tab. In chromium only (each skip says
// why): the bytes on the wire before the first frame and per file, and that an upright camera
// picture shows upright. Writes a screenshot of each browser's answered call, its console and
// the figures (load time, frame times, transfer; Firefox's under "firefox") to OUT.
import { cp, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { serve } from "../serve.mjs";
import { check as checkAs, failures, greysOf, framesPass, launchChromium, launchFirefox, rectOn, settled, siteAndOut, slowdown, tapOn, until } from "./harness.mjs";

const { site, out } = await siteAndOut("browser test");

const kSelfPicture = "Canvas/Answered/SelfView/Inner";
const kStore = "https://store.example.com/";
// The middle of a rectangle ({x, y} its centre, w, h), clear of rounded corners and edges.
const inside = (r) => ({ x: r.x - r.w * 0.35, y: r.y - r.h * 0.35, width: r.w * 0.7, height: r.h * 0.7 });
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const troubleIn = (texts) => texts.filter((t) => /did not arrive|pageerror/.test(t) || /\berror\b/i.test(t) && !/wake lock/.test(t));

// A browser just started pays for its first drawing page (its GPU process, the drawing
// surface), which is no part of the site's load: a page of its own draws with WebGL first.
async function warmUp(browser) {
  const warm = await browser.newPage();
  await warm.goto("data:text/html,<canvas id=c></canvas>");
  await warm.evaluate(() => {
    const gl = document.getElementById("c").getContext("webgl");
    gl.clear(gl.COLOR_BUFFER_BIT);
    return new Promise((r) => requestAnimationFrame(() => r()));
  });
  await warm.close();
}

const mean = (values) => values.reduce((s, v) => s + v, 0) / values.length;

// The figures of every browser in one file: chromium's at the top, Firefox's under "firefox".
const allFigures = {};
const saveFigures = (kind, f) => {
  if (kind === "chromium") Object.assign(allFigures, f);
  else allFigures[kind] = f;
  return writeFile(`${out}/figures.json`, JSON.stringify(allFigures, null, 2) + "\n");
};

// Byte counts on the wire and the console's time stamps come from the Chrome DevTools
// Protocol (CDP), which Firefox does not speak. Resolves to what they give: {firstFrameAt
// (ms since the epoch, as the page's console stamps its line), sentAt, finished (requestId ->
// ms since the epoch, bytes on the wire), names (requestId -> file), transfer (file -> bytes)}.
async function wireWatch(cdp) {
  const w = { firstFrameAt: 0, sentAt: new Map(), finished: new Map(), names: new Map(), transfer: new Map() };
  await cdp.send("Network.enable");
  await cdp.send("Runtime.enable");
  cdp.on("Network.requestWillBeSent", (e) => w.sentAt.set(e.requestId, e.wallTime * 1000));
  cdp.on("Network.responseReceived", (e) => w.names.set(e.requestId, new URL(e.response.url).pathname.slice(1)));
  cdp.on("Network.loadingFinished", (e) => {
    w.finished.set(e.requestId, e.encodedDataLength);
    if (w.names.has(e.requestId)) w.transfer.set(w.names.get(e.requestId), e.encodedDataLength);
  });
  cdp.on("Runtime.consoleAPICalled", (e) => {
    const text = e.args.map((a) => a.value).join(" ");
    if (!w.firstFrameAt && /^page: first frame/.test(text)) w.firstFrameAt = e.timestamp;
  });
  return w;
}

// What one walk shares: the browser, its own server of the site, the page, its console
// lines ({t, text}), its figures, and helpers on the page. Firefox's checks are named with
// "firefox: " before them; `skip` says what Firefox cannot be asked and why.
async function walkOn(browser, kind) {
  const firefox = kind === "firefox";
  const server = await serve(site, 0);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  await warmUp(browser);
  const page = await browser.newPage();
  const lines = [];
  page.on("console", (m) => lines.push({ t: Date.now(), text: m.text() }));
  page.on("pageerror", (e) => lines.push({ t: Date.now(), text: "pageerror: " + e.message }));
  const w = {
    browser, kind, firefox, server, url, page, lines, figures: {},
    wire: firefox ? null : await wireWatch(await page.createCDPSession()),
    check: (ok, what) => checkAs(ok, (firefox ? "firefox: " : "") + what),
    skip: (what, why) => console.log(`skip firefox: ${what} (${why})`),
    rectOf: (path) => rectOn(page, path),
    logged: (text, since = 0) => lines.find((l) => l.t >= since && l.text.includes(text)),
    centre: async (path) => {
      const [x, y, cw, ch] = (await until(path + " on screen", () => w.rectOf(path))).split(" ").map(Number);
      return { x, y, w: cw, h: ch };
    },
    tap: async (path) => {
      const c = await w.centre(path);
      await page.touchscreen.tap(c.x, c.y);
      return Date.now();
    },
  };
  return w;
}

// The first visit: the menu's first frame, what arrived before it, the rest of the content
// after it, and the ad network's events.
async function firstVisit(w) {
  const { check, logged, page, wire } = w;
  const t0 = Date.now();
  await page.goto(w.url, { waitUntil: "load" });
  const first = await until("the menu's first frame", () => logged("page: first frame"));
  const loadMs = Number(/first frame (\d+) ms/.exec(first.text)[1]);
  check(await w.rectOf("Canvas/StartCall") !== "", "the menu appears");
  const backing = await page.evaluate(() => [canvas.width, canvas.height, devicePixelRatio, innerWidth, innerHeight]);
  check(backing[0] === Math.round(backing[3] * backing[2]) && backing[1] === Math.round(backing[4] * backing[2]),
        `the canvas fills the screen at the device's pixel ratio (${backing[0]}x${backing[1]})`);
  console.log(`     first frame ${loadMs} ms after navigation (${first.t - t0} ms by the test's clock)`);
  const startupLine = (logged("startup (ms)") || { text: "" }).text;
  w.figures = { loadToFirstFrameMs: loadMs, firstFrameLine: first.text, startupLine };
  if (wire) {
    // What the menu waited for: every request sent before its first frame, once all arrived.
    await until("the console's time of the first frame", () => wire.firstFrameAt);
    const before = [...wire.sentAt].filter(([, t]) => t <= wire.firstFrameAt).map(([id]) => id);
    await until("the files asked for before the first frame", () => before.every((id) => wire.finished.has(id)), 10000);
    const beforeBytes = before.reduce((s, id) => s + wire.finished.get(id), 0);
    const beforeFiles = before.map((id) => wire.names.get(id) || "?").sort();
    console.log(`     before the first frame: ${beforeBytes} bytes on the wire (${beforeFiles.join(", ")})`);
    w.figures = { loadToFirstFrameMs: loadMs, bytesBeforeFirstFrame: beforeBytes, filesBeforeFirstFrame: beforeFiles,
                  firstFrameLine: first.text, startupLine,
                  aims: { loadToFirstFrameMs: 1000, bytesBeforeFirstFrame: 2500000, servedBytes: 8 * 1048576 } };
    check(beforeBytes <= 2500000, `at most 2.5 MB arrive before the menu's first frame (${(beforeBytes / 1e6).toFixed(2)} MB)`);
    check(!beforeFiles.some((f) => f.startsWith("content/")), "no file of the callers' media is fetched before the first frame");
  } else {
    w.skip("the bytes and files before the menu's first frame", "a measure of the Chrome DevTools Protocol");
  }
  await saveFigures(w.kind, w.figures);
  // The aim is 1.0 s (bench/report shows the figure against it); a test machine busy with
  // other work fails the test only when the page is three times slower than that.
  // Busier still (slowdown() above 1), the bound grows with the load.
  const loadBound = 3000 * slowdown();
  check(loadMs <= loadBound, `the menu's first frame comes within ${(loadBound / 1000).toFixed(1)} s of navigation ` +
        `(${loadMs} ms; aim 1.0 s)`);
  const laterCount = (await (await fetch(new URL("later.json", w.url))).json()).files.length;
  const rest = await until("the rest of the content", () => logged("page: the rest of the content arrived"), 15000);
  check(new RegExp(`arrived: ${laterCount} files, \\d+ KiB, \\d+ ms after the first frame$`).test(rest.text),
        `every file of later.json arrives after the first frame ("${rest.text}")`);

  // The sandbox ad network runs on the page's main loop: its SDK events still arrive.
  check(!!(await until("the ad SDK's events", () => logged("ads: event interstitialLoaded(inter-high)"), 10000)) &&
        !!logged("ads: event sdkInitialized"), "the sandbox ad network's events arrive without threads");
}

// A call answered: it rings, Accept answers, the self view moves, the clock runs, and a
// message's answer comes two seconds after its tap.
async function answeredCall(w) {
  const { check, logged, page, rectOf, tap } = w;
  await tap("Canvas/StartCall");
  check(!!(await until("the ringing call", () => rectOf("Canvas/Incoming/Accept"))), "a tap on Start call rings");
  const answeredAt = await tap("Canvas/Incoming/Accept");
  check(!!(await until("the answered call", () => rectOf("Canvas/Answered/Clock"))), "Accept answers the call");

  // The self view: two screenshots of its picture, a moment apart, differ. (Its frame is
  // see-through, with the caller's video behind it, so only the inside counts.)
  const clip = inside(await w.centre(kSelfPicture));
  await framesPass(page, 30);
  const shotA = await page.screenshot({ clip });
  // Screenshots 600 ms apart until one differs from the first (or the camera is said closed).
  const shotB = await settled("the self view moving", async () => {
    await pause(600);
    return page.screenshot({ clip });
  }, (shot) => !shot.equals(shotA) || logged("page: camera not opened"), 1200, 0);
  check(!logged("page: camera not opened"), "the fake camera opens");
  check(!shotA.equals(shotB), "the self view shows the camera's moving picture");

  check(!!(await until("00:01", () => logged("00:01", answeredAt), 5000)), 'the console carries "00:01"');
  check(!!(await until("00:02", () => logged("00:02", answeredAt), 5000)), 'the console carries "00:02"');

  // Timed on the app's clock (a loaded machine slows the page's frames, and the clock
  // takes at most a tenth of a second per frame), and on the wall clock for people.
  const clock = () => page.evaluate(() => Module.ccall("fc_web_clock", "number", [], []));
  const tappedAt = await tap("Canvas/Answered/Chat/Asks/Message1");
  const tappedClock = await clock();
  const shown = await until("the answer", async () => (await rectOf("Canvas/Answered/Chat/Answers/Answer1")) &&
                                                   { wall: Date.now(), app: await clock() }, 6000, 10);
  const answerS = shown.app - tappedClock, answerWallS = (shown.wall - tappedAt) / 1000;
  check(answerS >= 1.9 && answerS <= 2.3,
        `the answer appears two seconds after the message tap (${answerS.toFixed(2)} s on the app's clock, ` +
        `${answerWallS.toFixed(2)} s on the wall clock)`);
  w.figures = { ...w.figures, answerSeconds: answerS, answerWallSeconds: answerWallS };
}

// The answered call's frame times, its screenshot, the caller's picture, the transfer of
// the first visit, and a console without errors.
async function callLooks(w) {
  const { check, page } = w;
  // Frame times of the answered call with the camera running (one report per 120 frames).
  const since = Date.now();
  const report = await until("frame times", () => w.logged("frame times", since), 30000);
  console.log("     " + report.text);
  await page.screenshot({ path: `${out}/answered-call${w.firefox ? "-firefox" : ""}.png` });

  // The caller's side shows a picture (the photo, or the video once it plays):
  // a strip across its middle, clear of the chat, is not one flat colour.
  const caller = await w.centre("Canvas/Answered/CallerVideo");
  const callerGreys = await greysOf(page, { x: caller.x - caller.w * 0.4, y: caller.y, width: caller.w * 0.8, height: 4 });
  const callerMean = mean(callerGreys);
  const spread = Math.sqrt(Math.max(0, mean(callerGreys.map((v) => v * v)) - callerMean * callerMean));
  check(spread > 8, `the answered call shows the caller (brightness spread ${spread.toFixed(1)} across the picture)`);

  w.figures = { ...w.figures, frameTimes: report.text };
  if (w.wire) {
    const sizes = [...w.wire.transfer.entries()].filter(([f]) => /\.(wasm|data|js|html)$/.test(f));
    const total = sizes.reduce((s, [, b]) => s + b, 0);
    w.figures = { ...w.figures, transferBytes: Object.fromEntries(sizes), transferTotalBytes: total };
    console.log(`     transfer on first visit: ${(total / 1048576).toFixed(2)} MB (${sizes.map(([f, b]) => `${f} ${(b / 1024).toFixed(0)} KiB`).join(", ")})`);
  } else {
    w.skip("the transfer size of each file", "a measure of the Chrome DevTools Protocol; the bytes served are counted below");
  }
  await saveFigures(w.kind, w.figures);
  const errors = w.lines.filter((l) => /pageerror|\berror\b/i.test(l.text) && !/wake lock/.test(l.text));
  check(errors.length === 0, "no errors in the console" + (errors.length ? ": " + errors.map((e) => e.text).join(" | ") : ""));
}

// Offline after the first visit: with the server gone, a reload comes from the service
// worker's copy and reaches the menu again, and a call has its caller's media.
async function offline(w) {
  const { check, logged, page, rectOf, server } = w;
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const list = await (await fetch("later.json")).json();
    const names = ["index.html", "app.js", "fakecall.js", "fakecall.wasm", "fakecall.data", "later.json",
                   ...list.files.map((f) => f.url)];
    for (let i = 0; i < 200; i++) {
      const hits = await Promise.all(names.map((n) => caches.match(n)));  // in the release's copy, whatever its name
      if (hits.every(Boolean)) return;
      await new Promise((r) => setTimeout(r, 50));
    }
  });
  const servedBytes = server.bytesSent;
  console.log(`     served in all by now (the page's own loads and the service worker's offline copy): ` +
              `${(servedBytes / 1048576).toFixed(2)} MB`);
  w.figures.servedBytes = servedBytes;
  await saveFigures(w.kind, w.figures);
  check(servedBytes <= 8 * 1048576, "the first visit with its offline copy transfers at most 8 MB");
  server.close();
  server.closeAllConnections();
  const offlineSince = Date.now();
  await page.reload({ waitUntil: "load" });
  check(!!(await until("the menu offline", () => logged("page: first frame", offlineSince), 15000)) &&
        (await rectOf("Canvas/StartCall")) !== "", "without the server the page opens from its offline copy");
  // ... and a call offline has the caller's media: no file is missing, nothing errs.
  await until("the content offline", () => logged("page: the rest of the content arrived", offlineSince), 15000);
  await w.tap("Canvas/StartCall");
  await until("the ringing call offline", () => rectOf("Canvas/Incoming/Accept"));
  await w.tap("Canvas/Incoming/Accept");
  await until("the answered call offline", () => rectOf("Canvas/Answered/Clock"));
  const offlineTrouble = w.lines.filter((l) => l.t >= offlineSince &&
    (/did not arrive|missing|pageerror/.test(l.text) || /\berror\b/i.test(l.text) && !/wake lock/.test(l.text)));
  check(offlineTrouble.length === 0, "a call offline has every file of its caller" +
        (offlineTrouble.length ? ": " + offlineTrouble.map((l) => l.text).join(" | ") : ""));
}

// The store page's tab: chromium names it by its address; Firefox, which cannot reach it,
// by its error page for that address.
const isStoreTab = (address) => address.startsWith(kStore) ||
  (address.startsWith("about:neterror?") && (new URL(address).searchParams.get("u") || "").startsWith(kStore));

// Share and rate from the menu: the browser's share sheet or ours, and the store page in a
// new tab.
async function shareAndRate(w) {
  const { browser, check } = w;
  const menu = await browser.newPage();
  const lines3 = [];
  menu.on("console", (m) => lines3.push(m.text()));
  await menu.goto(w.url);
  const tap3 = (path) => tapOn(menu, path);
  await tap3("Canvas/Share");
  const shared = await until("the share sheet", () =>
    lines3.find((l) => /share sheet: the browser's share sheet|share sheet shown with text/.test(l)), 5000);
  check(/store\.example\.com/.test(shared), `Share shows the store page's address ("${shared.replace(/^\[[^\]]*\] /, "")}")`);
  await menu.reload();  // our sheet, if shown, takes every tap
  // The app starts again after the reload (seconds on a busy machine): the tab is waited for
  // from the moment Rate can be tapped.
  await until("Rate on screen", () => rectOn(menu, "Canvas/Rate"));
  const storeTab = browser.waitForTarget((t) => isStoreTab(t.url()), { timeout: 8000 });
  await tap3("Canvas/Rate");
  const tab = await storeTab.catch(() => null);
  // The page's console line may reach us after the tab it opened does.
  const said = await until("the address opened", () => lines3.some((l) => l.includes("address opened: " + kStore)), 5000)
    .catch(() => false);
  check(!!tab && said, "Rate opens the store page in a new tab");
  if (tab) await (await tab.page())?.close();
  await menu.close();
  await w.page.bringToFront();  // a page in the background gets no animation frames
}

// A wider screen: the canvas takes its shape, so the scene's root covers the page.
async function wideScreen(w) {
  const { page } = w;
  await page.setViewport({ width: 900, height: 500, deviceScaleFactor: 1 });
  // The canvas widened to 3456 x 1920, drawn 900 x 500: no bars either side.
  const centred = (r) => Math.abs(r[0] - 450) < 1 && Math.abs(r[1] - 250) < 1 &&
                         Math.abs(r[2] - 900) < 1 && Math.abs(r[3] - 500) < 1;
  // The canvas takes its new size at once and the scene lays out at its next frame, which a
  // busy machine can hold back: the rectangle is read until it is laid out (or 5 s pass).
  let wide = [];
  await until("the menu laid out on a wide screen", async () => {
    const r = await w.rectOf("Canvas");  // the scene's root, stretched over the whole canvas
    const c = await page.evaluate(() => canvas.width);
    if (r && c === 900) wide = r.split(" ").map(Number);
    return wide.length === 4 && centred(wide);
  }, 5000).catch(() => {});
  w.check(wide.length === 4 && centred(wide), `a wider screen is covered by the canvas, without bars (${wide.join(" ")})`);
}

// A refused camera: the call still runs, with the preview as the scene gave it. Chromium
// refuses it to one browser context; Firefox's fake devices answer every prompt yes for the
// whole browser, so a Firefox of its own blocks the camera by its preferences instead.
async function refusedCamera(w) {
  const refusingServer = await serve(site, 0);
  const refusingUrl = `http://127.0.0.1:${refusingServer.address().port}/index.html`;
  const refusing = w.firefox ?
    await launchFirefox({ "media.navigator.permission.disabled": false, "permissions.default.camera": 2 }) :
    await w.browser.createBrowserContext();
  try {
    if (!w.firefox) await refusing.overridePermissions(new URL(refusingUrl).origin, []);  // every permission refused
    const p2 = await refusing.newPage();
    const lines2 = [];
    p2.on("console", (m) => lines2.push(m.text()));
    await p2.goto(refusingUrl);
    const tap2 = (path) => tapOn(p2, path);
    await tap2("Canvas/StartCall");
    await tap2("Canvas/Incoming/Accept");
    const [x, y, cw, ch] = (await until("the self view", () => rectOn(p2, kSelfPicture))).split(" ").map(Number);
    await until("00:02 without a camera", () => lines2.some((l) => l.includes("00:02")), 8000);
    const clip2 = inside({ x, y, w: cw, h: ch });
    const a = await p2.screenshot({ clip: clip2 });
    await framesPass(p2, 36);  // 600 ms of frames at least
    const b = await p2.screenshot({ clip: clip2 });
    w.check(lines2.some((l) => /permission android\.permission\.CAMERA: (not granted|denied by the user)/.test(l)) &&
            a.equals(b), "a refused camera leaves the preview as the scene gave it and the call runs on");
  } finally {
    await refusing.close();
    refusingServer.close();
  }
}

// A file read before it arrived: with the fetching after the first frame switched off, a
// call reads its caller's files when it needs them, and runs as it does otherwise.
async function readBeforeArrival(w) {
  const lateServer = await serve(site, 0);
  const fresh = await w.browser.createBrowserContext();
  try {
    const p4 = await fresh.newPage();
    const lines4 = [];
    p4.on("console", (m) => lines4.push(m.text()));
    await p4.goto(`http://127.0.0.1:${lateServer.address().port}/index.html?later=onread`);
    await tapOn(p4, "Canvas/StartCall");
    // The ringing call reads its files while the page waits; Firefox drops a tap given in
    // that wait, so Accept comes once the ringtone has been read and a frame has followed.
    await until("the ringtone read", () => lines4.includes("page: content/callers/emma/ringtone.wav fetched when first read"), 8000);
    await framesPass(p4);
    await tapOn(p4, "Canvas/Incoming/Accept");
    await until("the answered call", () => rectOn(p4, "Canvas/Answered/Clock"));
    await until("00:01", () => lines4.some((l) => l.includes("00:01")), 8000);
    const trouble = troubleIn(lines4);
    w.check(lines4.includes("page: content/callers/emma/ringtone.wav fetched when first read") &&
            !lines4.some((l) => l.startsWith("page: the rest of the content arrived")) && trouble.length === 0,
            "a file read before it arrived is fetched then, and the call runs" + (trouble.length ? ": " + trouble.join(" | ") : ""));
  } finally {
    await fresh.close();
    lateServer.close();
  }
}

// A browser without WebAssembly and WebAudio gets a plain page naming both.
async function bareBrowser(w) {
  const plainServer = await serve(site, 0);
  const bare = await w.browser.newPage();
  await bare.evaluateOnNewDocument(() => {
    delete window.WebAssembly;
    delete window.AudioContext;
    delete window.webkitAudioContext;
  });
  try {
    await bare.goto(`http://127.0.0.1:${plainServer.address().port}/index.html`);
    const said = await until("the plain page", () => bare.evaluate(() => {
      const m = document.getElementById("message");
      return m && m.className === "error" ? m.textContent : "";
    }), 5000);
    const started = await bare.evaluate(() => typeof Module !== "undefined" && !!Module.calledRun);
    w.check(/WebAssembly/.test(said) && /WebAudio/.test(said) && !started,
            `a browser without WebAssembly and WebAudio is told so ("${said}")`);
  } finally {
    await bare.close();
    plainServer.close();
  }
}

// A site whose data file does not arrive says so on the page instead of a blank canvas.
async function missingData(w) {
  const broken = await mkdtemp(`${tmpdir()}/fakecall-site-`);
  // copies: the server follows no link out of the folder it serves
  for (const f of await readdir(site)) {
    if (!f.startsWith("fakecall.data")) await cp(`${site}/${f}`, `${broken}/${f}`, { recursive: true });
  }
  const brokenServer = await serve(broken, 0);
  try {
    const other = await w.browser.newPage();
    await other.goto(`http://127.0.0.1:${brokenServer.address().port}/index.html`);
    const said = await until("the page's message", () => other.evaluate(() => {
      const m = document.getElementById("message");
      return m && m.className === "error" && !m.hidden ? m.textContent : "";
    }), 10000);
    w.check(/could not load/.test(said), `a missing data file is reported on the page ("${said}")`);
    await other.close();
  } finally {
    brokenServer.close();
    await rm(broken, { recursive: true, force: true });
  }
}

// The whole walk in one browser (`kind`: "chromium" or "firefox").
async function walk(browser, kind) {
  const w = await walkOn(browser, kind);
  try {
    for (const step of [firstVisit, answeredCall, callLooks, offline, shareAndRate, wideScreen, refusedCamera,
                        readBeforeArrival, bareBrowser, missingData]) {
      await step(w);
    }
  } catch (e) {
    w.check(false, e.message);
  } finally {
    await writeFile(`${out}/console${w.firefox ? "-firefox" : ""}.log`, w.lines.map((l) => l.text).join("\n") + "\n");
    w.server.close();
  }
}

for (const [kind, launch] of [["chromium", () => launchChromium()], ["firefox", () => launchFirefox()]]) {
  const t0 = Date.now();
  let browser = null;
  try {
    browser = await launch();
    await walk(browser, kind);
  } catch (e) {
    checkAs(false, `${kind}: ${e.message}`);
  } finally {
    await browser?.close();
  }
  console.log(`     the walk in ${kind} took ${((Date.now() - t0) / 1000).toFixed(1)} s`);
}

// The self view is upright: a camera whose picture is white at the top and black below shows
// white at the top of the self view. (A portrait picture, as a phone held upright gives it;
// the backend hands it on turned and the call screen turns it back.) Chromium only: Firefox's
// fake camera shows a picture of its own and takes none from a file.
console.log("skip firefox: the upright self view (its fake camera cannot be given a picture)");
{
  const w = 360, h = 640, white = 160;
  const frame = Buffer.alloc(w * h * 3 / 2, 128);
  frame.fill(16, 0, w * h);
  frame.fill(235, 0, w * white);
  const y4m = `${out}/upright-camera.y4m`;
  await writeFile(y4m, Buffer.concat([Buffer.from(`YUV4MPEG2 W${w} H${h} F30:1 Ip A1:1 C420jpeg\n`),
                                      ...Array.from({ length: 4 }, () => [Buffer.from("FRAME\n"), frame]).flat()]));
  const server2 = await serve(site, 0);
  const b2 = await launchChromium([`--use-file-for-fake-video-capture=${y4m}`]);
  try {
    const p3 = await b2.newPage();
    await p3.goto(`http://127.0.0.1:${server2.address().port}/index.html`);
    for (const path of ["Canvas/StartCall", "Canvas/Incoming/Accept"]) await tapOn(p3, path);
    const [x, y, rw, rh] = (await until("the self view", () => rectOn(p3, kSelfPicture))).split(" ").map(Number);
    // The average brightness of a strip near the top and one near the bottom of the picture,
    // measured until the camera's picture shows (1.5 s on an idle machine).
    const strip = async (fy) =>
      mean(await greysOf(p3, { x: x - rw * 0.3, y: y - rh / 2 + rh * fy, width: rw * 0.6, height: 4 }));
    const [top, bottom] = await settled("the camera's picture in the self view", async () => [await strip(0.1), await strip(0.85)],
                                        ([t, b]) => t > 150 && b < 80, 3000);
    checkAs(top > 150 && bottom < 80, `the self view is upright (top ${top.toFixed(0)}, bottom ${bottom.toFixed(0)} of 255)`);
  } catch (e) {
    checkAs(false, "upright self view: " + e.message);
  } finally {
    await b2.close();
    server2.close();
  }
}

if (failures.length) {
  console.log(`browser test: ${failures.length} failed (console in ${out}/console.log, ${out}/console-firefox.log)`);
  process.exit(1);
}
console.log(`browser test: passed; screenshots in ${out}/answered-call.png, ${out}/answered-call-firefox.png`);
