// The site over HTTPS for a phone on the local network, as `scripts/web --serve --lan` serves
// it: the certificate web/lan_cert.sh makes (into a temporary folder here), when it is kept
// and when made again, the address picked for the phone, and the page over HTTPS in chromium
// trusting that certificate: it reaches its menu in a secure context and its service worker
// registers.
//   node web/test/lan_walk.mjs [SITE] [OUT]
import { X509Certificate, createHash, createPublicKey, generateKeyPairSync } from "node:crypto";
import { execFileSync, spawn } from "node:child_process";
import { mkdtemp, readFile, rm, stat, writeFile, chmod } from "node:fs/promises";
import { get } from "node:https";
import { tmpdir } from "node:os";
import { lanAddress, lanCertificate, serve } from "../serve.mjs";
import { check, finish, launchChromium, rectOn, siteAndOut, stopServing, until } from "./harness.mjs";

const { site, out } = await siteAndOut("lan walk");
const tmp = await mkdtemp(`${tmpdir()}/fakecall-lan-`);
const dir = `${tmp}/cert`;
const keyFile = `${dir}/key.pem`, certFile = `${dir}/cert.pem`;
const mode = async (f) => ((await stat(f)).mode & 0o777).toString(8);
const day = 24 * 3600 * 1000;

// The picked address, from interface lists as the system gives them.
const eth = (address) => ({ address, family: "IPv4", internal: false });
const lo = { address: "127.0.0.1", family: "IPv4", internal: true };
for (const [interfaces, expected, what] of [
  [{ lo: [lo], eth0: [eth("192.168.1.20")], wlan0: [eth("10.0.0.7")] }, "192.168.1.20", "the first interface off loopback"],
  [{ lo: [lo], eth0: [eth("169.254.3.4")], wlan0: [eth("192.168.1.21")] }, "192.168.1.21", "a link-local address is passed over"],
  [{ eth0: [{ address: "fe80::1", family: "IPv6", internal: false }, eth("192.168.1.22")] }, "192.168.1.22", "an IPv6 address is passed over"],
  [{ eth0: [{ address: "192.168.1.23", family: 4, internal: false }] }, "192.168.1.23", "a family given as a number counts"],
  [{ lo: [lo] }, "", "loopback only: no address"],
]) {
  const got = lanAddress(interfaces);
  check(got === expected, `the phone's address: ${what} ("${got}")`);
}

// Made the first time, kept the second.
const first = lanCertificate(dir, "127.0.0.1");
check(first.said === `certificate: made ${certFile} for 127.0.0.1, valid 397 days (none made yet)`, `the first run makes it ("${first.said}")`);
check(await mode(keyFile) === "600" && await mode(dir) === "700", `its key is readable by its owner only (key ${await mode(keyFile)}, folder ${await mode(dir)})`);
const x = new X509Certificate(first.cert);
const daysLeft = (Date.parse(x.validTo) - Date.now()) / day;
check(x.subjectAltName === "IP Address:127.0.0.1" && x.ca && x.keyUsage.join() === "1.3.6.1.5.5.7.3.1" && daysLeft > 396 && daysLeft < 397.1,
      `it names the address, may serve, and lasts 397 days (${x.subjectAltName}, ca ${x.ca}, ${x.keyUsage}, ${daysLeft.toFixed(2)} days)`);
const again = lanCertificate(dir, "127.0.0.1");
check(again.said.startsWith(`certificate: kept ${certFile} for 127.0.0.1 (notAfter=`) && again.cert === first.cert && again.key === first.key,
      `a second run reuses it ("${again.said}")`);

// Made again when it cannot serve: each case spoils the kept pair, then runs the script.
const openssl = (...args) => execFileSync("openssl", args, { stdio: "ignore" });
const ownCert = (days) => openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
  "-days", String(days), "-keyout", keyFile, "-out", certFile, "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1");
for (const [what, spoil, address, said] of [
  ["another address", async () => {}, "10.1.2.3", "made", "it named another address"],
  ["back to the first address", async () => {}, "127.0.0.1", "made", "it named another address"],
  ["a key others can read", () => chmod(keyFile, 0o644), "127.0.0.1", "made", "the key was readable by others (mode 644)"],
  ["a key of another certificate", async () => {
    const { privateKey } = generateKeyPairSync("ec", { namedCurve: "prime256v1" });
    await writeFile(keyFile, privateKey.export({ type: "pkcs8", format: "pem" }), { mode: 0o600 });
  }, "127.0.0.1", "made", "the key was not its own"],
  ["one ending in 29 days", async () => { ownCert(29); await chmod(keyFile, 0o600); }, "127.0.0.1", "made", "it ends within 30 days"],
  ["one ending in 31 days", async () => { ownCert(31); await chmod(keyFile, 0o600); }, "127.0.0.1", "kept", ""],
].map(([w, s, a, verb, why]) => [w, s, a, verb === "made" ? `certificate: made ${certFile} for ${a}, valid 397 days (${why})` :
                                              `certificate: kept ${certFile} for ${a} (notAfter=`])) {
  await spoil();
  const before = await readFile(certFile, "utf8");
  const got = lanCertificate(dir, address);
  const made = said.startsWith("certificate: made");
  check((made ? got.said === said && got.cert !== before : got.said.startsWith(said) && got.cert === before) &&
        await mode(keyFile) === "600", `${what}: ${made ? "made again" : "kept"} ("${got.said}")`);
}
// A bad address is refused and leaves the kept pair as it was.
{
  const before = await readFile(certFile, "utf8");
  let message = "";
  try {
    lanCertificate(dir, "my pc");
  } catch (e) {
    message = e.message;
  }
  check(message === "web/lan_cert.sh: 'my pc' is neither an IPv4 address nor a host name" && await readFile(certFile, "utf8") === before,
        `a bad address is refused, the certificate kept ("${message}")`);
}

