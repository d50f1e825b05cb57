// The "New caller" screen: a form over the canvas that makes, edits and deletes the user's
// own callers. Fetched when first opened (app.js). A saved caller is a profile folder as
// `fakecall caller new` writes it (caller.json, photo, video, ringtone, greeting.wav,
// answerN.wav): written into /own/callers/.<id>.partial, read back by the app's own profile
// reader (its errors shown as they are), renamed into place and stored (own_store.js) in one
// transaction; any failure puts the folders back as they were.
import { store, folder, idPattern } from "./own_store.js";
import * as media from "./new_caller_media.js";
import { Refusal, exists, removeTree, keep as keepCaller, controls } from "./new_caller_archive.js";
import { rules, callerId } from "./new_caller_rules.js";

const FS = Module.FS, { extOf, mb } = media;
// keeping a caller, as its own screen and an imported zip do (new_caller_archive.js)
const keep = (...args) => keepCaller(say, ...args);
const kMessages = rules.messages;
const kMaxRecordS = 60;   // a recording stops by itself
const kMaxVideoS = 60;    // as a recording, a video recorded here
const kLangs = ["en-GB", "en-US", "de-DE", "es-ES", "fr-FR", "it-IT", "nl-NL", "pt-BR"];
const kRingtone = "/content/sounds/ringtone.wav";

// ---- building the form ----------------------------------------------------------------
const el = (tag, props = {}, ...children) => {
  const e = Object.assign(document.createElement(tag), props);
  for (const c of children) e.append(c);
  return e;
};
let nextId = 1;
// A control with its visible label (its accessible name).
const field = (label, control) => {
  control.id = control.id || "nc-" + nextId++;
  return el("div", { className: "nc-field" }, el("label", { htmlFor: control.id, textContent: label }), control);
};
// A text control with a cap (its maxLength) says how many characters are left once fewer
// than a fifth of the cap (at least 10) are.
const capped = (label, control) => {
  const note = el("div", { className: "nc-note", hidden: true });
  const update = () => {
    const left = control.maxLength - control.value.length;
    note.hidden = left > Math.max(10, Math.floor(control.maxLength / 5));
    note.textContent = left === 1 ? "1 character left" : `${left} characters left`;
  };
  control.addEventListener("input", update);
  control.capNote = note;
  control.updateCap = update;
  const box = field(label, control);
  box.append(note);
  return box;
};
const select = (options) => el("select", {}, ...options.map(([value, text]) => el("option", { value, textContent: text })));

const style = el("style", { textContent: `
  #nc { position: fixed; inset: 0; z-index: 3; overflow-y: auto; background: #111; color: #eee;
        font: 16px/1.4 sans-serif; padding: 16px 16px 80px; box-sizing: border-box;
        width: 100%; height: 100%; max-width: none; max-height: none; margin: 0; border: 0; }
  #nc::backdrop { background: #000; }
  #nc[hidden] { display: none; }
  #nc h1 { font-size: 22px; margin: 0 0 12px; }
  #nc .nc-field { margin: 10px 0; display: flex; flex-direction: column; gap: 4px; }
  #nc .nc-field[hidden], #nc div[hidden] { display: none; }
  #nc input, #nc select, #nc button { font: inherit; }
  #nc input[type=text], #nc input[type=number], #nc select { padding: 8px; border-radius: 8px; border: 1px solid #555;
        background: #222; color: #eee; }
  #nc fieldset { border: 1px solid #333; border-radius: 10px; margin: 12px 0; padding: 4px 12px; }
  #nc button { padding: 10px 16px; border-radius: 20px; border: 0; background: #333; color: #fff; margin: 4px 4px 4px 0; }
  #nc button.nc-main { background: #2a6df4; }
  #nc .nc-note { color: #aaa; font-size: 14px; }
  #nc .nc-preview { width: 40%; border-radius: 10px; transform: scaleX(-1); display: block; }
  #nc .nc-preview[hidden] { display: none; }
  #nc #nc-status { white-space: pre-wrap; }
  #nc #nc-status.error { background: #8a1c1c; color: #fff; padding: 12px; border-radius: 10px; }` });

