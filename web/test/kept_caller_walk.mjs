// The chosen caller is kept across a reload, in headless chromium and in Firefox ESR.
//   node web/test/kept_caller_walk.mjs [SITE] [OUT]   (defaults: build/web/site, build/web/test)
// Checks: the menu starts on the first bundled caller; "Next caller" chooses Leo, which the
// origin's storage then holds; after a reload the menu starts on Leo ("Call now" rings from
// Leo), and after choosing Emma again and reloading, on Emma. Screenshot:
// OUT/kept-caller-menu-BROWSER.png (the menu after the reload).
import { inEachBrowser } from "./each_browser.mjs";
import { check as checkIn, finish, nextCallerTo, rectOn, serveSite, siteAndOut, stopServing, tapOn, until } from "./harness.mjs";

const { site, out } = await siteAndOut("kept caller walk");

async function walk(browser, kind) {
  const check = (ok, what) => checkIn(ok, `${kind}: ${what}`);
  const { server, url } = await serveSite(site);
  try {
    const page = await browser.newPage();
    const lines = [];
    page.on("console", (m) => lines.push({ t: Date.now(), text: m.text() }));
    const menu = () => until("the menu", () => rectOn(page, "Canvas/StartCall"), 30000);
    // "Call now", and the name the call comes from; back to the menu by Decline.
    async function ringsFrom() {
      const since = lines.length;
      await tapOn(page, "Canvas/StartCall");
      const line = await until("the incoming call", () => lines.slice(since).find((l) => /incoming call from /.test(l.text)));
      await tapOn(page, "Canvas/Incoming/Decline");
      await menu();
      return /incoming call from (.*)$/.exec(line.text)[1];
    }
    await page.goto(url);
    await menu();
    check(await ringsFrom() === "Emma", "a first visit starts on the first bundled caller, Emma");
    check(await nextCallerTo(page, lines, /Leo/), '"Next caller" chooses Leo');
    const kept = await until("the kept caller", () => page.evaluate(() => localStorage.getItem("fakecall.caller")), 5000)
      .catch(() => "");
    check(/\/leo\n$/.test(kept || ""), `the origin's storage keeps the chosen caller (${JSON.stringify(kept)})`);
    await page.reload();
    await menu();
    await page.screenshot({ path: `${out}/kept-caller-menu-${kind}.png` });
    check(await ringsFrom() === "Leo", "after a reload the menu starts on Leo, the caller chosen last");
    check(await nextCallerTo(page, lines, /Emma/), '"Next caller" goes round to Emma');
    await page.reload();
    await menu();
    check(await ringsFrom() === "Emma", "after another reload the menu starts on Emma");
  } finally {
    stopServing(server);
  }
}

await inEachBrowser(walk);
finish("kept caller walk");
