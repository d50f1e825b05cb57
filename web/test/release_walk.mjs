// Releases of the site, as a returning user meets them: every file the manifest, the service
// worker, the notification or the page names is in the site; then two builds served in turn on
// one address (the second a copy of the site with two files changed and its worker made again
// by web/make_worker.mjs). While the second is fetched the page runs the first whole; a server
// handing out a mix of the two is refused; the second then takes over whole, the old copy is
// deleted, "Updated" shows once, and offline the page opens on the second.
//   node web/test/release_walk.mjs [SITE] [OUT]
import { createHash } from "node:crypto";
import { appendFile, cp, mkdtemp, readFile, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import { serve } from "../serve.mjs";
import { releaseOf } from "../make_worker.mjs";
import { inEachBrowser } from "./each_browser.mjs";
import { check, finish, rectOn, siteAndOut, stopServing, until } from "./harness.mjs";

const { site } = await siteAndOut("release walk");
const makeWorker = fileURLToPath(new URL("../make_worker.mjs", import.meta.url));

// ---- every file a part of the site names is there ----------------------------------------
const manifest = JSON.parse(await readFile(`${site}/manifest.webmanifest`, "utf8"));
const worker = releaseOf(await readFile(`${site}/sw.js`, "utf8"));
const page = await readFile(`${site}/index.html`, "utf8");
const notified = [...(await readFile(`${site}/schedule.js`, "utf8")).matchAll(/\bicon: "([^"]+)"/g)].map((m) => m[1]);
const named = [
  ...manifest.icons.map((i) => ["the manifest", i.src]),
  ["the manifest", manifest.start_url],
  ...Object.keys(worker.files).map((f) => ["the service worker", f]),
  ...notified.map((f) => ["the notification", f]),
  ...[...page.matchAll(/\b(?:href|src)="([^"]+)"/g)].map((m) => ["the page", m[1]]),
];
const lacking = named.filter(([, f]) => !existsSync(`${site}/${f}`));
check(notified.length === 1 && manifest.icons.length === 2 && named.length > 60 && lacking.length === 0,
      `every file named is in the site (${named.length} names${lacking.length ? "; missing: " + lacking.map((l) => l.join(" ")).join(", ") : ""})`);
check(manifest.icons.some((i) => i.purpose === "maskable") && manifest.id === "./" && manifest.orientation === "any",
      `the manifest has a maskable icon, an id and no locked orientation (${manifest.id}, ${manifest.orientation})`);

// ---- two builds ------------------------------------------------------------------------------
const tmp = await mkdtemp(`${tmpdir()}/fakecall-release-`);
const first = `${tmp}/first`, second = `${tmp}/second`, mixed = `${tmp}/mixed`;
const plain = (src) => !/\.(br|gz)$/.test(src);  // the compressed copies would be of the first build
await cp(site, first, { recursive: true, filter: plain });
await cp(site, second, { recursive: true, filter: plain });
const laterFile = JSON.parse(await readFile(`${site}/later.json`, "utf8")).files[0].url;
await appendFile(`${second}/app.js`, "\nwindow.fcTestRelease = \"second\";\n");
await appendFile(`${second}/${laterFile}`, Buffer.from([0]));
execFileSync(process.execPath, [makeWorker, second], { stdio: "ignore" });
// a server caught halfway: the second build's worker with the first build's app.js
await cp(second, mixed, { recursive: true });
await cp(`${first}/app.js`, `${mixed}/app.js`);
const releaseA = worker, releaseB = releaseOf(await readFile(`${second}/sw.js`, "utf8"));
check(releaseA.version !== releaseB.version && releaseB.files["app.js"] !== releaseA.files["app.js"],
      `the second build is a release of its own (${releaseA.version}, then ${releaseB.version})`);
const sha = async (f) => "sha256-" + createHash("sha256").update(await readFile(f)).digest("base64");
const laterA = await sha(`${first}/${laterFile}`), laterB = await sha(`${second}/${laterFile}`);

// What the page runs and holds: its release marker, the worker's state, the caches and the hash
// of each cached file, the first content file as fetched, the "Updated" note.
const stateOf = (p) => p.evaluate(async (later) => {
  const hash = async (buf) => "sha256-" + btoa(String.fromCharCode(...new Uint8Array(await crypto.subtle.digest("SHA-256", buf))));
  const reg = await navigator.serviceWorker.getRegistration();
  const names = await caches.keys();
  const cached = {};
  for (const name of names) {
    const cache = await caches.open(name);
    for (const req of await cache.keys()) {
      const path = new URL(req.url).pathname.slice(1) || "./";
      cached[path] = await hash(await (await cache.match(req)).arrayBuffer());
    }
  }
  const note = document.getElementById("updated");
  return { marker: window.fcTestRelease || "first", controlled: !!navigator.serviceWorker.controller,
           waiting: !!(reg && reg.waiting), caches: names, cached, later: await hash(await (await fetch(later)).arrayBuffer()),
           updated: note ? note.textContent : "", kept: localStorage.getItem("fakecall.release") };
}, laterFile);
// Whether the cache holds exactly the release's files; else says what differs.
const sameFiles = (cached, release) => {
  const want = { ...release.files, "./": release.files["index.html"] };
  const odd = [...new Set([...Object.keys(want), ...Object.keys(cached)])].filter((f) => want[f] !== cached[f]);
  if (odd.length) console.log(`     cached files unlike the release's: ${odd.map((f) => `${f} ${cached[f]} ${want[f]}`).join(", ")}`);
  return odd.length === 0;
};

async function walk(browser, kind) {
  const say = (what) => `${kind}: ${what}`;
  let server = await serve(first, 0);
  const port = server.address().port;
  const url = `http://127.0.0.1:${port}/index.html`;
  const p = await browser.newPage();
  const menu = () => until("the menu", () => rectOn(p, "Canvas/StartCall"), 30000);
  const swapTo = async (folder) => {
    stopServing(server);
    server = folder ? await serve(folder, port) : null;
  };
  try {
    // the first visit keeps the first build
    await p.goto(url);
    await menu();
    await until("the first build kept", async () => {
      const st = await stateOf(p);
      return st.controlled && st.kept === releaseA.version && st.caches.length === 1;
    }, 60000);
    let s = await stateOf(p);  // read again: the copy may have finished while the last was read
    check(s.caches[0] === `fakecall-${releaseA.version}` && sameFiles(s.cached, releaseA),
          say(`the first visit keeps the first build whole, in a cache named by it (${s.caches})`));

    // a server with a mix: its worker is refused, the page stays on the first build
    await swapTo(mixed);
    const refused = await p.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      await reg.update().catch(() => {});
      const w = reg.installing;
      if (w) await new Promise((ok) => { const done = () => (w.state === "redundant" || w.state === "installed") && ok(); done(); w.onstatechange = done; });
      return { state: w ? w.state : "none", waiting: !!reg.waiting };
    });
    s = await stateOf(p);
    check(refused.state === "redundant" && !refused.waiting && s.caches.length === 1 && s.caches[0] === `fakecall-${releaseA.version}`,
          say(`a release served half old, half new is not installed (${refused.state}; caches ${s.caches})`));

    // the second build: the page runs the first whole while the second is fetched whole
    await swapTo(second);
    await p.goto(url);
    await menu();
    s = await until("the second build waiting", async () => {
      const st = await stateOf(p);
      return st.waiting ? st : null;
    }, 60000);
    check(s.marker === "first" && s.later === laterA && s.updated === "",
          say(`while the second build is fetched the page runs the first (${s.marker}, its own content file, no note)`));
    check(s.caches.includes(`fakecall-${releaseB.version}`), say(`the second build has a cache of its own (${s.caches})`));

    // the next start: the second takes over, whole, and says so once
    await p.goto(url);
    s = await until("the second build running", async () => {
      const st = await stateOf(p).catch(() => null);  // the page may load again meanwhile
      return st && st.marker === "second" && st.updated ? st : null;
    }, 30000);
    await menu();
    check(s.updated === "Updated", say(`the first start on the second build says "${s.updated}"`));
    check(s.caches.length === 1 && s.caches[0] === `fakecall-${releaseB.version}` && sameFiles(s.cached, releaseB) &&
          s.later === laterB, say(`the second build is kept whole and the first deleted (${s.caches})`));

    // offline, the second whole, and no second note
    await swapTo(null);
    await p.goto(url);
    await menu();
    s = await stateOf(p);
    await until("the page noting its release", async () => (await stateOf(p)).kept === releaseB.version);
    s = await stateOf(p);
    check(s.marker === "second" && s.later === laterB && s.updated === "" && sameFiles(s.cached, releaseB),
          say(`offline the page opens on the second build, without a second "Updated"`));
  } finally {
    await p.close();
    if (server) stopServing(server);
  }
}

try {
  await inEachBrowser(walk);
} finally {
  await rm(tmp, { recursive: true, force: true });
}
finish("release walk");