// A voice for the greeting or an answer: none, recorded, or spoken by the browser's voices.
// The greeting's spoken words are its own (`text`); an answer's are the answer.
function voicePicker(title, text) {
  const modes = [["none", "None"], ["record", "Recorded"], ["speak", "Spoken by the phone"]];
  const v = { mode: select(modes), wav: null, recording: null, title };
  v.record = el("button", { type: "button", textContent: "Record " + title });
  v.note = el("span", { className: "nc-note" });
  // The phone's own language first chosen (navigator.language), listed when it is not.
  const own = navigator.language || "en-GB";
  v.lang = select([...new Set([own, ...kLangs])].map((l) => [l, l]));
  v.lang.value = own;
  v.voice = select([["", "The phone's voice for the language"]]);
  v.recordRow = el("div", {}, v.record, v.note);
  v.speakRow = el("div", {}, field(title + " language", v.lang), field(title + " name", v.voice));
  if (text) {
    v.text = el("input", { type: "text", maxLength: rules.greetingChars });
    v.speakRow.prepend(capped(text, v.text));
  }
  const show = () => {
    v.recordRow.hidden = v.mode.value !== "record";
    v.speakRow.hidden = v.mode.value !== "speak";
  };
  v.mode.addEventListener("change", show);
  v.lang.addEventListener("change", () => fillVoices(v));
  v.record.addEventListener("click", () => record(v));
  v.show = show;
  v.box = el("div", {}, field(title, v.mode), v.recordRow, v.speakRow);
  show();
  return v;
}

function fillVoices(v) {
  const voices = "speechSynthesis" in window ? speechSynthesis.getVoices() : [];
  const langs = [...new Set([...voices.map((x) => x.lang), ...kLangs])].sort();
  const lang = v.lang.value || (navigator.language || "en-GB");
  v.lang.replaceChildren(...langs.map((l) => el("option", { value: l, textContent: l })));
  v.lang.value = langs.includes(lang) ? lang : langs[0];
  const keep = v.voice.value;
  v.voice.replaceChildren(el("option", { value: "", textContent: "The phone's voice for the language" }),
                          ...voices.filter((x) => x.lang === v.lang.value).map((x) => el("option", { value: x.name, textContent: x.name })));
  v.voice.value = [...v.voice.options].some((o) => o.value === keep) ? keep : "";
}

