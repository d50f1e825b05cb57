// Serves a folder on 127.0.0.1 (or FAKECALL_WEB_HOST) for the page: the right types for
// WebAssembly and the manifest, brotli or gzip where the browser takes it (the copies
// web/precompress.mjs wrote beside a file, else gzip made on the first request), nothing
// outside the folder.
//   node web/serve.mjs FOLDER [PORT]
//   node web/serve.mjs FOLDER PORT --lan CERTDIR
// With --lan: over HTTPS on every interface, with the certificate web/lan_cert.sh keeps in
// CERTDIR for the machine's address on the local network (FAKECALL_WEB_HOST, else the first
// one lanAddress() finds); prints the address and a QR code of it for a phone's camera.
import { execFileSync, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createTlsServer } from "node:https";
import { networkInterfaces } from "node:os";
import { readFile, stat } from "node:fs/promises";
import { dirname, extname, join, resolve, sep } from "node:path";
import { gzipSync } from "node:zlib";
import { fileURLToPath, pathToFileURL } from "node:url";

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

// Over HTTP, or over HTTPS when `tls` gives {key, cert} (PEM text).
export function serve(folder, port = 0, host = "127.0.0.1", tls = null) {
  const root = resolve(folder);
  const gz = new Map();  // path -> {mtime, body}
  const make = tls ? (handler) => createTlsServer({ key: tls.key, cert: tls.cert }, handler) : createServer;
  const server = make(async (req, res) => {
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

// The address a phone on the same network opens: the first IPv4 address of the machine's
// interfaces, in the order the system lists them, that is neither loopback nor link-local
// (169.254.x.x, which no router hands out); "" when there is none.
export function lanAddress(interfaces = networkInterfaces()) {
  for (const list of Object.values(interfaces)) {
    for (const a of list || []) {
      if ((a.family === "IPv4" || a.family === 4) && !a.internal && !a.address.startsWith("169.254.")) return a.address;
    }
  }
  return "";
}

// The certificate for `address`, made or kept in `dir` by web/lan_cert.sh: {key, cert, said}
// (`said`: the script's line on what it did). Throws with the script's message when it fails.
export function lanCertificate(dir, address) {
  const script = join(dirname(fileURLToPath(import.meta.url)), "lan_cert.sh");
  let said;
  try {
    said = execFileSync(script, [dir, address], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] }).trim();
  } catch (e) {
    throw new Error((e.stderr || "").trim() || `${script} failed`);
  }
  return { key: readFileSync(join(dir, "key.pem"), "utf8"), cert: readFileSync(join(dir, "cert.pem"), "utf8"), said };
}

async function serveOnLan(folder, port, certDir) {
  const address = process.env.FAKECALL_WEB_HOST || lanAddress();
  if (!address) {
    console.error("serve: this machine has no IPv4 address on a network; set FAKECALL_WEB_HOST to the one phones reach");
    process.exit(1);
  }
  let tls;
  try {
    tls = lanCertificate(certDir, address);
  } catch (e) {
    console.error(`serve: ${e.message}`);
    process.exit(1);
  }
  console.log(tls.said);
  const server = await serve(folder, port, "0.0.0.0", tls).catch((e) => {
    console.error(`serve: cannot listen on port ${port} (${e.code || e.message}); FAKECALL_WEB_PORT names another`);
    process.exit(1);
  });
  const url = `https://${address}:${server.address().port}/`;
  console.log(`serving ${resolve(folder)} on ${url} to the local network (Ctrl-C stops)`);
  console.log("open it on the phone (the first time the phone warns of the certificate: see the README):");
  const qr = spawnSync("qrencode", ["-t", "ANSIUTF8", url], { stdio: ["ignore", "inherit", "inherit"] });
  if (qr.error) console.log(`(no QR code: qrencode did not run: ${qr.error.message})`);
}

if (import.meta.url === pathToFileURL(process.argv[1] || "").href) {
  const [folder, port = "8080", flag, certDir] = process.argv.slice(2);
  if (!folder || (flag !== undefined && (flag !== "--lan" || !certDir))) {
    console.error("usage: node web/serve.mjs FOLDER [PORT] | FOLDER PORT --lan CERTDIR");
    process.exit(2);
  }
  if (flag === "--lan") {
    await serveOnLan(folder, Number(port), certDir);
  } else {
    const host = process.env.FAKECALL_WEB_HOST || "127.0.0.1";
    const server = await serve(folder, Number(port), host);
    const { port: p } = server.address();
    console.log(`serving ${resolve(folder)} on http://${host}:${p}/ (Ctrl-C stops)`);
  }
}
