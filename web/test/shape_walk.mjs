// The page on phones of two shapes, upright and sideways, in headless chromium.
//   node web/test/shape_walk.mjs [SITE] [OUT]   (defaults: build/web/site, build/web/test)
// Checks: on a 390x844 and a 412x915 page, at a pixel ratio of 1 and of 3, the menu, the
// ringing call and the answered call fill the page: no edge row or column of the screenshot
// is black, nor the bands where a 9:16 picture would leave bars, and the caller's picture
// covers the page. Sideways (844x390), the answered call's self view and the camera popup's
// picture lie inside their frames and on the page. Screenshots: OUT/shape-*.png.
import { check, finish, framesPass, greysOf, launchChromium, rectOn, serveSite, settled, siteAndOut, stopServing, tapOn, until } from "./harness.mjs";

const { site, out } = await siteAndOut("shape walk");
const kVideo = "Canvas/Answered/CallerVideo";

// The share of a line's pixels that are black (grey level 2 or less; a letterbox bar is 0).
const blackShare = (greys) => greys.filter((g) => g <= 2).length / greys.length;

// Rows and columns of page `p` (CSS pixels) that a letterbox would paint black: the edges,
// and the middle of the bands a 9:16 picture leaves above and below on a taller page.
async function edgesFilled(p, w, h, what) {
  const band = Math.max(1, Math.floor((h - w * 16 / 9) / 4));
  const lines = [
    ["top row", { x: 0, y: 0, width: w, height: 1 }],
    ["bottom row", { x: 0, y: h - 1, width: w, height: 1 }],
    ["row in the top band", { x: 0, y: band, width: w, height: 1 }],
    ["row in the bottom band", { x: 0, y: h - 1 - band, width: w, height: 1 }],
    ["left column", { x: 0, y: 0, width: 1, height: h }],
    ["right column", { x: w - 1, y: 0, width: 1, height: h }],
  ];
  // Measured again until every line is drawn (a frame or two after the screen changed).
  const shares = await settled(`${what} drawn to its edges`,
                               async () => { const s = []; for (const [, clip] of lines) s.push(blackShare(await greysOf(p, clip))); return s; },
                               (s) => s.every((share) => share < 0.5));
  lines.forEach(([name], i) => check(shares[i] < 0.5, `${what}: ${name} is drawn (${(shares[i] * 100).toFixed(0)}% black)`));
}

const rectOf = async (p, path) => {
  const [x, y, w, h] = (await until(path + " on screen", () => rectOn(p, path))).split(" ").map(Number);
  return { x0: x - w / 2, y0: y - h / 2, x1: x + w / 2, y1: y + h / 2, w, h };
};
const inside = (a, b, e = 0.75) => a.x0 >= b.x0 - e && a.y0 >= b.y0 - e && a.x1 <= b.x1 + e && a.y1 <= b.y1 + e;
const show = (r) => `${r.x0.toFixed(1)},${r.y0.toFixed(1)} ${r.w.toFixed(1)}x${r.h.toFixed(1)}`;

async function openPage(browser, url, viewport, lines) {
  const page = await browser.newPage();
  page.on("console", (m) => lines.push(m.text()));
  page.on("pageerror", (e) => lines.push("pageerror: " + e.message));
  await page.setViewport({ ...viewport, isMobile: true, hasTouch: true });
  await page.goto(url);
  await until("the menu", () => rectOn(page, "Canvas/StartCall"), 30000);
  await framesPass(page);
  return page;
}

async function answer(page) {
  await tapOn(page, "Canvas/StartCall");
  await until("the ringing call", () => rectOn(page, "Canvas/Incoming/Accept"));
  await framesPass(page);
  return async () => {
    await tapOn(page, "Canvas/Incoming/Accept");
    await until("the answered call", () => rectOn(page, kVideo));
    await framesPass(page);
  };
}

