// The server of web/serve.mjs answered with plain HTTP requests, on a small site of its own in
// a temporary folder: what lies outside the site (links included) is not served, bad addresses
// are refused, the headers and the types, files streamed rather than read whole, slow and
// silent connections closed, the cap on connections, and the port check a second start makes.
//   node --test web/test/serve.test.mjs
import { execFileSync, spawnSync } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm, symlink, truncate, writeFile } from "node:fs/promises";
import { request as httpRequest } from "node:http";
import { request as httpsRequest } from "node:https";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { portTaken, readHeaderRules, serve } from "../serve.mjs";

const serveScript = fileURLToPath(new URL("../serve.mjs", import.meta.url));
const repo = fileURLToPath(new URL("../..", import.meta.url));
let tmp, site, server, port;
const BIG = 32 * 1048576;

before(async () => {
  tmp = await mkdtemp(`${tmpdir()}/fakecall-serve-`);
  site = `${tmp}/site`;
  await mkdir(`${site}/sub`, { recursive: true });
  await writeFile(`${site}/index.html`, "<!doctype html><title>t</title>\n");
  await writeFile(`${site}/sub/a.js`, "console.log(1);\n");
  await writeFile(`${site}/m.wasm`, Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  await writeFile(`${site}/v.webm`, Buffer.alloc(64, 1));
  await writeFile(`${site}/manifest.webmanifest`, "{}\n");
  await writeFile(`${site}/i.png`, Buffer.alloc(16, 2));
  await writeFile(`${tmp}/secret.txt`, "outside\n");
  await symlink("/etc/passwd", `${site}/passwd`);
  await symlink("/etc", `${site}/etc`);
  await symlink(`${tmp}/secret.txt`, `${site}/secret.txt`);
  await symlink("index.html", `${site}/home.html`);  // a link inside the site is served
  await writeFile(`${site}/big.bin`, "");
  await truncate(`${site}/big.bin`, BIG);
  server = await serve(site, 0);
  port = server.address().port;
});

after(async () => {
  server.close();
  server.closeAllConnections();
  await rm(tmp, { recursive: true, force: true });
});

// One request with its address sent as written (no normalising by the client): {status, headers, body}.
function get(path, { method = "GET", headers = {}, p = port, https = false, ca } = {}) {
  return new Promise((ok, fail) => {
    const req = (https ? httpsRequest : httpRequest)({ host: "127.0.0.1", port: p, path, method, headers, ca, agent: false }, (res) => {
      const parts = [];
      res.on("data", (c) => parts.push(c));
      res.on("end", () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on("error", fail);
    req.end();
  });
}

// Resolves when `socket` closes, with the milliseconds it took; rejects past `deadlineMs`.
function closed(socket, deadlineMs) {
  const t0 = Date.now();
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`the connection was still open after ${deadlineMs} ms`)), deadlineMs);
    socket.once("close", () => {
      clearTimeout(timer);
      ok(Date.now() - t0);
    });
    socket.on("error", () => {});  // a reset is a close too
    socket.resume();  // the server's end is seen only by a socket that reads
  });
}

const opened = (p) => new Promise((ok, fail) => {
  const s = connect(p, "127.0.0.1", () => ok(s));
  s.once("error", fail);
});

test("addresses: inside the site served, outside and bad ones refused, never a server error", async () => {
  for (const [path, status, body] of [
    ["/", 200, "<!doctype html><title>t</title>\n"],
    ["/index.html", 200, "<!doctype html><title>t</title>\n"],
    ["/sub/a.js?v=1", 200, "console.log(1);\n"],
    ["/home.html", 200, "<!doctype html><title>t</title>\n"],
    ["/passwd", 404, "not found\n"],
    ["/etc/passwd", 404, "not found\n"],
    ["/secret.txt", 404, "not found\n"],
    ["/../secret.txt", 404, "not found\n"],
    ["/%2e%2e/secret.txt", 404, "not found\n"],
    ["/sub/..%2f..%2fsecret.txt", 404, "not found\n"],
    ["/sub", 404, "not found\n"],
    ["/missing.js", 404, "not found\n"],
    ["/%00", 400, "bad request\n"],
    ["/index.html%00.png", 400, "bad request\n"],
    ["//", 400, "bad request\n"],
    ["//etc/passwd", 400, "bad request\n"],
    ["/sub//a.js", 400, "bad request\n"],
    ["/%E0%A4%A", 400, "bad request\n"],
    ["/sub%5ca.js", 400, "bad request\n"],
    ["*", 400, "bad request\n"],
  ]) {
    const res = await get(path);
    assert.equal(res.status, status, `${path}: status`);
    assert.equal(res.body.toString(), body, `${path}: body`);
  }
});