// The command scripts/web runs: it names the address FAKECALL_WEB_HOST gives, serves there
// with a certificate made for it, and prints that address's QR code.
{
  const cliDir = `${tmp}/cli-cert`;
  const child = spawn(process.execPath, [new URL("../serve.mjs", import.meta.url).pathname, site, "0", "--lan", cliDir],
                      { env: { ...process.env, FAKECALL_WEB_HOST: "127.0.0.1" }, stdio: ["ignore", "pipe", "pipe"] });
  let said = "";
  child.stdout.on("data", (d) => { said += d; });
  child.stderr.on("data", (d) => { said += d; });
  try {
    const address = await until("the served address", () => (/ on (https:\/\/127\.0\.0\.1:\d+\/) to the local network/.exec(said) || [])[1], 10000);
    const qr = execFileSync("qrencode", ["-t", "ANSIUTF8", address], { encoding: "utf8" });
    const shown = await until("the QR code", () => said.includes(qr), 5000).catch(() => false);
    const cert = await readFile(`${cliDir}/cert.pem`, "utf8");
    check(said.startsWith(`certificate: made ${cliDir}/cert.pem for 127.0.0.1, valid 397 days (none made yet)\n`) &&
          new X509Certificate(cert).subjectAltName === "IP Address:127.0.0.1",
          `serve --lan makes the certificate for the address FAKECALL_WEB_HOST names ("${said.split("\n")[0]}")`);
    check(shown, `serve --lan prints the QR code of ${address}`);
  } catch (e) {
    check(false, `serve --lan: ${e.message} (it said: ${said.trim()})`);
  } finally {
    child.kill();
  }
}

const tls = lanCertificate(dir, "127.0.0.1");
const server = await serve(site, 0, "127.0.0.1", tls);
const port = server.address().port;
// A client that trusts the certificate reaches the site at the address it names, and no other.
const fetchWith = (host) => new Promise((ok) => {
  get({ host: "127.0.0.1", servername: host === "127.0.0.1" ? undefined : host, port, path: "/index.html", ca: tls.cert,
        headers: { host } }, (res) => { res.resume(); ok(String(res.statusCode)); })
    .on("error", (e) => ok(e.code || e.message));
});
const trusted = await fetchWith("127.0.0.1");
check(trusted === "200", `a client trusting the certificate gets the page over HTTPS (${trusted})`);
const otherName = await fetchWith("localhost");
check(otherName === "ERR_TLS_CERT_ALTNAME_INVALID", `... and refuses it under a name it does not carry (${otherName})`);

// The page over HTTPS in chromium, the certificate trusted by its public key's hash.
const spki = createHash("sha256").update(createPublicKey(tls.cert).export({ type: "spki", format: "der" })).digest("base64");
const browser = await launchChromium([`--ignore-certificate-errors-spki-list=${spki}`]);
const lines = [];
try {
  const page = await browser.newPage();
  page.on("console", (m) => lines.push(m.text()));
  page.on("pageerror", (e) => lines.push("pageerror: " + e.message));
  const url = `https://127.0.0.1:${port}/index.html`;
  await page.goto(url, { waitUntil: "load" });
  await until("the menu over https", () => rectOn(page, "Canvas/StartCall"), 20000);
  const where = await page.evaluate(() => [location.protocol, window.isSecureContext]);
  check(where[0] === "https:" && where[1] === true, `the page reaches its menu over https in a secure context (${where.join(", ")})`);
  const worker = await page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then((r) => (r.active ? r.active.scriptURL : "")),
    new Promise((r) => setTimeout(() => r("not ready in 10 s"), 10000))]));
  check(worker === `https://127.0.0.1:${port}/sw.js`, `its service worker registers (${worker})`);
  await page.screenshot({ path: `${out}/lan-menu.png` });
  const trouble = lines.filter((l) => /pageerror|offline copy unavailable|\berror\b/i.test(l) && !/wake lock/.test(l));
  check(trouble.length === 0, "no errors in the console" + (trouble.length ? ": " + trouble.join(" | ") : ""));
} catch (e) {
  check(false, e.message);
} finally {
  await browser.close();
  stopServing(server);
  await rm(tmp, { recursive: true, force: true });
}
finish("lan walk");
