// Writes the site's service worker, SITE/sw.js: web/sw.js with its release filled in, the
// SHA-256 of every file the offline copy holds and the version, a hash of them all, which
// names the worker's cache. A changed file makes a new worker, which the browser installs as
// an update. The files: the page's own (FILE…), then the content files SITE/later.json lists.
//   node web/make_worker.mjs SITE FILE...
//   node web/make_worker.mjs SITE        the page's files the worker already in SITE names
// The worker is written only when it changes, so a build that changes nothing keeps it.
import { createHash } from "node:crypto";
import { readFile, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const marker = "const RELEASE = null;  // filled in by web/make_worker.mjs";

// The release the worker in `text` carries, or null.
export function releaseOf(text) {
  const m = /^const RELEASE = (\{.*\});$/m.exec(text);
  return m ? JSON.parse(m[1]) : null;
}

const digest = (body) => "sha256-" + createHash("sha256").update(body).digest("base64");

export async function makeWorker(site, pageFiles) {
  const out = join(site, "sw.js");
  let old = "";
  try {
    old = await readFile(out, "utf8");
  } catch (e) {
    if (e.code !== "ENOENT") throw e;
  }
  if (!pageFiles.length) {
    const release = releaseOf(old);
    if (!release) throw new Error(`${out} names no files: give them`);
    pageFiles = release.page;
  }
  const later = JSON.parse(await readFile(join(site, "later.json"), "utf8")).files.map((f) => f.url);
  const files = {};
  for (const url of [...pageFiles, ...later]) files[url] = digest(await readFile(join(site, url)));
  const version = createHash("sha256").update(JSON.stringify(files)).digest("hex").slice(0, 12);
  const template = await readFile(join(here, "sw.js"), "utf8");
  if (!template.includes(marker)) throw new Error(`web/sw.js lacks the line "${marker}"`);
  const text = template.replace(marker, "const RELEASE = " + JSON.stringify({ version, page: pageFiles, files }) + ";");
  if (text !== old) await writeFile(out, text);
  return version;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [site, ...pageFiles] = process.argv.slice(2);
  if (!site) {
    console.error("usage: node web/make_worker.mjs SITE [FILE...]");
    process.exit(2);
  }
  try {
    console.log(`service worker of release ${await makeWorker(site, pageFiles)}`);
  } catch (e) {
    console.error(`make_worker: ${e.message}`);
    process.exit(1);
  }
}
