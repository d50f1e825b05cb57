// What every walk through the page shares: the built site served on 127.0.0.1, Debian's
// headless chromium (or Firefox ESR) with fake media devices, and small helpers to wait,
// check and tap.
//
// A walk is a script of its own (web/test/NAME_walk.mjs, run as `node WALK SITE OUT`): it
// takes its site and output folder from siteAndOut, gets its browser from launchChromium or
// launchFirefox, checks with check, waits with until (never a fixed sleep), and ends with
// finish (exit code 1 when a check failed, 2 when there is no site). web/test/walks.mjs runs
// every walk, several at once: it starts one chromium for all of them and hands its address
// to each walk (FAKECALL_CHROMIUM_WS), so launchChromium() with no switches of its own gives
// the walk a browser context of that browser (fresh storage, closed with close()), and a walk
// that needs switches of its own (a fake microphone file, say) gets a browser of its own.
// Firefox, driven through WebDriver BiDi, takes one client at a time: each Firefox walk starts
// its own, beside the chromium walks.
//
// Waits and protocol calls grow with the machine's load: slowdown() is FAKECALL_TEST_SLOWDOWN
// when set, else twice the load average per core (at least 1, at most 8). A wait that times
// out names what it waited for and what it saw last; a protocol call that times out (a
// screenshot on a loaded machine) is tried once more before the walk fails. Figures a walk
// measures (drift, first-frame times) go to OUT/figures-NAME.json through figure(), where
// bench/report compares them with their aims.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import { cpus, loadavg } from "node:os";
import { basename, resolve } from "node:path";
import puppeteer from "puppeteer-core";
import { serve } from "../serve.mjs";

// How much longer than on an idle machine a wait may take now.
export function slowdown() {
  const set = Number(process.env.FAKECALL_TEST_SLOWDOWN);
  if (set > 0) return set;
  return Math.min(8, Math.max(1, 2 * loadavg()[0] / Math.max(1, cpus().length)));
}

// Puppeteer's limit on one protocol call: three minutes, grown with the load.
const protocolTimeout = () => Math.round(180000 * slowdown());

// The step the walk is in (the last wait begun), named when the walk fails outside a check.
export const progress = { step: "the start", seen: "" };
export const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// SITE and OUT from the command line (defaults build/web/site, build/web/test); the walk
// stops with exit code 2 when the site has not been built.
export async function siteAndOut(name) {
  const site = resolve(process.argv[2] || "build/web/site");
  const out = resolve(process.argv[3] || "build/web/test");
  if (!existsSync(`${site}/fakecall.wasm`)) {
    console.error(`${name}: no site in ${site}; build it with scripts/web`);
    process.exit(2);
  }
  await mkdir(out, { recursive: true });
  return { site, out };
}

export const failures = [];
export function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures.push(what);
  return ok;
}

