// Steps on the menu that several walks share: the "New caller" button is in the developer
// panel, behind a touch held on the title.
import { rectOn, until } from "./harness.mjs";

// Opens the menu's developer panel by a touch held on the title until the panel shows (0.8 s
// on the app's clock, which a loaded machine's slow frames stretch), once the menu is on screen.
export async function openDeveloperPanel(page) {
  if (await rectOn(page, "Canvas/DevPanel/Close")) return;
  const [x, y] = (await until("the title on screen", () => rectOn(page, "Canvas/Title"), 30000)).split(" ").map(Number);
  await page.touchscreen.touchStart(x, y);
  try {
    await until("the developer panel", () => rectOn(page, "Canvas/DevPanel/Close"), 20000);
  } finally {
    await page.touchscreen.touchEnd();
  }
}

// Opens the "New caller" screen from the developer panel.
export async function tapNewCaller(page) {
  await openDeveloperPanel(page);
  await until("the New caller button", () => page.$("#new-caller:not([hidden])"), 20000);
  await page.tap("#new-caller");
}

// Resolves once the menu is on screen (its "Call now" control laid out).
export const menuShown = (page, timeoutMs = 15000) => until("the menu", () => rectOn(page, "Canvas/StartCall"), timeoutMs);
