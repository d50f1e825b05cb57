// Serves a folder on 127.0.0.1 (or FAKECALL_WEB_HOST) for the page: the right types for
// WebAssembly, the manifest and video, the headers of web/_headers, brotli or gzip where the
// browser takes it (the copies web/precompress.mjs wrote beside a file, else gzip made while
// sending), nothing outside the folder (links are followed and what they reach outside it is
// not found), files streamed from disk, slow and idle connections closed.
//   node web/serve.mjs FOLDER [PORT]
//   node web/serve.mjs FOLDER PORT --lan CERTDIR
//   node web/serve.mjs --port-free PORT HOST   exit 0 when the port can be listened on
// With --lan: over HTTPS on every interface, with the certificate web/lan_cert.sh keeps in
// CERTDIR for the machine's address on the local network (FAKECALL_WEB_HOST, else the first
// one lanAddress() finds); prints the address and a QR code of it for a phone's camera.
import { execFileSync, spawnSync } from "node:child_process";
import { createReadStream, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createTlsServer } from "node:https";
import { createServer as createNetServer } from "node:net";
import { networkInterfaces } from "node:os";
import { realpath, stat } from "node:fs/promises";
import { dirname, extname, join, resolve, sep } from "node:path";
import { pipeline } from "node:stream";
import { createGzip } from "node:zlib";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm", ".data": "application/octet-stream", ".json": "application/json",
  ".webmanifest": "application/manifest+json", ".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg",
  ".css": "text/css", ".webm": "video/webm", ".mp4": "video/mp4", ".wav": "audio/wav",
};
const compressible = new Set([".html", ".js", ".wasm", ".data", ".json", ".webmanifest", ".css", ".wav"]);

// What a connection may take before it is closed, and how many may be open at once.
export const defaultLimits = { headersTimeoutMs: 10000, requestTimeoutMs: 30000, idleTimeoutMs: 30000,
                               keepAliveTimeoutMs: 5000, maxConnections: 256 };

// The headers of web/_headers (the file static hosts read): [{pattern, headers}] in its order,
// a pattern's "*" matching any run of characters.
export function readHeaderRules(text) {
  const rules = [];
  for (const line of text.split("\n")) {
    if (!line.trim() || line.trimStart().startsWith("#")) continue;
    if (!/^\s/.test(line)) {
      const glob = line.trim().replace(/[.+?^${}()|[\]\\]/g, "\\$&").replace(/\*/g, ".*");
      rules.push({ pattern: new RegExp(`^${glob}$`), headers: {} });
      continue;
    }
    const colon = line.indexOf(":");
    if (!rules.length || colon < 0) throw new Error(`_headers: cannot read the line "${line.trim()}"`);
    rules[rules.length - 1].headers[line.slice(0, colon).trim()] = line.slice(colon + 1).trim();
  }
  return rules;
}
const headerRules = readHeaderRules(readFileSync(join(here, "_headers"), "utf8"));

// The headers of web/_headers for the address `path`, HSTS only when served over HTTPS.
function ruledHeaders(path, secure) {
  const out = {};
  for (const { pattern, headers } of headerRules) if (pattern.test(path)) Object.assign(out, headers);
  if (!secure) delete out["Strict-Transport-Security"];
  return out;
}

const refusal = (status) => Object.assign(new Error(), { status });

