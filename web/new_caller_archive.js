// A caller as one zip file, for the "New caller" screen (new_caller.js): written and read by
// the app's own archive code (fc_web_export_caller, fc_web_extract_caller: the desktop's
// rules for names, links and sizes), handed out by the phone's share sheet or as a download.
"use strict";

(() => {
  const FS = Module.FS;
  const kWork = "/tmp/fc-archive";  // the zips on their way in or out, removed at once
  // The largest zip a caller makes: a 2 GiB video and 512 MiB of the rest.
  const kMaxZipBytes = 2.5 * 1024 ** 3;
  // The names a stored caller's files can have (app.js reads no others back): a plain file
  // name, or one in a folder (a frames folder's PNG frames).
  const kStoredName = /^([A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}\/)?[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}$/;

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
    if (file.size > kMaxZipBytes)
      throw new Error(`${file.name}: larger than 2.5 GiB (${file.size} bytes), more than a caller holds`);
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
  function controls(screen) {
    const { say, Refusal } = screen;
    const exportButton = Object.assign(document.createElement("button"), { type: "button", textContent: "Export caller" });
    const input = Object.assign(document.createElement("input"), { type: "file", accept: ".zip,application/zip" });
    exportButton.addEventListener("click", () => exportCaller(screen.chosen()).catch((e) => say(e.message, true)));
    input.addEventListener("change", () => {
      const file = input.files[0];
      input.value = "";
      if (file) importCaller(file).catch((e) => say(`${file.name} was not imported: ${e.message || e.name}.`, true));
    });

    async function exportCaller(id) {
      const c = screen.readOwn(id);
      if (!c) return say(`The caller '${id}' cannot be read.`, true);
      let file;
      try {
        file = zipOf(`${window.fcOwn.folder}/${id}`, id);
      } catch (e) {
        return say(`${c.name} was not exported:\n${e.message}`, true);
      }
      const how = await deliver(file);
      console.log(`page: new caller: ${c.name} exported as ${file.name} (${file.size} bytes, ${how || "not shared"})`);
      if (how) say(`${c.name} ${how} as ${file.name}.`);
    }

    async function importCaller(file) {
      const id = screen.newId(file.name.replace(/\.zip$/i, ""));
      const kept = await screen.keep(id, file.name, async (into) => {
        try {
          return await extract(file, into);
        } catch (e) {
          throw new Refusal(`${file.name} was not imported:\n${e.message}`);
        }
      }, (problems) => `${file.name} was not imported:\n` + inZip(problems, screen.partial(id), file.name));
      if (!kept) return;
      const name = (screen.readOwn(id) || {}).name || id;
      console.log(`page: new caller: ${name} imported from ${file.name} as ${id}`);
      screen.listOwn();
      say(`${name} imported from ${file.name}. Find them in the menu with Next caller.`);
    }

    return { exportButton, importField: screen.field("Import caller", input) };
  }

  window.fcCallerArchive = { controls };
})();