async function upright(browser, url, width, height, deviceScaleFactor) {
  const name = `${width}x${height}@${deviceScaleFactor}`;
  const lines = [];
  const page = await openPage(browser, url, { width, height, deviceScaleFactor }, lines);
  await edgesFilled(page, width, height, `${name} menu`);
  await page.screenshot({ path: `${out}/shape-menu-${name}.png` });
  const accept = await answer(page);
  await edgesFilled(page, width, height, `${name} ringing call`);
  await page.screenshot({ path: `${out}/shape-incoming-${name}.png` });
  const button = await rectOf(page, "Canvas/Incoming/Accept");
  check(button.y1 > height * 0.8, `${name}: the answer button keeps to the bottom (its foot at ${button.y1.toFixed(0)} of ${height})`);
  await accept();
  await edgesFilled(page, width, height, `${name} answered call`);
  await page.screenshot({ path: `${out}/shape-answered-${name}.png` });
  const video = await rectOf(page, kVideo);
  check(Math.abs(video.x0) < 1 && Math.abs(video.y0) < 1 && Math.abs(video.w - width) < 1 && Math.abs(video.h - height) < 1,
        `${name}: the caller's picture covers the page (${show(video)})`);
  const controls = await rectOf(page, "Canvas/Answered/Controls");
  check(height - controls.y1 < height * 0.1, `${name}: the controls keep to the bottom (their foot at ${controls.y1.toFixed(0)})`);
  const errors = lines.filter((l) => /error|pageerror/i.test(l));
  check(errors.length === 0, `${name}: no errors on the console${errors.length ? ": " + errors[0] : ""}`);
  await page.close();
}

async function sideways(browser, url) {
  const width = 844, height = 390, name = `${width}x${height}@1`;
  const lines = [];
  const page = await openPage(browser, url, { width, height, deviceScaleFactor: 1 }, lines);
  await edgesFilled(page, width, height, `${name} menu`);
  await page.screenshot({ path: `${out}/shape-menu-${name}.png` });
  await (await answer(page))();
  await edgesFilled(page, width, height, `${name} answered call`);
  const pageRect = { x0: 0, y0: 0, x1: width, y1: height };
  // The camera's first pictures set the preview's shape: measured until it fits its frame.
  const { frame, preview } = await settled("the self view's picture in its frame", async () => ({
    frame: await rectOf(page, "Canvas/Answered/SelfView/Inner"),
    preview: await rectOf(page, "Canvas/Answered/SelfView/Inner/Holder/Preview"),
  }), (r) => inside(r.preview, r.frame) && r.preview.w > r.frame.w * 0.9);
  await page.screenshot({ path: `${out}/shape-answered-${name}.png` });
  check(inside(preview, frame), `${name}: the self view's picture ${show(preview)} lies inside its frame ${show(frame)}`);
  check(inside(frame, pageRect), `${name}: the self view's frame ${show(frame)} lies on the page`);
  check(preview.w > frame.w * 0.9, `${name}: the self view's picture spans its frame's width`);
  await tapOn(page, "Canvas/Answered/Controls/Camera");
  await until("the camera popup", () => rectOn(page, "Canvas/Answered/CameraPopup/Holder/Picture"));
  const { holder, picture } = await settled("the camera popup's picture in its frame", async () => ({
    holder: await rectOf(page, "Canvas/Answered/CameraPopup/Holder"),
    picture: await rectOf(page, "Canvas/Answered/CameraPopup/Holder/Picture"),
  }), (r) => inside(r.picture, r.holder) && inside(r.picture, pageRect));
  await page.screenshot({ path: `${out}/shape-camera-popup-${name}.png` });
  check(inside(picture, holder), `${name}: the camera popup's picture ${show(picture)} lies inside its frame ${show(holder)}`);
  check(inside(picture, pageRect), `${name}: the camera popup's picture lies on the page`);
  await page.close();
}

const { server, url } = await serveSite(site);
const browser = await launchChromium();
try {
  for (const [w, h] of [[390, 844], [412, 915]])
    for (const dpr of [1, 3]) await upright(browser, url, w, h, dpr);
  await sideways(browser, url);
} catch (e) {
  check(false, "the walk ran to its end: " + e.message);
} finally {
  await browser.close();
  stopServing(server);
}
finish("shape walk");