// The path of the request's address, decoded: a refusal (400) for an address that is not a
// plain path, has an empty segment ("//"), a bad escape, a NUL or a backslash.
function requestPath(url) {
  if (!url.startsWith("/") || url.startsWith("//")) throw refusal(400);
  const raw = url.split(/[?#]/, 1)[0];
  let path;
  try {
    path = decodeURIComponent(raw);
  } catch {
    throw refusal(400);
  }
  if (path.includes("//") || path.includes("\0") || path.includes("\\")) throw refusal(400);
  return path;
}

// The real path of `file` when it is a file inside `root` (links followed), else a refusal
// (404: the client learns nothing of what lies outside).
async function fileInside(root, file) {
  let real;
  try {
    real = await realpath(file);
  } catch (e) {
    if (e.code === "ENOENT" || e.code === "ENOTDIR" || e.code === "ELOOP" || e.code === "EACCES") throw refusal(404);
    throw e;
  }
  if (real !== root && !real.startsWith(root + sep)) throw refusal(404);
  const info = await stat(real);
  if (!info.isFile()) throw refusal(404);
  return { real, info };
}

// The copy written beside `file` in an encoding the request takes, if any, and inside the
// site as its file is: {encoding, real, info}. A copy older than its file is not used.
async function precompressed(root, file, mtimeMs, accepted) {
  for (const [encoding, suffix] of [["br", ".br"], ["gzip", ".gz"]]) {
    if (!new RegExp(`\\b${encoding}\\b`).test(accepted)) continue;
    try {
      const copy = await fileInside(root, file + suffix);
      if (copy.info.mtimeMs >= mtimeMs) return { encoding, ...copy };
    } catch (e) {
      if (e.status !== 404) throw e;
    }
  }
  return null;
}

// Over HTTP, or over HTTPS when `tls` gives {key, cert} (PEM text). Files are streamed from
// disk; a connection that sends its headers too slowly, or sits idle, is closed, and past
// `limits.maxConnections` open ones a new one is refused.
export async function serve(folder, port = 0, host = "127.0.0.1", tls = null, limits = {}) {
  const root = await realpath(resolve(folder));
  const lim = { ...defaultLimits, ...limits };
  const options = { headersTimeout: lim.headersTimeoutMs, requestTimeout: lim.requestTimeoutMs,
                    keepAliveTimeout: lim.keepAliveTimeoutMs,
                    connectionsCheckingInterval: Math.min(1000, lim.headersTimeoutMs / 2) };
  const handler = async (req, res) => {
    try {
      let path = requestPath(req.url);
      if (path.endsWith("/")) path += "index.html";
      const { real, info } = await fileInside(root, resolve(join(root, path)));
      const ext = extname(path);
      // Browsers ask again each time (no-cache) and get "not modified" for a file they have,
      // so the service worker's copy on the first visit costs no second download.
      const accepted = req.headers["accept-encoding"] || "";
      const ready = compressible.has(ext) ? await precompressed(root, real, info.mtimeMs, accepted) : null;
      const encoding = ready ? ready.encoding : compressible.has(ext) && /\bgzip\b/.test(accepted) ? "gzip" : "";
      const etag = `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}${encoding ? "-" + encoding : ""}"`;
      const headers = { "Content-Type": types[ext] || "application/octet-stream", ...ruledHeaders(path, !!tls),
                        "Cache-Control": "no-cache", ETag: etag, Vary: "Accept-Encoding" };
      if (req.headers["if-none-match"] === etag) {
        res.writeHead(304, headers);
        res.end();
        return;
      }
      if (encoding) headers["Content-Encoding"] = encoding;
      // gzip made while sending has no length known beforehand (sent chunked)
      if (ready || !encoding) headers["Content-Length"] = (ready || { info }).info.size;
      res.writeHead(200, headers);
      if (req.method === "HEAD") {
        res.end();
        return;
      }
      const stages = [createReadStream(ready ? ready.real : real)];
      if (encoding && !ready) stages.push(createGzip({ level: 9 }));
      stages[stages.length - 1].on("data", (chunk) => { server.bytesSent += chunk.length; });
      pipeline(...stages, res, () => {});  // a client gone mid-file ends the streams
    } catch (e) {
      const status = e.status || 500;
      if (status === 500) console.error(`serve: ${req.url}: ${e.message}`);
      if (res.headersSent) {
        res.destroy();
        return;
      }
      res.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", "X-Content-Type-Options": "nosniff" });
      res.end({ 400: "bad request\n", 404: "not found\n" }[status] || "server error\n");
    }
  };
  const server = tls ? createTlsServer({ ...options, key: tls.key, cert: tls.cert }, handler) : createServer(options, handler);
  server.maxConnections = lim.maxConnections;
  server.setTimeout(lim.idleTimeoutMs, (socket) => socket.destroy());
  server.bytesSent = 0;  // bodies sent, for the test's transfer figure
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, host, () => ok(server));
  });
}

// Whether `port` on `host` can be listened on now: "" when it can, else why not (the error's
// code, "EADDRINUSE" for a port another server holds).
export function portTaken(port, host) {
  return new Promise((ok) => {
    const probe = createNetServer();
    probe.once("error", (e) => ok(e.code || e.message));
    probe.listen(port, host, () => probe.close(() => ok("")));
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
  if (process.argv[2] === "--port-free") {
    // scripts/web asks this before it builds anything, so a second start never rebuilds the
    // site under a running server
    const [, , , port, host] = process.argv;
    const why = await portTaken(Number(port), host);
    if (why) {
      console.error(`serve: cannot listen on ${host} port ${port} (${why === "EADDRINUSE" ? "another server holds it" : why}); ` +
                    "FAKECALL_WEB_PORT names another");
      process.exit(1);
    }
    process.exit(0);
  }
  const [folder, port = "8080", flag, certDir] = process.argv.slice(2);
  if (!folder || (flag !== undefined && (flag !== "--lan" || !certDir))) {
    console.error("usage: node web/serve.mjs FOLDER [PORT] | FOLDER PORT --lan CERTDIR | --port-free PORT HOST");
    process.exit(2);
  }
  if (flag === "--lan") {
    await serveOnLan(folder, Number(port), certDir);
  } else {
    const host = process.env.FAKECALL_WEB_HOST || "127.0.0.1";
    const server = await serve(folder, Number(port), host).catch((e) => {
      console.error(`serve: cannot listen on ${host} port ${port} (${e.code || e.message}); FAKECALL_WEB_PORT names another`);
      process.exit(1);
    });
    const { port: p } = server.address();
    console.log(`serving ${resolve(folder)} on http://${host}:${p}/ (Ctrl-C stops)`);
  }
}
