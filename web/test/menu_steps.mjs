// Steps on the menu that several walks share: the "New caller" button is in the developer
// panel, behind a touch held on the title.
import { rectOn, until } from "./harness.mjs";

// Opens the menu's developer panel by a touch held 1 s on the title (the hold is the input
// itself, not a wait), once the menu is on screen; resolves when the panel's Close shows.
export async function openDeveloperPanel(page) {
  if (await rectOn(page, "Canvas/DevPanel/Close")) return;
  const [x, y] = (await until("the title on screen", () => rectOn(page, "Canvas/Title"), 30000)).split(" ").map(Number);
  await page.touchscreen.touchStart(x, y);
  await new Promise((r) => setTimeout(r, 1000));
  await page.touchscreen.touchEnd();
  await until("the developer panel", () => rectOn(page, "Canvas/DevPanel/Close"), 5000);
}

// Opens the "New caller" screen from the developer panel.
export async function tapNewCaller(page) {
  await openDeveloperPanel(page);
  await until("the New caller button", () => page.$("#new-caller:not([hidden])"), 20000);
  await page.tap("#new-caller");
}

// Resolves once the menu is on screen (its "Call now" control laid out).
export const menuShown = (page, timeoutMs = 15000) => until("the menu", () => rectOn(page, "Canvas/StartCall"), timeoutMs);
