// The page around fakecall.wasm: checks what the browser has, gives the app its browser
// services (`fcWeb`: cameras, the camera prompt, share, clipboard, new tabs, wake lock),
// resumes the sound on the first touch, and says on the page what went wrong, if anything.
// The page's entry module; `fcWeb` (and schedule.js's `fcSchedule`) stay on the window, as
// the app's code calls them from there.
import { store as ownStore, folder as kOwnCallers, idPattern as kOwnId, filePattern as kOwnFile } from "./own_store.js";
import { beforeMain as scheduleBeforeMain } from "./schedule.js";

(() => {
  const message = document.getElementById("message");
  let started = false;
  const marks = { script: 0, files: 0, main: 0 };  // ms after navigation, for the console

  function say(text, isError) {
    message.textContent = text;
    message.className = isError ? "error" : "";
    message.hidden = !text;
  }

  function fail(text) {
    console.error("page: " + text);
    say(text, true);
  }

  // ---- what the browser must have -------------------------------------------------------
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  const missing = [];
  if (typeof WebAssembly !== "object") missing.push("WebAssembly");
  if (!AudioContextClass) missing.push("WebAudio");
  // (No WebGL is reported by the app itself when it cannot draw: probing for it here would
  // cost a drawing context of its own on every start.)
  if (missing.length) {
    fail("This browser lacks " + missing.join(" and ") + ", which fakecall needs. " +
         "Try a current Chrome, Firefox or Safari.");
    return;
  }

  // ---- cameras ------------------------------------------------------------------------------
  let permission = "prompt";  // prompt | pending | granted | denied
  let cameraEntries = [];     // [{label, id, facing}] in the browser's order
  const media = navigator.mediaDevices;

  async function refreshCameras() {
    if (!media || !media.enumerateDevices) {
      cameraEntries = [];
      return;
    }
    try {
      const inputs = (await media.enumerateDevices()).filter((d) => d.kind === "videoinput");
      if (permission === "denied") {
        cameraEntries = [];
      } else if (inputs.length && inputs.every((d) => !d.deviceId)) {
        // Before the permission the browser hides which camera is which: offer them by
        // facing, and let the browser pick the device.
        cameraEntries = [{ label: "Front camera", id: "", facing: ["user"] }];
        if (inputs.length > 1) cameraEntries.push({ label: "Back camera", id: "", facing: ["environment"] });
      } else {
        cameraEntries = inputs.map((d) => {
          const caps = typeof d.getCapabilities === "function" ? d.getCapabilities() : {};
          return { label: d.label || "", id: d.deviceId, facing: caps.facingMode || [] };
        });
      }
    } catch (e) {
      console.warn("page: the camera list is not readable: " + e.name);
      cameraEntries = [];
    }
  }

  const cameras = new Map();
  let nextCamera = 1;
  const hasFrameCallback = "requestVideoFrameCallback" in HTMLVideoElement.prototype;
  // Larger pictures are scaled down before they are copied: a self view needs no more, and
  // each picture is read back from a canvas and copied into the app every frame it changes.
  const kLongestSide = 640;

  function stopStream(stream) {
    for (const t of stream.getTracks()) t.stop();
  }

  function cameraOpen(id, front, width, height) {
    if (!media || !media.getUserMedia) return 0;
    const handle = nextCamera++;
    const video = document.createElement("video");
    video.muted = true;
    video.playsInline = true;
    const cam = { video, stream: null, fresh: false, lastTime: -1, canvas: null, ctx: null, pixels: null,
                  w: 0, h: 0, ready: false, copying: false, spare: null, reader: null, closed: false };
    cameras.set(handle, cam);
    // A 16:9 picture in the orientation of the requested size (the screen's): a phone held
    // upright films upright, and a desktop browser crops its webcam's picture to match.
    const long = Math.min(Math.max(width, height), kLongestSide), short = Math.round(long * 9 / 16);
    const portrait = height > width;
    const constraints = id ? { deviceId: { exact: id } } : { facingMode: front ? "user" : "environment" };
    constraints.width = { ideal: portrait ? short : long };
    constraints.height = { ideal: portrait ? long : short };
    if (permission !== "granted") permission = "pending";
    media.getUserMedia({ video: constraints, audio: false }).then((stream) => {
      permission = "granted";
      refreshCameras();
      if (cam.closed) return stopStream(stream);
      cam.stream = stream;
      if (hasTrackProcessor) return readFrames(cam, stream.getVideoTracks()[0]);
      video.srcObject = stream;
      video.play().catch((e) => console.warn("page: the camera picture does not play: " + e.name));
      if (hasFrameCallback) {
        const onFrame = () => {
          if (cam.closed) return;
          cam.fresh = true;
          video.requestVideoFrameCallback(onFrame);
        };
        video.requestVideoFrameCallback(onFrame);
      }
    }).catch((e) => {
      console.warn("page: camera not opened: " + e.name + (e.message ? ": " + e.message : ""));
      permission = e.name === "NotAllowedError" || e.name === "SecurityError" ? "denied" : "prompt";
    });
    return handle;
  }

  // Where the browser hands out the camera's own frames (MediaStreamTrackProcessor), they
  // are converted to RGBA straight from the capture, at the camera's frame rate; no <video>
  // is drawn or read back. Frames that arrive while one is being converted are dropped.
  const hasTrackProcessor = typeof MediaStreamTrackProcessor === "function" && typeof VideoFrame === "function" &&
                            "copyTo" in VideoFrame.prototype;

  async function readFrames(cam, track) {
    const reader = new MediaStreamTrackProcessor({ track }).readable.getReader();
    cam.reader = reader;
    for (;;) {
      let next;
      try {
        next = await reader.read();
      } catch (e) {
        return;
      }
      if (next.done || cam.closed) {
        if (next.value) next.value.close();
        return;
      }
      const frame = next.value;
      if (cam.copying) {
        frame.close();
        continue;
      }
      copyFrame(cam, frame);
    }
  }

  function copyFrame(cam, frame) {
    // copyTo hands over the visible part of the frame at the camera's own resolution (the
    // display size may be scaled from it).
    const rect = frame.visibleRect;
    const w = rect ? rect.width : frame.codedWidth, h = rect ? rect.height : frame.codedHeight;
    let size;
    try {
      size = frame.allocationSize({ format: "RGBA" });
    } catch (e) {
      frame.close();
      return false;
    }
    const buffer = cam.spare && cam.spare.length === size ? cam.spare : new Uint8Array(size);
    cam.copying = true;
    frame.copyTo(buffer, { format: "RGBA" }).then(() => {
      cam.spare = cam.pixels;
      cam.pixels = buffer;
      cam.w = w;
      cam.h = h;
      cam.ready = true;
    }, (e) => console.warn("page: camera picture lost: " + e.name)).finally(() => {
      frame.close();
      cam.copying = false;
    });
    return true;
  }

  // Elsewhere the <video> is drawn into a canvas and read back, on each new picture.
  function grab(cam) {
    const vw = cam.video.videoWidth, vh = cam.video.videoHeight;
    const s = Math.min(1, kLongestSide / Math.max(vw, vh));
    const w = Math.max(1, Math.round(vw * s)), h = Math.max(1, Math.round(vh * s));
    if (!cam.canvas || cam.canvas.width !== w || cam.canvas.height !== h) {
      cam.canvas = document.createElement("canvas");
      cam.canvas.width = w;
      cam.canvas.height = h;
      cam.ctx = cam.canvas.getContext("2d", { willReadFrequently: true });
    }
    cam.ctx.drawImage(cam.video, 0, 0, w, h);
    cam.pixels = cam.ctx.getImageData(0, 0, w, h).data;
    cam.w = w;
    cam.h = h;
    cam.ready = true;
  }

  // True when a new picture is ready (then read by cameraSize and cameraPixels), upright.
  function cameraPoll(handle) {
    const cam = cameras.get(handle);
    if (!cam || !cam.stream) return 0;
    if (cam.reader) {
      // frames arrive by themselves
    } else if (cam.video.readyState < 2 || !cam.video.videoWidth) {
      return 0;
    } else if (hasFrameCallback) {
      if (cam.fresh) {
        cam.fresh = false;
        grab(cam);
      }
    } else if (cam.video.currentTime !== cam.lastTime) {
      cam.lastTime = cam.video.currentTime;
      grab(cam);
    }
    if (!cam.ready) return 0;
    cam.ready = false;
    return 1;
  }

  function cameraClose(handle) {
    const cam = cameras.get(handle);
    if (!cam) return;
    cam.closed = true;
    if (cam.reader) cam.reader.cancel().catch(() => {});
    if (cam.stream) stopStream(cam.stream);
    cam.video.srcObject = null;
    cameras.delete(handle);
  }

  // The browser's own camera prompt; the answer is read back through cameraPermission().
  function askCamera() {
    if (!media || !media.getUserMedia) return;
    permission = "pending";
    media.getUserMedia({ video: true, audio: false }).then((stream) => {
      stopStream(stream);
      permission = "granted";
      refreshCameras();
    }).catch((e) => {
      console.warn("page: camera permission: " + e.name);
      permission = e.name === "NotAllowedError" || e.name === "SecurityError" ? "denied" : "prompt";
      if (e.name === "NotFoundError") cameraEntries = [];
    });
  }

  // ---- share, clipboard, new tabs ---------------------------------------------------------
  function share(text, title) {
    if (typeof navigator.share !== "function") return false;
    const data = { text };
    if (title) data.title = title;
    if (navigator.canShare && !navigator.canShare(data)) return false;
    navigator.share(data).catch((e) => console.warn("page: share: " + e.name));
    return true;
  }

  function copyText(text) {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).catch((e) => console.warn("page: clipboard: " + e.name));
      return true;
    }
    const area = document.createElement("textarea");
    area.value = text;
    document.body.appendChild(area);
    area.select();
    let ok = false;
    try {
      ok = document.execCommand("copy");
    } catch (e) {
      ok = false;
    }
    area.remove();
    return ok;
  }

  function openAddress(url) {
    const tab = window.open(url, "_blank");
    if (!tab) return false;
    tab.opener = null;
    return true;
  }

  // ---- the screen stays on during a call ----------------------------------------------------
  let wantAwake = false;
  let wakeLock = null;

  async function applyWakeLock() {
    if (!("wakeLock" in navigator)) return;
    try {
      if (wantAwake && !wakeLock && document.visibilityState === "visible") {
        wakeLock = await navigator.wakeLock.request("screen");
        wakeLock.addEventListener("release", () => { wakeLock = null; });
        console.log("page: screen kept awake");
      } else if (!wantAwake && wakeLock) {
        const lock = wakeLock;
        wakeLock = null;
        await lock.release();
        console.log("page: screen may sleep again");
      }
    } catch (e) {
      console.warn("page: wake lock: " + e.name);
    }
  }
  // The browser drops the lock when the page is hidden; take it again on return.
  document.addEventListener("visibilitychange", applyWakeLock);

  // ---- sound: browsers start it suspended until the first touch --------------------------
  function resumeSound() {
    const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state === "suspended") ctx.resume().catch(() => {});
  }
  for (const ev of ["pointerdown", "touchend", "keydown"])
    document.addEventListener(ev, resumeSound, { capture: true, passive: true });

  // ---- the user's own callers, kept in the origin's storage (own_store.js) ----------------
  let ownProblem = "";  // said on the page once the app runs

  // What the menu reads of a caller (caller.json, the photo) is written before main(); the
  // other files (video, sounds, stored as Blobs that the browser keeps on disk) become files
  // of their true size filled after the first frame, as the content's later files are, from
  // an address of their Blob (a read before then fetches it there and then).
  async function writeOwnCaller(FS, r) {
    const dir = `${kOwnCallers}/${r.id}`;
    const blobOf = (f) => (f.blob instanceof Blob ? f.blob : new Blob([f.bytes]));
    const json = r.files.find((f) => f.name === "caller.json");
    let photo = null;
    try {
      photo = JSON.parse(await blobOf(json).text()).photo;
    } catch (e) {
      // read as it is: the app's reader names what is wrong with it
    }
    FS.mkdir(dir);
    let bytes = 0;
    for (const f of r.files) {
      const blob = blobOf(f);
      if (f.name.includes("/")) FS.mkdirTree(`${dir}/${f.name.slice(0, f.name.indexOf("/"))}`);
      if (f === json || f.name === photo || photo === null) {
        FS.writeFile(`${dir}/${f.name}`, new Uint8Array(await blob.arrayBuffer()));
        bytes += blob.size;
      } else {
        makeLaterFile(FS, { url: URL.createObjectURL(blob), path: `${dir}/${f.name}`, size: blob.size });
      }
    }
    return bytes;
  }

  function loadOwnCallers() {
    const FS = Module.FS;
    FS.mkdirTree(kOwnCallers);
    Module.addRunDependency("own callers");
    const t0 = performance.now();
    ownStore.all().then(async (records) => {
      let bytes = 0;
      for (const r of records) {
        if (!kOwnId.test(r.id) || !Array.isArray(r.files) || !r.files.every((f) => kOwnFile.test(f.name)) ||
            !r.files.some((f) => f.name === "caller.json")) {
          console.warn("page: a stored caller with an unreadable name is left out");
          continue;
        }
        bytes += await writeOwnCaller(FS, r);
      }
      console.log(`page: ${records.length} own callers read from storage (${Math.round(bytes / 1024)} KiB before the ` +
                  `first frame) in ${Math.round(performance.now() - t0)} ms`);
    }).catch((e) => {
      console.warn("page: your own callers could not be read: " + e.name + (e.message ? ": " + e.message : ""));
      ownProblem = "Your own callers could not be read from this browser's storage (" + e.name + ").";
    }).finally(() => Module.removeRunDependency("own callers"));
  }

  // The "New caller" button shows over the menu; its screen's code is fetched when first
  // opened (new_caller.js), so the page's first frame costs what it did without it.
  const newCallerButton = document.getElementById("new-caller");
  let newCallerScript = null;
  let newCaller = null;  // the screen's module, once loaded
  newCallerButton.addEventListener("click", () => {
    // The form opens over the menu, the developer panel closed behind it.
    Module.ccall("fc_web_developer_close", null, [], []);
    if (!newCallerScript) {
      newCallerScript = import("./new_caller.js");
      newCallerScript.catch(() => { newCallerScript = null; });
    }
    newCallerScript.then((screen) => { newCaller = screen; screen.open(); })
      .catch((e) => say("The New caller screen did not load (" + e.message + "). Check the connection.", true));
  });

  // Greetings and answers spoken by the browser's own voices, as they come in a call.
  function speak(text, lang, voiceName) {
    if (!("speechSynthesis" in window)) return console.warn("page: this browser has no voices to speak an answer");
    const u = new SpeechSynthesisUtterance(text);
    u.lang = lang;
    const voice = speechSynthesis.getVoices().find((v) => v.name === voiceName && (!lang || v.lang === lang));
    if (voice) u.voice = voice;
    speechSynthesis.speak(u);
    console.log(`page: spoken in ${lang}${voice ? " by " + voice.name : ""}: ${text}`);
  }

  window.fcWeb = {
    cameraList: () => JSON.stringify(cameraEntries),
    cameraOpen,
    cameraPoll,
    cameraSize: (h) => { const c = cameras.get(h); return c ? [c.w, c.h] : [0, 0]; },
    cameraPixels: (h) => { const c = cameras.get(h); return c && c.pixels ? c.pixels : new Uint8ClampedArray(0); },
    cameraClose,
    askCamera,
    cameraPermission: () => permission,
    share,
    copyText,
    openAddress,
    keepAwake: (on) => { wantAwake = on; applyWakeLock(); },
    // The "New caller" button shows in the menu's developer panel only: a bystander sees none.
    scene: (name, developer) => {
      newCallerButton.hidden = name !== "menu" || !developer;
      if (name !== "menu" && newCaller) newCaller.close();
    },
    speak,
    // ?log=sounds: a console line for each sound the app starts (the browser test's ear)
    logSounds: /[?&]log=sounds\b/.test(location.search),
    failed: (text) => fail("fakecall could not start: " + text),
    running: (stepMs, drawMs) => {
      started = true;
      say(ownProblem, !!ownProblem);
      console.log("page: first frame " + Math.round(performance.now()) + " ms after the page began loading (" +
                  `fakecall.js run at ${Math.round(marks.script)} ms, the code compiled at ` +
                  `${Math.round(marks.files)} ms, main() at ${Math.round(marks.main)} ms; the frame's step ` +
                  `${Math.round(stepMs)} ms, its drawing ${Math.round(drawMs)} ms)`);
      // Over the network nothing more is fetched before the first frame: the rest of the
      // content, and the offline copy, come now.
      remember();
      // (From the offline copy the rest came before main().)
      if (!/[?&]later=onread\b/.test(location.search) && !laterFromCopy) fetchLater();
      registerOfflineCopy();
    },
  };

  // ---- the content fetched after the first frame -------------------------------------------
  // fakecall.data holds what the first scene needs; every other picture, sound and video
  // (the callers' media, the other scenes' pictures) is a file of its own, listed in
  // later.json. Before main() each becomes a read-only file of its true size in the app's
  // file system, so the content's checks see it as it is; its bytes are fetched after the
  // first frame. A read that comes first fetches that file there and then (a synchronous
  // request: the read cannot wait); a file that does not arrive reads as an I/O error, which
  // the app reports with the file's name.
  // The files the app read before its first frame are remembered, and on the next visit
  // fetched with the code, before main() (no waiting on a synchronous request; from the
  // offline copy when there is no network, which such a request does not reach).
  const later = new Map();  // path -> {url, size, node}
  const kEIO = 29;          // Emscripten's errno for an I/O error
  const kMaxLaterFetches = 4;
  const kReadEarly = "fakecall.readBeforeFirstFrame";
  let laterFromCopy = null;  // the rest of the content, when fetched from the offline copy before the first frame
  const readEarly = new Set();  // paths read before the first frame on this visit

  function remembered() {
    try {
      const v = JSON.parse(localStorage.getItem(kReadEarly) || "[]");
      return Array.isArray(v) ? v : [];
    } catch (e) {
      return [];
    }
  }

  function remember() {
    try {
      if (readEarly.size) localStorage.setItem(kReadEarly, JSON.stringify([...readEarly]));
      else localStorage.removeItem(kReadEarly);
    } catch (e) {
      // no storage: each visit reads them as this one did
    }
  }

  function fill(entry, bytes) {
    if (entry.node.contents) return true;
    if (bytes.length !== entry.size) {
      console.warn(`page: ${entry.url} arrived with ${bytes.length} bytes, not the ${entry.size} of the site's list`);
      return false;
    }
    entry.node.contents = bytes;
    return true;
  }

  function fetchNow(entry) {
    const xhr = new XMLHttpRequest();
    xhr.open("GET", entry.url, false);
    xhr.overrideMimeType("text/plain; charset=x-user-defined");  // the bytes, one per character
    try {
      xhr.send(null);
    } catch (e) {
      console.warn(`page: ${entry.url} did not arrive (${e.name})`);
      return false;
    }
    if (xhr.status !== 200) {
      console.warn(`page: ${entry.url} did not arrive (${xhr.status || "no answer"})`);
      return false;
    }
    const text = xhr.responseText, bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
    console.log(`page: ${entry.url} fetched when first read`);
    return fill(entry, bytes);
  }

  function makeLaterFile(FS, entry) {
    const slash = entry.path.lastIndexOf("/");
    const folder = entry.path.slice(0, slash);
    FS.mkdirTree(folder);
    const node = FS.createFile(folder, entry.path.slice(slash + 1), {}, true, false);
    node.contents = null;
    Object.defineProperty(node, "usedBytes", { get() { return this.contents ? this.contents.length : entry.size; } });
    const ops = {};
    for (const [key, op] of Object.entries(node.stream_ops)) {
      ops[key] = function () {
        if (!started) readEarly.add(entry.path);
        if (!node.contents && !fetchNow(entry)) throw new FS.ErrnoError(kEIO);
        return op.apply(null, arguments);
      };
    }
    node.stream_ops = ops;
    entry.node = node;
    later.set(entry.path, entry);
  }

  // Asked for at once (index.html preloads it), read before main().
  const laterList = fetch("later.json").then((res) => {
    if (!res.ok) throw new Error(String(res.status));
    return res.json();
  });
  laterList.catch(() => {});  // reported when the app is about to start
  // What the last visit read before its first frame, fetched now: [{path, bytes}].
  const early = laterList.then((list) => {
    const wanted = new Set(remembered());
    return Promise.all(list.files.filter((f) => wanted.has(f.path)).map((f) =>
      fetch(f.url).then((res) => (res.ok ? res.arrayBuffer() : null))
                  .then((b) => ({ path: f.path, bytes: b && new Uint8Array(b) }), () => ({ path: f.path, bytes: null }))));
  }).catch(() => []);

  // Before main() (when the code and fakecall.data are in): a file for each entry.
  function makeLaterFiles() {
    marks.files = performance.now();
    Module.addRunDependency("later.json");
    laterList.then(async (list) => {
      for (const entry of list.files) makeLaterFile(Module.FS, { url: entry.url, path: entry.path, size: entry.size });
      for (const { path, bytes } of await early) if (bytes) fill(later.get(path), bytes);
      // The service worker's copy is at hand: the rest comes from it before main(), so every
      // file is in place before the menu can be tapped (a file read before it would be asked
      // of the network by a synchronous request, which reaches past the copy).
      if (navigator.serviceWorker && navigator.serviceWorker.controller && !/[?&]later=onread\b/.test(location.search)) {
        laterFromCopy = fetchLater();
        await laterFromCopy.catch(() => {});
      }
      Module.removeRunDependency("later.json");
    }).catch((e) => fail("fakecall could not load: its list of files (later.json) did not arrive (" +
                         (e.message || e.name) + "). Check the connection and reload."));
  }

  // After the first frame: every listed file, the callers' first, a few at a time.
  async function fetchLater() {
    const t0 = performance.now();
    const queue = [...later.values()];
    let bytes = 0, missing = 0;
    const worker = async () => {
      for (let entry; (entry = queue.shift());) {
        if (entry.node.contents) continue;
        try {
          const res = await fetch(entry.url);
          if (!res.ok) throw new Error(String(res.status));
          const data = new Uint8Array(await res.arrayBuffer());
          if (fill(entry, data)) bytes += data.length;
          else missing++;
        } catch (e) {
          missing++;
          console.warn(`page: ${entry.url} did not arrive (${e.message || e.name}); it is fetched again when read`);
        }
      }
    };
    await Promise.all(Array.from({ length: kMaxLaterFetches }, worker));
    console.log(`page: the rest of the content arrived: ${later.size - missing} files, ${Math.round(bytes / 1024)} KiB, ` +
                `${Math.round(performance.now() - t0)} ms after ${laterFromCopy ? "they were asked of the offline copy" : "the first frame"}` + (missing ? `, ${missing} missing` : ""));
  }

  // ---- loading ------------------------------------------------------------------------------
  window.addEventListener("error", (e) => {
    if (started) return;
    const text = e.message || "a file did not arrive";
    // The data file's loader throws "<status> : <address>" when the download fails.
    const data = /([^:]*) : \S*fakecall\.data/.exec(text);
    fail(data ? "fakecall could not load: its data file (fakecall.data) did not arrive (" +
                  (data[1].replace(/^Uncaught Error:\s*/, "").trim() || "no answer") + "). Check the connection and reload."
              : "fakecall could not load: " + text + ". Check the connection and reload.");
  });
  window.addEventListener("unhandledrejection", (e) => {
    if (!started) fail("fakecall could not load: " + (e.reason && e.reason.message ? e.reason.message : e.reason));
  });

  const canvas = document.getElementById("canvas");
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());  // a long press is the app's
  canvas.addEventListener("webglcontextlost", (e) => {
    e.preventDefault();
    fail("The browser took the drawing surface away (WebGL context lost). Reload the page.");
  });

  window.Module = {
    canvas,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus: (text) => { if (!started && text) say(text.replace(/\(.*\)/, "").trim() || "Loading…"); },
    onAbort: (what) => fail("fakecall stopped: " + what),
    preRun: [makeLaterFiles, loadOwnCallers, () => scheduleBeforeMain(Module.FS)],
    onRuntimeInitialized: () => { marks.main = performance.now(); },
  };

  // The app starts at once; the camera list is read meanwhile (the app first asks for it
  // when a call scene starts).
  async function readCameraState() {
    if (navigator.permissions && navigator.permissions.query) {
      try {
        const status = await navigator.permissions.query({ name: "camera" });
        if (status.state === "granted" || status.state === "denied") permission = status.state;
        status.onchange = () => {
          if (status.state === "granted" || status.state === "denied") permission = status.state;
          refreshCameras();
        };
      } catch (e) {
        // Not every browser can be asked about the camera; the first open asks instead.
      }
    }
    await refreshCameras();
    if (media && media.addEventListener) media.addEventListener("devicechange", refreshCameras);
  }

  say("Loading…");
  readCameraState();
  const script = document.createElement("script");
  script.src = "fakecall.js";
  script.onload = () => { marks.script = performance.now(); };
  script.onerror = () => fail("fakecall.js did not arrive. Check the connection and reload.");
  document.body.appendChild(script);

  function registerOfflineCopy() {
    if ("serviceWorker" in navigator && window.isSecureContext) {
      navigator.serviceWorker.register("sw.js").catch((e) => console.warn("page: offline copy unavailable: " + e.message));
    }
  }
})();
