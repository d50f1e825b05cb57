// Nothing on the menu lies over another control or notice, on the phone's shapes, in headless
// chromium and in Firefox ESR.
//   node web/test/overlap_walk.mjs [SITE] [OUT]   (defaults: build/web/site, build/web/test)
// Checks: after a missed call (its notice "Missed call from Emma" on the menu), at 390x844,
// 412x915 and 844x390, the rectangles of the menu's shown controls and texts and of the page's
// own buttons overlap nowhere; with the developer panel open, the page's "New caller" button
// lies over none of the panel's controls; on the menu without the panel the page shows no
// button of its own. Screenshots: OUT/overlap-menu-BROWSER-WxH.png, OUT/overlap-panel-BROWSER-WxH.png.
import { inEachBrowser } from "./each_browser.mjs";
import { check as checkIn, finish, rectOn, serveSite, siteAndOut, stopServing, tapOn, until } from "./harness.mjs";
import { openDeveloperPanel } from "./menu_steps.mjs";

const { site, out } = await siteAndOut("overlap walk");
const kMenu = ["Title", "Subtitle", "NextCaller", "StartCall", "LaterHeader", "In10s", "In30s", "In1min", "In5min",
               "Share", "Rate", "Calls", "Footer", "Notice", "Countdown", "Cancel", "ScreenOffButton", "ClearCalls"];
const kPanel = ["Heading", "AdsHeader", "Interstitial", "Rewarded", "BannerShow", "BannerHide", "Debug", "Debug/Label",
                "Close"].map((n) => "DevPanel/" + n);

// The rectangles ({name, x0, y0, x1, y1}, CSS pixels) of the named objects that show, and of
// the page's own buttons that show.
async function shownRects(page, names) {
  const rects = [];
  for (const n of names) {
    const r = await rectOn(page, "Canvas/" + n);
    if (!r) continue;
    const [x, y, w, h] = r.split(" ").map(Number);
    rects.push({ name: n, x0: x - w / 2, y0: y - h / 2, x1: x + w / 2, y1: y + h / 2 });
  }
  const own = await page.evaluate(() => [...document.querySelectorAll("body > button")]
    .filter((b) => !b.hidden && getComputedStyle(b).display !== "none")
    .map((b) => { const r = b.getBoundingClientRect(); return { name: "#" + b.id, x0: r.left, y0: r.top, x1: r.right, y1: r.bottom }; }));
  return rects.concat(own);
}

// Pairs that overlap by more than a rounding error (rectangles that only touch do not).
function overlaps(rects, eps = 0.01) {
  const found = [];
  for (let i = 0; i < rects.length; ++i)
    for (let j = i + 1; j < rects.length; ++j) {
      const a = rects[i], b = rects[j];
      if (a.x0 < b.x1 - eps && b.x0 < a.x1 - eps && a.y0 < b.y1 - eps && b.y0 < a.y1 - eps) found.push(`${a.name} and ${b.name}`);
    }
  return found;
}

async function walk(browser, kind) {
  const check = (ok, what) => checkIn(ok, `${kind}: ${what}`);
  const { server, url } = await serveSite(site);
  try {
    const page = await browser.newPage();
    const lines = [];
    page.on("console", (m) => lines.push(m.text()));
    await page.goto(url);
    await until("the menu", () => rectOn(page, "Canvas/StartCall"), 30000);
    await tapOn(page, "Canvas/StartCall");
    await until("the ringing call", () => rectOn(page, "Canvas/Incoming/Accept"));
    // Emma rings for 12 s; then the call is missed and the menu says so.
    const missed = await until("the missed call", () => lines.find((l) => l.includes("Missed call from Emma")), 25000)
      .catch(() => "");
    check(!!missed, "the call rang out and was missed");
    await until("the menu again", () => rectOn(page, "Canvas/StartCall"), 10000);
    for (const [w, h] of [[390, 844], [412, 915], [844, 390]]) {
      const what = `${w}x${h}`;
      await page.setViewport({ width: w, height: h, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      await until(`the menu laid out at ${what}`, async () => {
        const c = (await rectOn(page, "Canvas")).split(" ").map(Number);
        return Math.abs(c[2] - w) < 1 && Math.abs(c[3] - h) < 1;
      }, 10000);
      const menu = await shownRects(page, kMenu);
      check(menu.some((r) => r.name === "Notice") && menu.some((r) => r.name === "StartCall"),
            `${what}: the notice and the controls are on the menu (${menu.length} shown)`);
      check(!menu.some((r) => r.name.startsWith("#")), `${what}: the menu shows no button of the page's own`);
      const onMenu = overlaps(menu);
      check(onMenu.length === 0, `${what}: nothing on the menu lies over another (${onMenu.join("; ") || "none"})`);
      await page.screenshot({ path: `${out}/overlap-menu-${kind}-${what}.png` });
      await openDeveloperPanel(page);
      await until("the New caller button", () => page.$("#new-caller:not([hidden])"), 5000).catch(() => null);
      const panel = await shownRects(page, kPanel);
      check(panel.some((r) => r.name === "#new-caller"), `${what}: the developer panel shows the "New caller" button`);
      const onPanel = overlaps(panel);
      check(onPanel.length === 0, `${what}: nothing on the developer panel lies over another (${onPanel.join("; ") || "none"})`);
      await page.screenshot({ path: `${out}/overlap-panel-${kind}-${what}.png` });
      await tapOn(page, "Canvas/DevPanel/Close");
      await until("the panel closed", async () => (await rectOn(page, "Canvas/DevPanel")) === "", 3000);
      await until("the page's button gone", () => page.$("#new-caller[hidden]"), 3000);
    }
  } finally {
    stopServing(server);
  }
}

await inEachBrowser(walk);
finish("overlap walk");
