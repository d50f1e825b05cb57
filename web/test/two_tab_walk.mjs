// Two tabs of the page open at once in one headless chromium, each with the list of callers
// it loaded: a caller one tab keeps is never replaced by the other's.
// - Tab A saves Nora, then tab B (which loaded before, and lists no Nora) saves a Nora of its
//   own and imports nora.zip: B's get ids of their own (nora-2, nora-3) and A's Nora is kept.
// - Both tabs save an Ada at the same moment: two callers, ada and ada-2, both said saved.
// - A tab whose browser has no Web Locks, and whose look at the stored ids is stale: its save
//   under a taken id is refused with the reason, and the caller stored under it is untouched.
//   node web/test/two_tab_walk.mjs [SITE] [OUT]
import { fileURLToPath } from "node:url";
import { readFile, writeFile } from "node:fs/promises";
import { check, finish, launchChromium, phone, serveSite, siteAndOut, stopServing, until } from "./harness.mjs";
import { stepsOn, storedZip } from "./new_caller_steps.mjs";

const name = "two tab walk";
const { site, out } = await siteAndOut(name);
const emma = fileURLToPath(new URL("../../content/callers/emma/", import.meta.url));
const { server, url } = await serveSite(site);
// Both tabs run as if each were in front: a tab behind another gets no animation frames.
const browser = await launchChromium(["--disable-renderer-backgrounding", "--disable-background-timer-throttling",
                                      "--disable-backgrounding-occluded-windows"]);

// A page of its own window: both on screen at once, as two tabs side by side (a tab behind
// another gets no animation frames and may be frozen).
let windows = 0;
async function inItsOwnWindow() {
  const cdp = await browser.target().createCDPSession();
  const blank = `about:blank#window${++windows}`;
  await cdp.send("Target.createTarget", { url: blank, newWindow: true });
  const target = await browser.waitForTarget((t) => t.url() === blank);
  const page = await target.page();
  await page.setViewport(phone);
  return page;
}

// Each stored caller as [id, its caller.json's name, its answer].
const storedOn = (page) => page.evaluate(async () => {
  const all = await (await import("./own_store.js")).store.all();
  return Promise.all(all.map(async (r) => {
    const doc = JSON.parse(await r.files.find((f) => f.name === "caller.json").blob.text());
    return [r.id, doc.name, doc.messages[0].answer];
  }));
});

// The form of `steps` filled for `who`, whose answer tells the tabs' callers apart.
async function fill(steps, page, who, answer) {
  const { control, type } = steps;
  await type("Name", who);
  await (await control("Photo")).uploadFile(emma + "photo.png");
  await until("the photo checked", () => page.$eval("#nc", (e) => /\d+x\d+/.test(e.textContent)));
  await type("Message 1 ask", "Who is it?");
  await type("Message 1 answer", answer);
}

try {
  const a = await inItsOwnWindow(), b = await inItsOwnWindow();
  const tabA = stepsOn(a, url), tabB = stepsOn(b, url);
  await tabA.load();
  await tabB.load();
  await tabA.openForm();
  await tabB.openForm();

  await fill(tabA, a, "Nora", "From tab A.");
  await tabA.tapControl("Save caller");
  await tabA.statusSays(/Nora saved/);
  await fill(tabB, b, "Nora", "From tab B.");
  await tabB.tapControl("Save caller");
  await tabB.statusSays(/Nora saved/);
  await writeFile(`${out}/nora.zip`, storedZip([
    ["caller.json", JSON.stringify({ name: "Nora", photo: "photo.png", messages: [{ ask: "a", answer: "From the zip." }] })],
    ["photo.png", await readFile(emma + "photo.png")]]));
  await (await tabB.control("Import caller")).uploadFile(`${out}/nora.zip`);
  await tabB.statusSays(/Nora imported from nora\.zip/);
  const kept = JSON.stringify((await storedOn(a)).sort());
  check(kept === '[["nora","Nora","From tab A."],["nora-2","Nora","From tab B."],["nora-3","Nora","From the zip."]]',
        `a tab that loaded before another kept Nora keeps its own Nora and its import beside hers (${kept})`);

  // At the same moment.
  await fill(tabA, a, "Ada", "Ada of tab A.");
  await fill(tabB, b, "Ada", "Ada of tab B.");
  await Promise.all([tabA.tapControl("Save caller"), tabB.tapControl("Save caller")]);
  await Promise.all([tabA.statusSays(/Ada saved/), tabB.statusSays(/Ada saved/)]);
  const both = (await storedOn(a)).filter(([id]) => id.startsWith("ada")).sort();
  check(JSON.stringify(both.map(([id]) => id)) === '["ada","ada-2"]' &&
        JSON.stringify(both.map(([, , answer]) => answer).sort()) === '["Ada of tab A.","Ada of tab B."]',
        `two saves at the same moment keep two callers (${JSON.stringify(both)})`);

  // No Web Locks, and a stale look at the stored ids: the second write is refused.
  await b.evaluate(async () => {
    Object.defineProperty(Navigator.prototype, "locks", { get: () => undefined, configurable: true });
    const { store } = await import("./own_store.js");
    store.ids = async () => [];
  });
  await fill(tabA, a, "Lena", "Lena of tab A.");
  await tabA.tapControl("Save caller");
  await tabA.statusSays(/Lena saved/);
  await fill(tabB, b, "Lena", "Lena of tab B.");
  await tabB.tapControl("Save caller");
  await tabB.statusSays(/not saved/);
  check(await tabB.status() === "Lena was not saved: another tab of this page has just kept a caller as 'lena'. " +
        "Save again to keep this one beside it.", `the second write under a taken id is refused: "${await tabB.status()}"`);
  const lena = (await storedOn(a)).filter(([id]) => id.startsWith("lena"));
  check(JSON.stringify(lena) === '[["lena","Lena","Lena of tab A."]]', `and the caller stored under it is untouched (${JSON.stringify(lena)})`);
  const left = await b.evaluate(() => Module.FS.readdir("/own/callers").filter((n) => /lena/.test(n)));
  check(left.length === 0, `and the refusing tab's folder holds nothing of it (${JSON.stringify(left)})`);
  check(![...tabA.lines, ...tabB.lines].some((l) => /pageerror/.test(l.text)), "no script error on either page");
} catch (e) {
  check(false, "the walk ran to its end: " + e.message);
} finally {
  await browser.close();
  stopServing(server);
}
finish(name);