const f = {};  // the form's controls
function build() {
  f.status = el("div", { id: "nc-status", role: "status" });
  f.own = select([]);
  f.edit = el("button", { type: "button", textContent: "Edit caller" });
  f.remove = el("button", { type: "button", textContent: "Delete caller" });
  const archive = controls({ field, say, keep, newId, readOwn, listOwn, chosen });
  f.ownBox = el("div", {}, field("Your callers", f.own), f.edit, f.remove, archive.exportButton);
  f.name = el("input", { type: "text", maxLength: rules.nameChars, autocomplete: "off" });
  f.label = el("input", { type: "text", maxLength: rules.labelChars, autocomplete: "off" });
  f.photo = el("input", { type: "file", accept: "image/*" });
  f.photo.setAttribute("capture", "user");
  f.photoNote = el("div", { className: "nc-note" });
  f.video = el("input", { type: "file", accept: "video/*" });
  f.videoNote = el("div", { className: "nc-note" });
  f.recordVideo = el("button", { type: "button", textContent: "Record video" });
  f.recordVideo.addEventListener("click", () => recordVideo());
  f.preview = el("video", { muted: true, playsInline: true, hidden: true, className: "nc-preview" });
  f.greeting = voicePicker("Greeting voice", "Greeting words");
  f.messages = [];
  const list = el("div");
  for (let i = 1; i <= kMessages; i++) {
    const m = { ask: el("input", { type: "text", maxLength: rules.askChars }),
                answer: el("input", { type: "text", maxLength: rules.answerChars }),
                voice: voicePicker(`Message ${i} voice`) };
    m.box = el("fieldset", { hidden: i > 2 }, capped(`Message ${i} ask`, m.ask), capped(`Message ${i} answer`, m.answer), m.voice.box);
    f.messages.push(m);
    list.append(m.box);
  }
  f.more = el("button", { type: "button", textContent: "Add message" });
  f.more.addEventListener("click", () => {
    const hidden = f.messages.find((m) => m.box.hidden);
    if (hidden) hidden.box.hidden = false;
    f.more.hidden = !f.messages.some((m) => m.box.hidden);
  });
  f.ringFor = el("input", { type: "number", min: rules.ringFor.min, max: rules.ringFor.max, step: 1,
                            value: rules.ringFor.default });
  f.ringtone = select([["bundled", "The bundled ringtone"], ["none", "None"], ["file", "From a file"]]);
  f.ringFile = el("input", { type: "file", accept: "audio/*" });
  f.ringFileBox = field("Ringtone file", f.ringFile);
  f.ringtone.addEventListener("change", () => { f.ringFileBox.hidden = f.ringtone.value !== "file"; });
  f.ringFileBox.hidden = true;
  f.save = el("button", { type: "button", className: "nc-main", textContent: "Save caller" });
  f.close = el("button", { type: "button", textContent: "Close" });
  f.title = el("h1", { id: "nc-title", textContent: "New caller" });
  // A modal dialog: the menu behind it is out of reach, Escape closes it, and Close comes first.
  f.root = el("dialog", { id: "nc", hidden: true }, f.close, f.title, f.ownBox, archive.importField, capped("Name", f.name),
              capped("Label or number", f.label), field("Photo", f.photo),
              f.photoNote, field("Video", f.video), f.recordVideo, f.preview, f.videoNote, f.greeting.box, list, f.more,
              field("Ring time (seconds)", f.ringFor), field("Ringtone", f.ringtone), f.ringFileBox, f.status, f.save);
  f.root.setAttribute("aria-labelledby", "nc-title");
  f.root.addEventListener("close", () => { if (!f.root.hidden) close(); });  // Escape, as Close
  // Keys typed here are the form's: the app's canvas listens on the window.
  for (const ev of ["keydown", "keyup", "keypress"]) f.root.addEventListener(ev, (e) => e.stopPropagation());
  f.save.addEventListener("click", () => save().catch((e) => say("Not saved: " + e.message, true)));
  f.close.addEventListener("click", close);
  f.edit.addEventListener("click", () => edit(chosen().id));
  f.remove.addEventListener("click", () => remove(chosen().id));
  f.own.addEventListener("change", chose);
  f.photo.addEventListener("change", () => checkPhoto().catch((e) => say(e.message, true)));
  f.video.addEventListener("change", () => checkVideo(f.video.files[0]).catch((e) => say(e.message, true)));
  if ("speechSynthesis" in window) speechSynthesis.addEventListener("voiceschanged", () => forVoices(fillVoices));
  forVoices(fillVoices);
  document.head.append(style);
  document.body.append(f.root);
}
const forVoices = (fn) => [f.greeting, ...f.messages.map((m) => m.voice)].forEach(fn);
function say(text, isError) {
  f.status.textContent = text;
  f.status.className = isError ? "error" : "";
  f.status.setAttribute("role", isError ? "alert" : "status");
  if (isError) console.warn("page: new caller: " + text);
  else if (text) console.log("page: new caller: " + text);
}

// ---- the callers kept, as the app reads them ---------------------------------------------
function readOwn(id, dir = folder) {
  try {
    return JSON.parse(new TextDecoder().decode(FS.readFile(`${dir}/${id}/caller.json`)));
  } catch (e) {
    return null;
  }
}
const ownIds = () => FS.readdir(folder).filter((n) => idPattern.test(n)).sort();

// The bundled callers, as the menu shows them after a build: exported, never edited here.
const kBundled = "/content/callers", kBundledValue = "bundled:";
const bundledIds = () => (exists(kBundled) ? FS.readdir(kBundled).filter((n) => idPattern.test(n) &&
                                              exists(`${kBundled}/${n}/caller.json`)).sort() : []);
// The caller chosen in "Your callers": its id, its folder and whether it came with the app.
function chosen() {
  const v = f.own.value || "";
  const bundled = v.startsWith(kBundledValue), id = bundled ? v.slice(kBundledValue.length) : v;
  return { id, dir: `${bundled ? kBundled : folder}/${id}`, bundled };
}

