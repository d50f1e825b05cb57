// Serves a folder on 127.0.0.1 (or FAKECALL_WEB_HOST) for the page: the right types for
// WebAssembly and the manifest, brotli or gzip where the browser takes it (the copies
// web/precompress.mjs wrote beside a file, else gzip made on the first request), nothing
// outside the folder.
//   node web/serve.mjs FOLDER [PORT]
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, resolve, sep } from "node:path";
import { gzipSync } from "node:zlib";
import { pathToFileURL } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm", ".data": "application/octet-stream", ".json": "application/json",
  ".webmanifest": "application/manifest+json", ".png": "image/png", ".css": "text/css",
};
const compressible = new Set([".html", ".js", ".wasm", ".data", ".json", ".webmanifest", ".css", ".wav"]);

// The copy written beside `file` in an encoding the request takes, if any: {encoding, body}.
// A copy older than its file is not used.
async function precompressed(file, mtimeMs, accepted) {
  for (const [encoding, suffix] of [["br", ".br"], ["gzip", ".gz"]]) {
    if (!new RegExp(`\\b${encoding}\\b`).test(accepted)) continue;
    try {
      if ((await stat(file + suffix)).mtimeMs < mtimeMs) continue;
      return { encoding, body: await readFile(file + suffix) };
    } catch (e) {
      if (e.code !== "ENOENT") throw e;
    }
  }
  return null;
}

export function serve(folder, port = 0, host = "127.0.0.1") {
  const root = resolve(folder);
  const gz = new Map();  // path -> {mtime, body}
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, "http://localhost");
      let path = decodeURIComponent(url.pathname);
      if (path.endsWith("/")) path += "index.html";
      const file = resolve(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw Object.assign(new Error(), { code: "ENOENT" });
      const info = await stat(file);
      if (!info.isFile()) throw Object.assign(new Error(), { code: "ENOENT" });
      const ext = extname(file);
      // Browsers ask again each time (no-cache) and get "not modified" for a file they have,
      // so the service worker's copy on the first visit costs no second download.
      const accepted = req.headers["accept-encoding"] || "";
      const ready = compressible.has(ext) ? await precompressed(file, info.mtimeMs, accepted) : null;
      const encoding = ready ? ready.encoding : compressible.has(ext) && /\bgzip\b/.test(accepted) ? "gzip" : "";
      const etag = `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}${encoding ? "-" + encoding : ""}"`;
      const headers = { "Content-Type": types[ext] || "application/octet-stream", "Cache-Control": "no-cache", ETag: etag,
                        Vary: "Accept-Encoding" };
      if (req.headers["if-none-match"] === etag) {
        res.writeHead(304, headers);
        res.end();
        return;
      }
      let body;
      if (ready) {
        body = ready.body;
      } else {
        body = await readFile(file);
        if (encoding) {
          let hit = gz.get(file);
          if (!hit || hit.mtime !== info.mtimeMs) gz.set(file, (hit = { mtime: info.mtimeMs, body: gzipSync(body, { level: 9 }) }));
          body = hit.body;
        }
      }
      if (encoding) headers["Content-Encoding"] = encoding;
      headers["Content-Length"] = body.length;
      server.bytesSent += req.method === "HEAD" ? 0 : body.length;
      res.writeHead(200, headers);
      res.end(req.method === "HEAD" ? undefined : body);
    } catch (e) {
      const missing = e.code === "ENOENT" || e.code === "ENOTDIR" || e instanceof URIError;
      res.writeHead(missing ? 404 : 500, { "Content-Type": "text/plain" });
      res.end(missing ? "not found\n" : "server error\n");
    }
  });
  server.bytesSent = 0;  // bodies sent, for the test's transfer figure
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, host, () => ok(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1] || "").href) {
  const [folder, port = "8080"] = process.argv.slice(2);
  if (!folder) {
    console.error("usage: node web/serve.mjs FOLDER [PORT]");
    process.exit(2);
  }
  const host = process.env.FAKECALL_WEB_HOST || "127.0.0.1";
  const server = await serve(folder, Number(port), host);
  const { port: p } = server.address();
  console.log(`serving ${resolve(folder)} on http://${host}:${p}/ (Ctrl-C stops)`);
}
