// Runs the browser test and every walk through the page, several at a time, on one chromium
// they share (see harness.mjs for what a walk is).
//   node web/test/walks.mjs [SITE] [OUT] [WALK...]   (defaults: build/web/site, build/web/test,
//                                                     browser_test.mjs and every *_walk.mjs)
// FAKECALL_WALK_JOBS walks run at once (default: a quarter of the cores, 1 to 4); the walks
// that start Firefox begin first, so Firefox's and chromium's walks run at the same time. Each
// walk's output is printed whole when it ends, with its time; OUT/walks.json holds every
// walk's time and exit code. Exit code 1 when a walk failed.
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { mkdir, readdir, writeFile } from "node:fs/promises";
import { cpus } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { chromiumOptions } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const site = resolve(process.argv[2] || "build/web/site");
const out = resolve(process.argv[3] || "build/web/test");
let walks = process.argv.slice(4).map((w) => resolve(w));
if (!walks.length) {
  const names = (await readdir(here)).filter((f) => f.endsWith("_walk.mjs")).sort();
  walks = [join(here, "browser_test.mjs"), ...names.map((f) => join(here, f))];
}
if (!existsSync(`${site}/fakecall.wasm`)) {
  console.error(`walks: no site in ${site}; build it with scripts/web`);
  process.exit(2);
}
await mkdir(out, { recursive: true });

const usesFirefox = (w) => /launchFirefox\(/.test(readFileSync(w, "utf8"));
walks.sort((a, b) => Number(usesFirefox(b)) - Number(usesFirefox(a)));
const jobs = Number(process.env.FAKECALL_WALK_JOBS) || Math.min(4, Math.max(1, Math.floor(cpus().length / 4)));

const browser = await puppeteer.launch(chromiumOptions());
const env = { ...process.env, FAKECALL_CHROMIUM_WS: browser.wsEndpoint() };

// One walk in a process of its own: resolves to {walk, code, seconds}, its output printed at
// its end.
function run(walk) {
  const t0 = Date.now();
  return new Promise((ok) => {
    const child = spawn(process.execPath, [walk, site, out], { env, stdio: ["ignore", "pipe", "pipe"] });
    const said = [];
    child.stdout.on("data", (d) => said.push(d));
    child.stderr.on("data", (d) => said.push(d));
    child.on("close", (code, signal) => {
      const seconds = (Date.now() - t0) / 1000;
      const name = basename(walk);
      process.stdout.write(`== ${name} (${seconds.toFixed(1)} s, ${code === 0 ? "passed" : "FAILED"})\n` +
                           Buffer.concat(said).toString());
      ok({ walk: name, code: code ?? 128, signal, seconds });
    });
  });
}

const t0 = Date.now();
const queue = [...walks];
const results = [];
await Promise.all(Array.from({ length: Math.min(jobs, queue.length) }, async () => {
  while (queue.length) results.push(await run(queue.shift()));
}));
await browser.close();

const seconds = (Date.now() - t0) / 1000;
await writeFile(`${out}/walks.json`, JSON.stringify({ jobs, seconds, walks: results }, null, 2) + "\n");
const failed = results.filter((r) => r.code !== 0);
console.log(`walks: ${results.length - failed.length} of ${results.length} passed in ${seconds.toFixed(1)} s, ` +
            `${jobs} at a time` + (failed.length ? `; failed: ${failed.map((r) => r.walk).join(", ")}` : ""));
process.exit(failed.length ? 1 : 0);