function listOwn() {
  const ids = ownIds(), bundled = bundledIds();
  const nameIn = (dir, id) => (readOwn(id, dir) || {}).name || id;
  f.own.replaceChildren(...ids.map((id) => el("option", { value: id, textContent: nameIn(folder, id) })));
  if (bundled.length)
    f.own.append(el("optgroup", { label: "Bundled callers" }, ...bundled.map((id) =>
      el("option", { value: kBundledValue + id, textContent: nameIn(kBundled, id) }))));
  f.ownBox.hidden = ids.length + bundled.length === 0;
  chose();
}
// Edit and Delete are for the user's own callers only.
function chose() {
  const { bundled } = chosen();
  f.edit.disabled = f.remove.disabled = bundled || !f.own.value;
}

let editing = null;  // the id of the caller being edited, or null for a new one
let photo = null;    // {bytes, ext} checked, or null
let video = null;
let videoRecording = null;  // the front camera's recording, while it runs

function reset() {
  editing = null;
  photo = video = null;
  f.title.textContent = "New caller";
  for (const c of [f.name, f.label, f.photo, f.video, f.ringFile]) c.value = "";
  for (const c of f.root.querySelectorAll("input")) if (c.updateCap) c.updateCap();
  f.photoNote.textContent = f.videoNote.textContent = "";
  f.messages.forEach((m, i) => {
    m.ask.value = m.answer.value = "";
    m.box.hidden = i > 1;
    resetVoice(m.voice);
  });
  f.more.hidden = false;
  resetVoice(f.greeting);
  f.ringFor.value = rules.ringFor.default;
  const kept = f.ringtone.querySelector("option[value=kept]");
  if (kept) kept.remove();
  f.keptRingtone = null;
  f.ringtone.value = "bundled";
  f.ringFileBox.hidden = true;
}
function resetVoice(v) {
  if (v.text) v.text.value = "";
  v.mode.value = "none";
  v.wav = null;
  v.note.textContent = "";
  v.show();
}

export function open() {
  if (!f.root) build();
  reset();
  listOwn();
  say("");
  f.root.hidden = false;
  if (!f.root.open) f.root.showModal();
  f.name.focus({ preventScroll: true });
}
export function close() {
  if (f.root) {
    f.root.hidden = true;
    if (f.root.open) f.root.close();
  }
  for (const v of [f.greeting, ...f.messages.map((m) => m.voice)]) if (v.recording) v.recording.stop();
  if (videoRecording) videoRecording.stop();
}

// A kept caller in the form: its files are kept unless they are replaced.
function edit(id) {
  const c = readOwn(id);
  if (!c) return say(`The caller '${id}' cannot be read.`, true);
  reset();
  editing = id;
  f.title.textContent = "Edit caller";
  const dir = `${folder}/${id}`;
  const kept = (name) => (name ? FS.readFile(`${dir}/${name}`) : null);
  f.name.value = c.name || "";
  f.label.value = c.label || "";
  photo = { bytes: kept(c.photo), ext: extOf(c.photo) };
  f.photoNote.textContent = "Kept: " + c.photo;
  if (c.video) {
    video = { bytes: kept(c.video), ext: extOf(c.video) };
    f.videoNote.textContent = "Kept: " + c.video;
  }
  if (c.greeting) {
    f.greeting.wav = kept(c.greeting);
    f.greeting.mode.value = "record";
    f.greeting.note.textContent = "Kept";
  } else if (c.greetingSpeak) {
    f.greeting.mode.value = "speak";
    f.greeting.text.value = c.greetingSpeak.text;
    keptSpeech(f.greeting, c.greetingSpeak);
  }
  f.greeting.show();
  (c.messages || []).slice(0, kMessages).forEach((msg, i) => {
    const m = f.messages[i];
    m.box.hidden = false;
    m.ask.value = msg.ask || "";
    m.answer.value = msg.answer || "";
    if (msg.voice) {
      m.voice.mode.value = "record";
      m.voice.wav = kept(msg.voice);
      m.voice.note.textContent = "Kept";
    } else if (msg.speak) {
      m.voice.mode.value = "speak";
      keptSpeech(m.voice, msg.speak);
    }
    m.voice.show();
  });
  f.ringFor.value = c.ringFor || rules.ringFor.default;
  if (c.ringtone) {
    f.ringtone.value = "kept";
    if (!f.ringtone.querySelector("option[value=kept]")) f.ringtone.append(el("option", { value: "kept", textContent: "Kept: " + c.ringtone }));
    f.keptRingtone = { bytes: kept(c.ringtone), ext: extOf(c.ringtone) };
  } else {
    f.ringtone.value = "none";
  }
  for (const i of f.root.querySelectorAll("input")) if (i.updateCap) i.updateCap();
  say(`Editing ${c.name}: change what you like and save.`);
}

