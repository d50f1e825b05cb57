// The steps the walks through the "New caller" screen share (new_caller_walk.mjs in chromium,
// new_caller_firefox_walk.mjs, refused_walk.mjs): a page whose console lines are kept with
// their time, its form's controls found by their labels, and zips read and written by hand.
import { until } from "./harness.mjs";
import { tapNewCaller } from "./menu_steps.mjs";

// The page `page` of the site at `url`, its console lines kept ({t, text}) from now on.
export function stepsOn(page, url) {
  const lines = [];
  const logged = (re, since = 0) => lines.find((l) => l.t >= since && re.test(l.text));
  page.on("console", (m) => lines.push({ t: Date.now(), text: m.text() }));
  page.on("pageerror", (e) => lines.push({ t: Date.now(), text: "pageerror: " + e.message }));
  page.on("dialog", (d) => d.accept());

  // The page opened afresh; its first-frame line.
  async function load() {
    const since = Date.now();
    await page.goto(url + "?log=sounds", { waitUntil: "load" });
    return until("the menu's first frame", () => logged(/^page: first frame/, since), 30000);
  }
  // The control labelled `label` on the form, else (a button) the one whose accessible name it
  // is. (A file input's accessible name is on the button inside it, which the accessibility
  // tree's queries do not hand back, and Firefox's locator hands back the label itself.)
  const control = (label) => until(`the control "${label}"`, async () => (await page.evaluateHandle((text) => {
    const l = [...document.querySelectorAll("#nc label")].find((e) => e.textContent === text);
    return l ? document.getElementById(l.htmlFor) : null;
  }, label)).asElement() || (await page.$(`aria/${label}`)));
  const status = () => page.$eval("#nc-status", (e) => e.textContent);
  const stored = () => page.evaluate(async () => (await import("./own_store.js")).store.all().then((all) => all.map((r) => r.id)));
  async function tapControl(label) {
    const c = await control(label);
    await c.scrollIntoView();
    await c.tap();
  }
  async function type(label, text) {
    const c = await control(label);
    await c.evaluate((e) => { e.value = ""; });
    await c.type(text);
  }
  async function openForm() {
    await tapNewCaller(page);
    await until("the New caller screen", () => page.$("#nc:not([hidden])"), 20000);
  }
  const statusSays = (re) => until(`the status "${re.source}"`, async () => re.test(await status()), 20000);
  return { lines, logged, load, control, status, stored, tapControl, type, openForm, statusSays };
}

// The names in a zip's central directory, in its order ([] when it is no zip).
export function zipNames(zip) {
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0 || zip.readUInt32LE(0) !== 0x04034b50) return [];
  const names = [];
  for (let at = zip.readUInt32LE(end + 16), n = zip.readUInt16LE(end + 10); n > 0; n--) {
    const nameLen = zip.readUInt16LE(at + 28), extra = zip.readUInt16LE(at + 30), comment = zip.readUInt16LE(at + 32);
    names.push(zip.toString("utf8", at + 46, at + 46 + nameLen));
    at += 46 + nameLen + extra + comment;
  }
  return names;
}

// A zip of stored entries ([name, text, unix mode]), as any zip tool would write it, names
// as they are.
export function storedZip(entries) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    for (let k = 0; k < 8; k++) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });
  const crc = (b) => (b.reduce((c, x) => crcTable[(c ^ x) & 0xff] ^ (c >>> 8), 0xffffffff) ^ 0xffffffff) >>> 0;
  const local = [], central = [];
  let offset = 0;
  for (const [name, text, mode] of entries) {
    const n = Buffer.from(name), data = Buffer.from(text), h = Buffer.alloc(30), c = Buffer.alloc(46);
    h.writeUInt32LE(0x04034b50, 0); h.writeUInt16LE(20, 4); h.writeUInt32LE(crc(data), 14);
    h.writeUInt32LE(data.length, 18); h.writeUInt32LE(data.length, 22); h.writeUInt16LE(n.length, 26);
    c.writeUInt32LE(0x02014b50, 0); c.writeUInt16LE(20, 4); c.writeUInt16LE(20, 6); h.copy(c, 8, 6, 30);
    if (mode) c.writeUInt16LE(0x0314, 4);  // made on unix: its mode in the high half of the attributes
    if (mode) c.writeUInt32LE(mode * 0x10000, 38);
    c.writeUInt32LE(offset, 42);
    local.push(h, n, data);
    central.push(c, n);
    offset += 30 + n.length + data.length;
  }
  const cd = Buffer.concat(central), e = Buffer.alloc(22);
  e.writeUInt32LE(0x06054b50, 0); e.writeUInt16LE(entries.length, 8); e.writeUInt16LE(entries.length, 10);
  e.writeUInt32LE(cd.length, 12); e.writeUInt32LE(offset, 16);
  return Buffer.concat([...local, cd, e]);
}
