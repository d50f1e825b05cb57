// What a bystander sees of the page, and the developer panel behind the title: headless
// chromium on a phone-sized page.
//   node web/test/plain_walk.mjs [SITE] [OUT]   (defaults: build/web/site, build/web/test)
// Checks: the tab's title and the installed page's name and icon are the settings' (the
// bundled "Video call" and its 512-pixel icon), also once the app runs; the menu shows no
// developer panel; a touch held 1 s on the title opens it, a short tap does not; its Close
// control closes it. Screenshots: OUT/plain_menu.png, OUT/plain_developer_panel.png.
import { check, finish, framesPass, launchChromium, rectOn, serveSite, siteAndOut, stopServing, tapOn, until } from "./harness.mjs";

const { site, out } = await siteAndOut("plain walk");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const { server, url } = await serveSite(site);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.goto(url);
  const [x, y] = (await until("the title on screen", () => rectOn(page, "Canvas/Title"), 30000)).split(" ").map(Number);
  await framesPass(page);
  check(await page.title() === "Video call", `the tab's title is the app's name, with the app running ("${await page.title()}")`);
  const manifest = await page.evaluate(async () => (await fetch("manifest.webmanifest")).json());
  check(manifest.name === "Video call" && manifest.short_name === "Video call" && manifest.description === "Video call",
        `the manifest names the app as the settings do ("${manifest.name}", "${manifest.short_name}", "${manifest.description}")`);
  // the settings' picture, and its maskable form for the home screen
  const icon = manifest.icons.length === 2 && manifest.icons[0].purpose === "any" ? manifest.icons[0] : {};
  const maskable = manifest.icons.length === 2 ? manifest.icons[1] : {};
  check(maskable.src === "icon-maskable.png" && maskable.sizes === "512x512" && maskable.purpose === "maskable",
        `the manifest's second icon is the maskable one (${maskable.src} ${maskable.sizes} ${maskable.purpose})`);
  const side = await page.evaluate((src) => new Promise((ok) => {
    const img = new Image();
    img.onload = () => ok(img.naturalWidth === img.naturalHeight ? img.naturalWidth : -1);
    img.onerror = () => ok(0);
    img.src = src;
  }), icon.src || "");
  check(icon.src === "icon.png" && icon.sizes === "512x512" && side === 512,
        `the manifest's icon is the settings' picture, as large as it says (${icon.src} ${icon.sizes}, loads at ${side} px)`);
  check(await rectOn(page, "Canvas/DevPanel") === "", "the menu shows no developer panel");
  await page.screenshot({ path: `${out}/plain_menu.png` });

  await page.touchscreen.tap(x, y);
  await framesPass(page, 72);  // 1.2 s of frames at least, longer than a long press
  check(await rectOn(page, "Canvas/DevPanel") === "", "a short tap on the title opens nothing");
  await page.touchscreen.touchStart(x, y);
  await sleep(1000);  // the hold itself
  await page.touchscreen.touchEnd();
  const opened = await until("the developer panel", () => rectOn(page, "Canvas/DevPanel/Close"), 3000).catch(() => "");
  check(opened !== "", "a touch held 1 s on the title opens the developer panel");
  await framesPass(page);
  await page.screenshot({ path: `${out}/plain_developer_panel.png` });
  if (opened) {
    await tapOn(page, "Canvas/DevPanel/Close");
    const closed = await until("the panel closed", async () => (await rectOn(page, "Canvas/DevPanel")) === "", 3000).catch(() => false);
    check(closed, "its Close control closes it");
  }
} finally {
  await browser.close();
  stopServing(server);
}
finish("plain walk");