function keptSpeech(v, speak) {
  if (![...v.lang.options].some((o) => o.value === speak.lang)) v.lang.append(el("option", { value: speak.lang, textContent: speak.lang }));
  v.lang.value = speak.lang;
  fillVoices(v);
  v.voice.value = speak.voice || "";
}

async function remove(id) {
  const c = readOwn(id);
  if (!c || !confirm(`Delete ${c.name}?`)) return;
  try {
    await store.remove(id);
  } catch (e) {
    return say(`${c.name} was not deleted: the browser's storage refused it (${e.name}).`, true);
  }
  removeTree(`${folder}/${id}`);
  Module.ccall("fc_web_callers_changed", null, [], []);
  reset();
  listOwn();
  say(`${c.name} deleted.`);
}

// ---- the photo and the video, as this browser decodes them ---------------------------
async function checkPhoto() {
  photo = null;
  f.photoNote.textContent = "";
  const file = f.photo.files[0];
  if (!file) return;
  try {
    photo = await media.photoOf(file);
  } catch (e) {
    f.photo.value = "";
    throw e;
  }
  f.photoNote.textContent = photo.note;
  say("");
}

async function checkVideo(file) {
  video = null;
  f.videoNote.textContent = "";
  if (!file) return;
  try {
    video = await media.videoOf(file);
  } catch (e) {
    f.video.value = "";
    throw e;
  }
  f.videoNote.textContent = video.note;
  say("");
}

// A video of the front camera and the microphone, in place of a file.
async function recordVideo() {
  if (videoRecording) return videoRecording.stop();
  try {
    videoRecording = await media.startRecording(true, kMaxVideoS, f.preview);
  } catch (e) {
    return say(`Video: not recorded: ${media.deviceRefusal(e, "camera")}.`, true);
  }
  f.preview.hidden = false;
  f.recordVideo.textContent = "Stop video";
  const blob = await videoRecording.done;
  videoRecording = null;
  f.preview.hidden = true;
  f.recordVideo.textContent = "Record video";
  f.video.value = "";
  const ext = /mp4/.test(blob.type) ? "mp4" : "webm";
  await checkVideo(new File([blob], "recorded." + ext, { type: blob.type })).catch((e) => say(e.message, true));
}

// ---- voices: recorded with the microphone, kept as WAV -----------------------------------
async function record(v) {
  if (v.recording) return v.recording.stop();
  try {
    v.recording = await media.startRecording(false, kMaxRecordS);
  } catch (e) {
    return say(`${v.title}: not recorded: ${media.deviceRefusal(e, "microphone")}.`, true);
  }
  v.record.textContent = "Stop recording";
  v.note.textContent = "Recording…";
  const blob = await v.recording.done;
  v.recording = null;
  v.record.textContent = "Record " + v.title;
  try {
    const audio = await media.decode(await blob.arrayBuffer());
    v.wav = media.wavOf(audio);
    v.note.textContent = `Recorded ${audio.duration.toFixed(1)} s`;
    console.log(`page: new caller: ${v.title} recorded, ${audio.duration.toFixed(2)} s`);
  } catch (e) {
    v.note.textContent = "";
    say(`${v.title}: the recording could not be decoded (${e.name}); record it again.`, true);
  }
}

// ---- saving ------------------------------------------------------------------------------