// Waits for `fn` to give a true value and resolves to it; after `timeoutMs` (grown by
// slowdown()) it throws an error naming `what` and the last value seen. A protocol call that
// times out inside `fn` is tried again at the next step, once.
export async function until(what, fn, timeoutMs = 15000, stepMs = 20) {
  const limit = timeoutMs * slowdown();
  const end = Date.now() + limit;
  progress.step = what;
  let timeouts = 0;
  for (;;) {
    let v;
    try {
      v = await fn();
    } catch (e) {
      if (!isProtocolTimeout(e) || ++timeouts > 1) throw new Error(`${what}: ${e.message}`);
      v = undefined;
    }
    if (v) return v;
    progress.seen = v;
    if (Date.now() > end) {
      throw new Error(`timed out after ${(limit / 1000).toFixed(1)} s waiting for ${what} (last seen: ${shown(v)})`);
    }
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

// Measures with `measure` until `ok` holds for what it gave or `timeoutMs` (grown by
// slowdown()) passed; resolves to the last measure either way, for the walk's checks to judge
// and show. For what a page shows once it has drawn a frame or two more.
export async function settled(what, measure, ok, timeoutMs = 5000, stepMs = 50) {
  const end = Date.now() + timeoutMs * slowdown();
  progress.step = what;
  for (;;) {
    const v = await measure();
    if (ok(v) || Date.now() > end) return v;
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

// Waits until page `p` has drawn `n` more frames (animation frames: the app draws in each),
// so what a screenshot shows is what the app drew after the wait began.
export async function framesPass(p, n = 3, timeoutMs = 10000) {
  progress.step = `${n} frames drawn`;
  const limit = timeoutMs * slowdown();
  const drawn = await retried(progress.step, () => p.evaluate((k, ms) => new Promise((ok) => {
    const give = setTimeout(() => ok(false), ms);
    const next = () => (--k > 0 ? requestAnimationFrame(next) : (clearTimeout(give), ok(true)));
    requestAnimationFrame(next);
  }), n, limit));
  if (!drawn) throw new Error(`the page drew no ${n} frames in ${(limit / 1000).toFixed(1)} s`);
}

const shown = (v) => {
  const text = typeof v === "string" ? JSON.stringify(v) : String(v);
  return text.length > 200 ? text.slice(0, 200) + "..." : text;
};

export const isProtocolTimeout = (e) => e?.name === "TimeoutError" || /timed out/i.test(e?.message || "");

// Runs protocol call `call` (a function), trying it once more when it times out; the error
// of the second try names `what`.
export async function retried(what, call) {
  try {
    return await call();
  } catch (e) {
    if (!isProtocolTimeout(e)) throw e;
    console.log(`     (${what} timed out: ${e.message}; trying once more)`);
    try {
      return await call();
    } catch (e2) {
      throw new Error(`${what}, tried twice: ${e2.message}`);
    }
  }
}

// Screenshots of `page` are tried once more when they time out.
function patchPage(page) {
  const shot = page.screenshot.bind(page);
  page.screenshot = (options = {}) => {
    progress.step = "a screenshot" + (options.path ? " to " + basename(options.path) : "");
    return retried(progress.step, () => shot(options));
  };
  return page;
}

// New pages of `owner` (a browser or a browser context) get patchPage.
function patchPages(owner) {
  const newPage = owner.newPage.bind(owner);
  owner.newPage = async (...a) => patchPage(await newPage(...a));
  return owner;
}

// A walk's figure: written with the others of the walk to OUT/figures-NAME.json, where
// bench/report compares it with `aim` (lower is better).
const figures = {};
export async function figure(out, walk, name, value, unit, aim) {
  figures[name] = { value, unit, aim };
  console.log(`     figure: ${name}: ${value} ${unit} (aim ${aim} ${unit}; checked by bench/report)`);
  await writeFile(`${out}/figures-${walk}.json`, JSON.stringify(figures, null, 2) + "\n");
}

// The site on a port of its own; `url` is its page.
export async function serveSite(site) {
  const server = await serve(site, 0);
  return { server, url: `http://127.0.0.1:${server.address().port}/index.html` };
}

export function stopServing(server) {
  server.close();
  server.closeAllConnections();
}

// Chromium with a fake camera and microphone and their prompts answered yes; `extraArgs`
// adds switches (a WAV file for the fake microphone, say).
export async function launchChromium(extraArgs = [], viewport = phone) {
  const shared = process.env.FAKECALL_CHROMIUM_WS;
  if (shared && extraArgs.length === 0) {
    const browser = await puppeteer.connect({ browserWSEndpoint: shared, defaultViewport: viewport,
                                              protocolTimeout: protocolTimeout() });
    return inContext(browser);
  }
  return patchPages(await puppeteer.launch(chromiumOptions(extraArgs, viewport)));
}

// How web/test/walks.mjs starts the chromium its walks share, and a walk its own.
export function chromiumOptions(extraArgs = [], viewport = phone) {
  const chromium = process.env.FAKECALL_CHROMIUM || "/usr/bin/chromium";
  const args = ["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
                "--autoplay-policy=no-user-gesture-required", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                "--mute-audio", ...extraArgs];
  // chromium refuses to run as root with its sandbox; only then is it switched off.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return { executablePath: chromium, headless: true, args, defaultViewport: viewport, protocolTimeout: protocolTimeout() };
}

// A browser context of the shared `browser`, standing in for a browser of the walk's own:
// close() closes the context and lets go of the browser; the browser's own calls a walk makes
// (createBrowserContext, target) go to the browser.
async function inContext(browser) {
  const context = patchPages(await browser.createBrowserContext());
  const closeContext = context.close.bind(context);
  context.close = async () => {
    await closeContext().catch(() => {});
    await browser.disconnect();
  };
  context.createBrowserContext = async (...a) => patchPages(await browser.createBrowserContext(...a));
  context.target = () => browser.target();
  context.version = () => browser.version();
  return context;
}

// A display of its own for Firefox: headless, Firefox finds no GL driver on a machine without
// a GPU and the page gets no WebGL; on an X server of its own (Xvfb) it draws through Mesa's
// software renderer. Resolves to {display, stop}, or null when Xvfb cannot run.
function privateDisplay() {
  return new Promise((ok) => {
    let xvfb;
    try {
      // -displayfd: Xvfb picks a free display and writes its number once it takes clients.
      xvfb = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                   { stdio: ["ignore", "pipe", "ignore"] });
    } catch {
      ok(null);
      return;
    }
    xvfb.once("error", () => ok(null));
    xvfb.once("exit", () => ok(null));
    const stop = () => xvfb.kill();
    process.once("exit", stop);  // a walk that dies leaves no X server behind
    xvfb.stdout.once("data", (d) => ok({ display: ":" + String(d).trim(), stop }));
  });
}

// Debian's Firefox ESR through WebDriver BiDi, its fake camera and microphone on and their
// prompts answered yes, sound allowed to start without a tap. It runs on a display of its
// own (see privateDisplay), headless when there is none, and then draws no WebGL. `prefs`
// adds Firefox preferences.
export async function launchFirefox(prefs = {}, viewport = phone) {
  const firefox = process.env.FAKECALL_FIREFOX || "/usr/bin/firefox-esr";
  const x = await privateDisplay();
  if (!x) console.log("     (Xvfb did not start: Firefox runs headless, without WebGL)");
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: firefox, headless: !x, defaultViewport: viewport, protocolTimeout: protocolTimeout(),
    env: x ? { ...process.env, DISPLAY: x.display } : process.env,
    extraPrefsFirefox: { "media.navigator.streams.fake": true, "media.navigator.permission.disabled": true,
                         "media.autoplay.default": 0, "media.autoplay.blocking_policy": 0, "media.volume_scale": "0.0",
                         ...prefs },
  }).catch((e) => {
    x?.stop();
    throw e;
  });
  if (x) browser.once("disconnected", x.stop);
  return patchPages(browser);
}

// Where an object of the running scene stands on page `p` ("x y w h": its centre, then its
// size), or "" until the app runs or when the object is not there.
export const rectOn = (p, path) => retried(`where ${path} stands`, () => p.evaluate((q) => {
  if (typeof Module === "undefined" || !Module.calledRun) return "";
  return Module.ccall("fc_web_object_rect", "string", ["string"], [q]);
}, path));

// Taps the object at `path` on page `p` once it is on screen.
export const tapOn = async (p, path) => {
  const [x, y] = (await until(path + " on screen", () => rectOn(p, path))).split(" ").map(Number);
  await p.touchscreen.tap(x, y);
};

// Ends the walk: exit code 1 when a check failed.
export function finish(name) {
  if (failures.length) {
    for (const f of failures) console.log(`${name}: FAIL ${f}`);
    console.log(`${name}: ${failures.length} failed`);
    process.exit(1);
  }
  console.log(`${name}: all passed`);
}

// The pixels of an area of page `p` as a screenshot shows them: {width, height, data} with
// data as r, g, b, a (0 to 255) a pixel, rows from the top; with `keep`, the screenshot is
// also written to that file.
export async function pixelsOf(p, clip, keep = "") {
  const data = await p.screenshot({ clip, encoding: "base64" });
  if (keep) await writeFile(keep, Buffer.from(data, "base64"));
  return p.evaluate(async (png) => {
    const img = new Image();
    img.src = "data:image/png;base64," + png;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    return { width: c.width, height: c.height, data: Array.from(g.getImageData(0, 0, c.width, c.height).data) };
  }, data);
}

// The grey level (0 to 255) of every pixel of an area of page `p`, as a screenshot shows it;
// with `keep`, the screenshot is also written to that file.
export async function greysOf(p, clip, keep = "") {
  const { data } = await pixelsOf(p, clip, keep);
  const out = [];
  for (let i = 0; i < data.length; i += 4) out.push((data[i] + data[i + 1] + data[i + 2]) / 3);
  return out;
}

// Taps the menu's "Next caller" until the caller whose log line matches `who` is chosen, at
// most `tries` times; true when it is. Each tap waits for its own "caller:" line (one more than
// before) and the newest such line says who is chosen, so a line that reaches the console late
// is never taken for the next tap's. `lines` holds the page's console lines as {t, text}.
export async function nextCallerTo(page, lines, who, tries = 6) {
  const chosen = () => lines.filter((l) => /caller: /.test(l.text));
  for (let i = 0; i < tries; i++) {
    const before = chosen().length;
    await tapOn(page, "Canvas/NextCaller");
    await until("the next caller", () => chosen().length > before || null);
    if (who.test(chosen().at(-1).text)) return true;
  }
  return false;
}
