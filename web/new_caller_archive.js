// How the "New caller" screen (new_caller.js) keeps a caller: its folder made whole, checked
// by the app, put in place and stored. And a caller as one zip file, written and read by the
// app's own archive code (fc_web_export_caller, fc_web_extract_caller: the desktop's rules
// for names, links and sizes), handed out by the phone's share sheet or as a download.
import { store, folder, filePattern as kStoredName, oneAtATime } from "./own_store.js";
import { rules, checkCaller } from "./new_caller_rules.js";
import { videoRefusal } from "./new_caller_media.js";

const FS = Module.FS;
export class Refusal extends Error {}  // bad input, said as it is

// ---- the callers kept, as the app reads them ---------------------------------------------
export const exists = (path) => FS.analyzePath(path).exists;
export function removeTree(path) {
  if (!exists(path)) return;
  if (FS.isDir(FS.stat(path).mode)) {
    for (const n of FS.readdir(path)) if (n !== "." && n !== "..") removeTree(path + "/" + n);
    FS.rmdir(path);
  } else {
    FS.unlink(path);
  }
}

// A caller's folder made whole in /own/callers/.<id>.partial by `fill` (its files, as
// [{name, bytes}]), read back by the app's profile reader and checked as this browser plays
// it (`refused` words their errors), put in place and stored in one transaction. `which` is
// {id} for a caller kept before (an edit), or {fresh}: a new caller, whose id `fresh` chooses
// from the ids stored now. Tabs of the page keep callers one at a time (oneAtATime), so the
// id is chosen against what another tab has just stored; a browser without that lock still
// never stores one caller in place of another (store.add refuses a taken id). The id when
// kept; else "", the message said, and the folders and the stored callers as they were (`say`
// is the screen's message).
export const partial = (id) => `${folder}/.${id}.partial`;
export const keep = (say, which, name, fill, refused) => oneAtATime(async () => {
  const id = which.id || which.fresh(await store.ids());
  const into = partial(id), final = `${folder}/${id}`, old = `${folder}/.${id}.old`;
  removeTree(into);
  let files;
  try {
    FS.mkdir(into);
    files = await fill(into);
    const t0 = performance.now();
    let problems = checkCaller(into);
    const read = performance.now() - t0;
    if (!problems) problems = await playRefusal(into);
    console.log(`page: new caller: ${name} checked in ${read.toFixed(1)} ms by the profile reader, ` +
                `${(performance.now() - t0 - read).toFixed(1)} ms by this browser's player`);
    if (problems) throw new Refusal(refused(problems, into, id));
  } catch (e) {
    removeTree(into);
    if (e instanceof Refusal) return say(e.message, true), "";
    return say(`${name} was not saved: it could not be written (${e.message || e.name}).`, true), "";
  }
  removeTree(old);
  if (exists(final)) FS.rename(final, old);
  FS.rename(into, final);
  try {
    const record = { id, files: files.map((x) => ({ name: x.name, blob: new Blob([x.bytes]) })) };
    await (which.id ? store.put(record) : store.add(record));
  } catch (e) {
    removeTree(final);
    if (exists(old)) FS.rename(old, final);
    return say(storageRefusal(name, id, e), true), "";
  }
  removeTree(old);
  Module.ccall("fc_web_callers_changed", null, [], []);
  if (navigator.storage && navigator.storage.persist)
    navigator.storage.persist().then((kept) => console.log("page: storage kept for good: " + kept), () => {});
  return id;
});

// The folder's video file as this browser plays it: the profile reader's error line when it
// cannot, "" when it can or there is none (a frames folder is the reader's alone).
async function playRefusal(dir) {
  let video;
  try {
    video = JSON.parse(new TextDecoder().decode(FS.readFile(`${dir}/caller.json`))).video;
  } catch (e) {
    return "";  // the reader has read it
  }
  if (typeof video !== "string" || !video || FS.isDir(FS.stat(`${dir}/${video}`).mode)) return "";
  const why = await videoRefusal(new Blob([FS.readFile(`${dir}/${video}`)]));
  return why ? `${dir}/caller.json: video: ${dir}/${video}: ${why}` : "";
}

function storageRefusal(name, id, e) {
  if (e && e.name === "ConstraintError")
    return `${name} was not saved: another tab of this page has just kept a caller as '${id}'. Save again to keep ` +
           "this one beside it.";
  const why = e && e.name === "QuotaExceededError"
    ? "this browser's storage for the page is full. Delete a caller or choose a shorter video, and save again"
    : `the browser's storage refused it (${(e && e.name) || "no reason given"})`;
  return `${name} was not saved: ${why}. Your other callers are as they were.`;
}

// ---- one zip -----------------------------------------------------------------------------
const kWork = "/tmp/fc-archive";  // the zips on their way in or out, removed at once

const work = (name) => {
  FS.mkdirTree(kWork);
  return `${kWork}/${name}`;
};
const drop = (path) => { if (FS.analyzePath(path).exists) FS.unlink(path); };

