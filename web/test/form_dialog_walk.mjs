// The New caller form as a modal dialog, in chromium and Firefox: it opens modal (the menu
// behind it out of reach), its first control is Close, its style sheet is in the head and not
// inside the form, Escape closes it as Close does, and it opens again after that.
//   node web/test/form_dialog_walk.mjs [SITE] [OUT]
import { inEachBrowser } from "./each_browser.mjs";
import { check, finish, serveSite, siteAndOut, stopServing, until } from "./harness.mjs";
import { stepsOn } from "./new_caller_steps.mjs";

const { site } = await siteAndOut("form dialog walk");

async function walk(browser, kind) {
  const { server, url } = await serveSite(site);
  const page = await browser.newPage();
  const steps = stepsOn(page, url);
  const say = (what) => `${kind}: ${what}`;
  try {
    await steps.load();
    for (const round of [1, 2]) {
      await steps.openForm();
      const form = await page.$eval("#nc", (d) => {
        const first = d.querySelector("button, input, select, textarea, a[href]");
        // the app's canvas behind it takes no focus while the form is modal
        const canvas = document.getElementById("canvas");
        canvas.focus();
        const canvasFocused = document.activeElement === canvas;
        return { tag: d.tagName, modal: d.matches(":modal"), first: first && first.textContent,
                 label: document.getElementById(d.getAttribute("aria-labelledby"))?.textContent,
                 styleInside: d.querySelectorAll("style").length, styleInBody: document.body.querySelectorAll("style").length,
                 menuReachable: canvasFocused };
      });
      check(form.tag === "DIALOG" && form.modal && !form.menuReachable,
            say(`round ${round}: the form is a modal dialog, the menu behind it out of reach (${form.tag}, modal ${form.modal})`));
      check(form.first === "Close" && form.label === "New caller", say(`round ${round}: its first control is "${form.first}", its name "${form.label}"`));
      check(form.styleInside === 0 && form.styleInBody === 0, say(`round ${round}: no style sheet inside the page's body`));
      await page.keyboard.press("Escape");
      const shut = await until("the form closed", () => page.$eval("#nc", (d) => d.hidden && !d.open), 5000).catch(() => false);
      check(shut, say(`round ${round}: Escape closes it`));
    }
  } finally {
    await page.close();
    stopServing(server);
  }
}

await inEachBrowser(walk);
finish("form dialog walk");