test("types by the file's ending", async () => {
  for (const [path, type] of [
    ["/v.webm", "video/webm"],
    ["/m.wasm", "application/wasm"],
    ["/manifest.webmanifest", "application/manifest+json"],
    ["/i.png", "image/png"],
    ["/index.html", "text/html; charset=utf-8"],
    ["/big.bin", "application/octet-stream"],
  ]) {
    const res = await get(path, { method: "HEAD" });
    assert.equal(res.status, 200, path);
    assert.equal(res.headers["content-type"], type, path);
  }
});

const pageHeaders = {
  "content-security-policy": "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
    "img-src 'self' blob: data:; media-src 'self' blob: mediastream:; connect-src 'self' blob: data:; worker-src 'self'; " +
    "manifest-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  "x-content-type-options": "nosniff",
  "referrer-policy": "no-referrer",
  "permissions-policy": "camera=(self), microphone=(self)",
  "cross-origin-opener-policy": "same-origin",
};

test("the security headers on every file, HSTS only over HTTPS", async () => {
  for (const path of ["/", "/sub/a.js", "/v.webm", "/m.wasm"]) {
    const res = await get(path);
    for (const [name, value] of Object.entries(pageHeaders)) assert.equal(res.headers[name], value, `${path}: ${name}`);
    assert.equal(res.headers["strict-transport-security"], undefined, `${path}: no HSTS over plain HTTP`);
  }
  const refused = await get("/passwd");
  assert.equal(refused.headers["x-content-type-options"], "nosniff");

  const certDir = `${tmp}/cert`;
  await mkdir(certDir);
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                           "-keyout", `${certDir}/key.pem`, "-out", `${certDir}/cert.pem`, "-subj", "/CN=127.0.0.1",
                           "-addext", "subjectAltName=IP:127.0.0.1"], { stdio: "ignore" });
  const tls = { key: await readFile(`${certDir}/key.pem`, "utf8"), cert: await readFile(`${certDir}/cert.pem`, "utf8") };
  const secure = await serve(site, 0, "127.0.0.1", tls);
  try {
    const res = await get("/", { p: secure.address().port, https: true, ca: tls.cert });
    assert.equal(res.status, 200);
    assert.equal(res.headers["strict-transport-security"], "max-age=31536000");
    assert.equal(res.headers["content-security-policy"], pageHeaders["content-security-policy"]);
  } finally {
    secure.close();
    secure.closeAllConnections();
  }
});

test("the _headers file static hosts read: patterns and their headers", () => {
  const rules = readHeaderRules("# note\n/*\n  A: 1\n  B: x: y\n\n/*.webm\n  Content-Type: video/webm\n");
  assert.deepEqual(rules.map((r) => [String(r.pattern), r.headers]),
                   [["/^\\/.*$/", { A: "1", B: "x: y" }], ["/^\\/.*\\.webm$/", { "Content-Type": "video/webm" }]]);
  assert.equal(rules[1].pattern.test("/content/v.webm"), true);
  assert.equal(rules[1].pattern.test("/content/v.webmx"), false);
  assert.throws(() => readHeaderRules("  A: 1\n"), /cannot read the line "A: 1"/);
});

test("compressed answers: gzip made while sending is whole", async () => {
  const res = await get("/sub/a.js", { headers: { "accept-encoding": "gzip" } });
  assert.equal(res.headers["content-encoding"], "gzip");
  const { gunzipSync } = await import("node:zlib");
  assert.equal(gunzipSync(res.body).toString(), "console.log(1);\n");
});

test("files are streamed: twenty downloads of 32 MB at once hold far less than 32 MB each", async () => {
  const sockets = [];
  const base = process.memoryUsage().arrayBuffers;
  try {
    // Each client reads the first bytes of its answer and then stops reading.
    await Promise.all(Array.from({ length: 20 }, () => new Promise((ok, fail) => {
      const req = httpRequest({ host: "127.0.0.1", port, path: "/big.bin", agent: false }, (res) => {
        assert.equal(res.headers["content-length"], String(BIG));
        res.once("data", () => {
          res.pause();
          ok();
        });
      });
      req.on("error", fail);
      req.on("socket", (s) => sockets.push(s));
      req.end();
    })));
    const grown = process.memoryUsage().arrayBuffers - base;
    assert.ok(grown < 64 * 1048576, `buffers grew by ${(grown / 1048576).toFixed(1)} MB`);
  } finally {
    for (const s of sockets) s.destroy();
  }
});