// What the form says, as caller.json and its files ([{name, bytes}]). Only what the form
// itself lacks is refused here (a photo or a recording not made yet); the texts and numbers
// are the profile reader's to refuse, as it refuses them everywhere.
async function profileOf() {
  const name = f.name.value.trim();
  if (!photo) throw new Refusal("Photo: choose a photo of the caller.");
  const files = [{ name: "photo." + photo.ext, bytes: photo.bytes }];
  const doc = { name, photo: files[0].name };
  if (f.label.value.trim()) doc.label = f.label.value.trim();
  if (video) files.push({ name: "video." + video.ext, bytes: video.bytes });
  if (video) doc.video = files[files.length - 1].name;
  const ring = await ringtone();
  if (ring) {
    files.push({ name: "ringtone." + ring.ext, bytes: ring.bytes });
    doc.ringtone = files[files.length - 1].name;
  }
  if (f.greeting.mode.value === "record") {
    if (!f.greeting.wav) throw new Refusal("Greeting voice: record it, or choose None.");
    files.push({ name: "greeting.wav", bytes: f.greeting.wav });
    doc.greeting = "greeting.wav";
  } else if (f.greeting.mode.value === "speak") {
    const text = f.greeting.text.value.trim();
    if (!text) throw new Refusal("Greeting words: give the words to speak, or choose another greeting voice.");
    doc.greetingSpeak = { text, lang: f.greeting.lang.value, voice: f.greeting.voice.value || null };
  }
  // An empty or unreadable field is 0 (the input gives "" for what is no number).
  doc.ringFor = Number(f.ringFor.value);
  doc.messages = [];
  f.messages.forEach((m, i) => {
    const ask = m.ask.value.trim(), answer = m.answer.value.trim();
    if (!ask && !answer) return;
    const msg = { ask, answer, voice: null };
    if (m.voice.mode.value === "record") {
      if (!m.voice.wav) throw new Refusal(`Message ${i + 1} voice: record it, or choose None.`);
      msg.voice = `answer${doc.messages.length + 1}.wav`;
      files.push({ name: msg.voice, bytes: m.voice.wav });
    } else if (m.voice.mode.value === "speak") {
      msg.speak = { lang: m.voice.lang.value, voice: m.voice.voice.value || null };
    }
    doc.messages.push(msg);
  });
  files.push({ name: "caller.json", bytes: new TextEncoder().encode(JSON.stringify(doc, null, 2) + "\n") });
  return { name, files };
}

async function ringtone() {
  const choice = f.ringtone.value;
  if (choice === "none") return null;
  if (choice === "kept") return f.keptRingtone;
  if (choice === "bundled") return { bytes: FS.readFile(kRingtone), ext: "wav" };
  const file = f.ringFile.files[0];
  if (!file) throw new Refusal("Ringtone file: choose one, or another ringtone.");
  try {
    return { bytes: media.wavOf(await media.decode(await file.arrayBuffer())), ext: "wav" };
  } catch (e) {
    throw new Refusal(`Ringtone file: this browser cannot play '${file.name}'. Choose another sound file.`);
  }
}

// A new caller's id from its name, as the app makes one, not taken by a bundled caller, an
// own caller of this tab or one `stored` (by any tab).
function newId(name, stored = []) {
  return callerId(name, new Set([...ownIds(), ...(exists(kBundled) ? FS.readdir(kBundled) : []), ...stored]));
}

async function save() {
  const t0 = performance.now();
  let made;
  try {
    made = await profileOf();
  } catch (e) {
    if (e instanceof Refusal) return say(e.message, true);
    throw e;
  }
  const shown = made.name || "The caller";
  const which = editing ? { id: editing } : { fresh: (stored) => newId(made.name, stored) };
  const id = await keep(which, shown, (into) => {
    for (const file of made.files) FS.writeFile(`${into}/${file.name}`, file.bytes);
    return made.files;
  }, (problems, into, kept) => `${shown} cannot be saved:\n` + problems.split(`${into}/`).join(`${folder}/${kept}/`));
  if (!id) return;
  const bytes = made.files.reduce((s, x) => s + x.bytes.length, 0);
  console.log(`page: new caller: ${made.name} saved as ${id} (${made.files.length} files, ${mb(bytes)}) in ` +
              `${Math.round(performance.now() - t0)} ms`);
  reset();
  listOwn();
  say(`${made.name} saved. Find them in the menu with Next caller.`);
}