// The profile folder `dir` as a zip named `id`.zip; throws with the app's errors.
function zipOf(dir, id) {
  const zip = work(`${id}.zip`);
  try {
    const problems = Module.ccall("fc_web_export_caller", "string", ["string", "string"], [dir, zip]);
    if (problems) throw new Error(problems.split(zip).join(`${id}.zip`).split(dir + "/").join(""));
    return new File([FS.readFile(zip)], `${id}.zip`, { type: "application/zip" });
  } finally {
    drop(zip);
  }
}

// The zip handed to the phone's share sheet where it takes files, else downloaded. Resolves
// to how it went out ("shared", "downloaded"), or "" when the user closed the share sheet.
async function deliver(file) {
  if (navigator.canShare && navigator.canShare({ files: [file] })) {
    try {
      await navigator.share({ files: [file], title: file.name });
      return "shared";
    } catch (e) {
      if (e.name === "AbortError") return "";
      // a share sheet that refuses it: downloaded instead
    }
  }
  const a = Object.assign(document.createElement("a"), { href: URL.createObjectURL(file), download: file.name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  return "downloaded";
}

// The files below `dir`, as [{name, bytes}] with names relative to it.
function filesIn(dir, prefix = "") {
  const out = [];
  for (const n of FS.readdir(dir).filter((x) => x !== "." && x !== "..").sort()) {
    const path = `${dir}/${n}`;
    if (FS.isDir(FS.stat(path).mode)) out.push(...filesIn(path, prefix + n + "/"));
    else out.push({ name: prefix + n, bytes: FS.readFile(path) });
  }
  return out;
}

// The zip `file` extracted into the empty folder `into`: its files ([{name, bytes}]), or
// an Error whose message names the zip and the entry.
async function extract(file, into) {
  if (file.size > rules.zipBytes)
    throw new Error(`${file.name}: larger than ${rules.zipBytes / 2 ** 30} GiB (${file.size} bytes), more than a caller holds`);
  const zip = work("import.zip");
  FS.writeFile(zip, new Uint8Array(await file.arrayBuffer()));
  let refusal;
  try {
    refusal = Module.ccall("fc_web_extract_caller", "string", ["string", "string", "string"], [zip, file.name, into]);
  } finally {
    drop(zip);
  }
  if (refusal) throw new Error(refusal);
  const files = filesIn(into);
  const odd = files.find((f) => !kStoredName.test(f.name));
  if (odd) throw new Error(`${file.name}: entry '${odd.name}': a name this page cannot keep (letters, digits, ` +
                           `".", "_" and "-", at most 64 of them, in one folder at most)`);
  return files;
}

// The profile reader's errors about the folder `into` said of the zip it came from, as the
// desktop says them: "INTO/caller.json: photo: INTO/photo.png: what" is
// "ZIP: caller.json: photo: photo.png: what".
const inZip = (problems, into, shown) =>
  problems.split("\n").map((line) => (line.startsWith(into + "/") ? `${shown}: ${line.slice(into.length + 1)}` : line)
    .split(into + "/").join("").split(into).join(shown)).join("\n");

// The screen's "Export caller" button and "Import caller" field; `screen` is what they use
// of new_caller.js (its keeping of a caller, its messages, its list of own callers).
export function controls(screen) {
  const { say } = screen;
  const exportButton = Object.assign(document.createElement("button"), { type: "button", textContent: "Export caller" });
  const input = Object.assign(document.createElement("input"), { type: "file", accept: ".zip,application/zip" });
  exportButton.addEventListener("click", () => exportCaller(screen.chosen()).catch((e) => say(e.message, true)));
  input.addEventListener("change", () => {
    const file = input.files[0];
    input.value = "";
    if (file) importCaller(file).catch((e) => say(`${file.name} was not imported: ${e.message || e.name}.`, true));
  });

  // `chosen` is {id, dir}: one of the user's callers or a bundled one.
  async function exportCaller({ id, dir }) {
    const c = screen.readOwn(id, dir.slice(0, dir.lastIndexOf("/")));
    if (!c) return say(`The caller '${id}' cannot be read.`, true);
    let file;
    const t0 = performance.now();
    try {
      file = zipOf(dir, id);
    } catch (e) {
      return say(`${c.name} was not exported:\n${e.message}`, true);
    }
    const made = Math.round(performance.now() - t0);
    const how = await deliver(file);
    console.log(`page: new caller: ${c.name} exported as ${file.name} (${file.size} bytes, made in ${made} ms, ` +
                `${how || "not shared"})`);
    if (how) say(`${c.name} ${how} as ${file.name}.`);
  }

  async function importCaller(file) {
    const t0 = performance.now();
    const fresh = (stored) => screen.newId(file.name.replace(/\.zip$/i, ""), stored);
    const id = await screen.keep({ fresh }, file.name, async (into) => {
      try {
        return await extract(file, into);
      } catch (e) {
        throw new Refusal(`${file.name} was not imported:\n${e.message}`);
      }
    }, (problems, into) => `${file.name} was not imported:\n` + inZip(problems, into, file.name));
    if (!id) return;
    const name = (screen.readOwn(id) || {}).name || id;
    console.log(`page: new caller: ${name} imported from ${file.name} as ${id} in ${Math.round(performance.now() - t0)} ms`);
    screen.listOwn();
    say(`${name} imported from ${file.name}. Find them in the menu with Next caller.`);
  }

  return { exportButton, importField: screen.field("Import caller", input) };
}

