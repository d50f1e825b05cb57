// Writes FILE.br and FILE.gz beside each file of the site that compresses (the code, the
// data, the page), so a server sends them as they are instead of compressing on each first
// request (web/serve.mjs does; so can any static host). A copy newer than its file is kept.
//   node web/precompress.mjs SITE
import { readdir, readFile, stat, writeFile } from "node:fs/promises";
import { extname, join } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

export const compressible = new Set([".html", ".js", ".mjs", ".wasm", ".data", ".json", ".webmanifest", ".css", ".wav"]);

async function newer(copy, than) {
  try {
    return (await stat(copy)).mtimeMs >= than;
  } catch {
    return false;
  }
}

async function walk(dir) {
  const out = [];
  for (const e of await readdir(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...(await walk(p)));
    else if (e.isFile() && compressible.has(extname(e.name))) out.push(p);
  }
  return out;
}

const site = process.argv[2];
if (!site) {
  console.error("usage: node web/precompress.mjs SITE");
  process.exit(2);
}
for (const file of await walk(site)) {
  const { mtimeMs } = await stat(file);
  if ((await newer(file + ".br", mtimeMs)) && (await newer(file + ".gz", mtimeMs))) continue;
  const body = await readFile(file);
  await writeFile(file + ".gz", gzipSync(body, { level: 9 }));
  await writeFile(file + ".br", brotliCompressSync(body, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 24,
              [constants.BROTLI_PARAM_SIZE_HINT]: body.length },
  }));
}
