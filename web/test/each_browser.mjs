// Runs a walk in chromium, then in Firefox ESR, each in a browser of its own: a walk that throws
// fails as one check of that browser, and the other still runs.
import { check, launchChromium, launchFirefox } from "./harness.mjs";

export async function inEachBrowser(walk) {
  for (const [kind, launch] of [["chromium", () => launchChromium()], ["firefox", () => launchFirefox()]]) {
    const browser = await launch();
    try {
      await walk(browser, kind);
    } catch (e) {
      check(false, `${kind}: ${e.message}`);
    } finally {
      await browser.close();
    }
  }
}
