// What every walk through the page shares: the built site served on 127.0.0.1, Debian's
// headless chromium with fake media devices, and small helpers to wait, check and tap.
import { existsSync } from "node:fs";
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import puppeteer from "puppeteer-core";
import { serve } from "../serve.mjs";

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

export async function until(what, fn, timeoutMs = 15000, stepMs = 20) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, stepMs));
  }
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
  const chromium = process.env.FAKECALL_CHROMIUM || "/usr/bin/chromium";
  const args = ["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
                "--autoplay-policy=no-user-gesture-required", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                "--mute-audio", ...extraArgs];
  // chromium refuses to run as root with its sandbox; only then is it switched off.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: chromium, headless: true, args, defaultViewport: viewport });
}

// Where an object of the running scene stands on page `p` ("x y w h": its centre, then its
// size), or "" until the app runs or when the object is not there.
export const rectOn = (p, path) => p.evaluate((q) => {
  if (typeof Module === "undefined" || !Module.calledRun) return "";
  return Module.ccall("fc_web_object_rect", "string", ["string"], [q]);
}, path);

// Taps the object at `path` on page `p` once it is on screen.
export const tapOn = async (p, path) => {
  const [x, y] = (await until(path + " on screen", () => rectOn(p, path))).split(" ").map(Number);
  await p.touchscreen.tap(x, y);
};

// Ends the walk: exit code 1 when a check failed.
export function finish(name) {
  if (failures.length) {
    console.log(`${name}: ${failures.length} failed`);
    process.exit(1);
  }
  console.log(`${name}: all passed`);
}
