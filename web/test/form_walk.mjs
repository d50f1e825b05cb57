// The New caller form's details, in headless chromium started in German (--lang=de-DE) and in
// Firefox ESR set to German (intl.accept_languages).
//   node web/test/form_walk.mjs [SITE] [OUT]   (defaults: build/web/site, build/web/test)
// Checks: each voice's language starts at the phone's (de-DE); the "Ringtone file" picker shows
// only while "From a file" is chosen; a caller made here has a "Label or number", kept in its
// caller.json and read back when edited; a capped text says how many characters are left near
// its cap (not far from it, "0 characters left" at it) and takes no more. Screenshot:
// OUT/form-BROWSER.png.
import { fileURLToPath } from "node:url";
import { check as checkIn, finish, launchChromium, launchFirefox, serveSite, siteAndOut, stopServing } from "./harness.mjs";
import { stepsOn } from "./new_caller_steps.mjs";

const { site, out } = await siteAndOut("form walk");
const content = fileURLToPath(new URL("../../content/", import.meta.url));

async function walk(browser, kind, url) {
  const check = (ok, what) => checkIn(ok, `${kind}: ${what}`);
  const page = await browser.newPage();
  const { load, control, status, stored, tapControl, type, openForm, statusSays } = stepsOn(page, url);
  await load();
  await openForm();
  const phoneLang = await page.evaluate(() => navigator.language);
  check(phoneLang === "de-DE", `the browser's language is de-DE (${phoneLang})`);
  for (const label of ["Greeting voice language", "Message 1 voice language"]) {
    const lang = await (await control(label)).evaluate((e) => e.value);
    check(lang === "de-DE", `"${label}" starts at the phone's language (${lang})`);
  }

  const shown = (label) => page.evaluate((text) => {
    const l = [...document.querySelectorAll("#nc label")].find((e) => e.textContent === text);
    return !!l && l.closest(".nc-field").getClientRects().length > 0;
  }, label);
  const ringtone = await control("Ringtone");
  const picker = [];
  for (const choice of ["bundled", "file", "none", "bundled"]) {
    await ringtone.select(choice);
    picker.push(`${choice}: ${(await shown("Ringtone file")) ? "shown" : "hidden"}`);
  }
  check(picker.join(", ") === "bundled: hidden, file: shown, none: hidden, bundled: hidden",
        `the "Ringtone file" picker shows only for a file (${picker.join(", ")})`);

  // The caps, said near them: the ask's cap is the reader's (maxLength).
  const ask = await control("Message 1 ask");
  const cap = await ask.evaluate((e) => e.maxLength);
  const note = () => ask.evaluate((e) => { const n = e.parentElement.querySelector(".nc-note"); return n.hidden ? "" : n.textContent; });
  const cases = [[1, ""], [cap - 41, ""], [cap - 40, "40 characters left"], [cap - 1, "1 character left"], [cap, "0 characters left"],
                 [cap + 1, "0 characters left"]];
  for (const [n, said] of cases.filter(([, s]) => cap >= 50 || s === "")) {
    await ask.evaluate((e) => { e.value = ""; });
    await ask.type("x".repeat(n), { delay: 0 });
    const got = await note();
    const length = await ask.evaluate((e) => e.value.length);
    check(got === said && length === Math.min(n, cap), `${n} characters typed of ${cap}: "${got}", ${length} kept`);
  }
  await ask.evaluate((e) => { e.value = ""; e.dispatchEvent(new Event("input")); });

  await type("Name", "Lena");
  await type("Label or number", "+49 30 1234567");
  await (await control("Photo")).uploadFile(content + "callers/emma/photo.png");
  await type("Message 1 ask", "Wo bist du?");
  await type("Message 1 answer", "Gleich da.");
  await page.screenshot({ path: `${out}/form-${kind}.png` });
  await tapControl("Save caller");
  await statusSays(/Lena saved/);
  const doc = await page.evaluate(async () => (await import("./own_store.js")).store.all().then((all) =>
    all[0].files.find((x) => x.name === "caller.json").blob.text().then(JSON.parse)));
  check(doc.label === "+49 30 1234567", `the label or number is kept in caller.json (${JSON.stringify(doc.label)})`);
  check(JSON.stringify(await stored()) === '["lena"]', "the caller is stored");
  await (await control("Your callers")).select("lena");
  await tapControl("Edit caller");
  await statusSays(/Editing Lena/);
  const back = await (await control("Label or number")).evaluate((e) => e.value);
  check(back === "+49 30 1234567", `editing reads the label back (${back})`);
  check(!/error/.test(await page.$eval("#nc-status", (e) => e.className)), `no error said (${await status()})`);
}

const { server, url } = await serveSite(site);
try {
  for (const [kind, launch] of [["chromium", () => launchChromium(["--lang=de-DE", "--accept-lang=de-DE"])],
                                ["firefox", () => launchFirefox({ "intl.accept_languages": "de-DE" })]]) {
    const browser = await launch();
    try {
      await walk(browser, kind, url);
    } catch (e) {
      checkIn(false, `${kind}: ${e.message}`);
    } finally {
      await browser.close();
    }
  }
} finally {
  stopServing(server);
}
finish("form walk");