test("slow, silent and idle connections are closed", async () => {
  const limited = await serve(site, 0, "127.0.0.1", null, { headersTimeoutMs: 300, requestTimeoutMs: 600, idleTimeoutMs: 800,
                                                            keepAliveTimeoutMs: 300 });
  const p = limited.address().port;
  try {
    // headers that never end
    const slow = await opened(p);
    slow.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: ");
    const keep = setInterval(() => slow.writable && slow.write("a"), 50);
    const slowMs = await closed(slow, 5000).finally(() => clearInterval(keep));
    assert.ok(slowMs < 3000, `a connection sending its headers a byte at a time closed after ${slowMs} ms`);
    // a connection that says nothing
    const silent = await opened(p);
    const silentMs = await closed(silent, 5000);
    assert.ok(silentMs < 3000, `a silent connection closed after ${silentMs} ms`);
    // idle after an answer
    const kept = await opened(p);
    kept.write("GET /sub/a.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    let answer = "";
    kept.on("data", (d) => { answer += d; });
    const idleMs = await closed(kept, 5000);
    assert.match(answer, /^HTTP\/1.1 200 OK/);
    assert.ok(idleMs < 3000, `an idle kept-alive connection closed after ${idleMs} ms`);

  } finally {
    limited.close();
    limited.closeAllConnections();
  }
});

test("past the cap on connections a new one is refused, and taken again once one leaves", async () => {
  const limited = await serve(site, 0, "127.0.0.1", null, { maxConnections: 3 });
  const p = limited.address().port;
  try {
    // the cap: three open, the fourth closed at once, a request after one leaves answered
    const three = await Promise.all([opened(p), opened(p), opened(p)]);
    for (const s of three) s.on("error", () => {});
    const fourth = await opened(p);
    let fourthSaid = "";
    fourth.on("data", (d) => { fourthSaid += d; });
    fourth.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    await closed(fourth, 2000);
    assert.equal(fourthSaid, "", "the connection over the cap gets no answer");
    three[0].destroy();
    const start = Date.now();
    for (;;) {  // the server counts the closed one out on its next turn
      const res = await get("/sub/a.js", { p }).catch(() => null);
      if (res) {
        assert.equal(res.status, 200);
        break;
      }
      assert.ok(Date.now() - start < 3000, "no answer within 3 s after a connection under the cap freed up");
      await new Promise((r) => setTimeout(r, 20));
    }
    for (const s of three) s.destroy();
  } finally {
    limited.close();
    limited.closeAllConnections();
  }
});

test("a port another server holds is found taken, before anything is built", async () => {
  assert.equal(await portTaken(port, "127.0.0.1"), "EADDRINUSE");
  const probe = spawnSync(process.execPath, [serveScript, "--port-free", String(port), "127.0.0.1"], { encoding: "utf8" });
  assert.equal(probe.status, 1);
  assert.equal(probe.stderr, `serve: cannot listen on 127.0.0.1 port ${port} (another server holds it); FAKECALL_WEB_PORT names another\n`);
  // scripts/web --serve stops at the check: it says why and builds nothing (no web build log written)
  const logBefore = spawnSync("stat", ["-c", "%Y", `${repo}/build/web-build.log`], { encoding: "utf8" }).stdout;
  const second = spawnSync(`${repo}/scripts/web`, ["--serve"], { encoding: "utf8", timeout: 60000,
                                                                 env: { ...process.env, FAKECALL_WEB_PORT: String(port) } });
  assert.equal(second.status, 1, second.stderr);
  assert.match(second.stderr, /another server holds it/);
  assert.equal(spawnSync("stat", ["-c", "%Y", `${repo}/build/web-build.log`], { encoding: "utf8" }).stdout, logBefore);

  const free = await serve(site, 0);
  const freePort = free.address().port;
  await new Promise((r) => free.close(r));
  assert.equal(await portTaken(freePort, "127.0.0.1"), "");
  assert.equal(spawnSync(process.execPath, [serveScript, "--port-free", String(freePort), "127.0.0.1"]).status, 0);
});
