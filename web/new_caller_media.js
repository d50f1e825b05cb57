// What the "New caller" screen makes of the phone's files and devices (fetched with
// new_caller.js): photos and videos checked as this browser decodes them, recordings from the
// microphone and the front camera, and sounds kept as 16-bit PCM WAV, as a profile holds them.
import { rules } from "./new_caller_rules.js";

const kPhotoSide = 2048;  // the longest side of a photo copied into a JPEG
const kWavRate = 44100;   // recordings and ringtones are kept as mono WAV at this rate
const kProbeMs = 10000;   // a video whose header the browser has not read by then is refused

export const extOf = (name) => ((/\.([A-Za-z0-9]{1,5})$/.exec(name || "") || [])[1] || "").toLowerCase();
export const mb = (n) => (n / 1048576).toFixed(1) + " MB";

// {bytes, ext, note}: a PNG or JPEG within the caps as it is, any other picture the browser
// decodes as a JPEG copy; an Error with the message to show when it decodes none.
export async function photoOf(file) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch (e) {
    throw new Error(`Photo: this browser cannot show '${file.name}' as a picture. Choose a PNG or JPEG photo.`);
  }
  const { width, height } = bitmap;
  const kind = { "image/png": "png", "image/jpeg": "jpg" }[file.type];
  let out;
  if (kind && file.size <= rules.photoBytes && Math.max(width, height) <= rules.photoSide) {
    out = { bytes: new Uint8Array(await file.arrayBuffer()), ext: kind };
  } else {
    const s = Math.min(1, kPhotoSide / Math.max(width, height));
    const c = Object.assign(document.createElement("canvas"), { width: Math.round(width * s), height: Math.round(height * s) });
    c.getContext("2d").drawImage(bitmap, 0, 0, c.width, c.height);
    const blob = await new Promise((r) => c.toBlob(r, "image/jpeg", 0.9));
    out = { bytes: new Uint8Array(await blob.arrayBuffer()), ext: "jpg" };
  }
  bitmap.close();
  out.note = `${width}x${height}`;
  return out;
}

// {bytes, ext, note} of a video of at most 2 GiB whose header this browser reads.
export async function videoOf(file) {
  if (file.size > rules.videoBytes)
    throw new Error(`Video: '${file.name}' is larger than ${rules.videoBytes / 2 ** 30} GiB (${file.size} bytes), ` +
                    "the most a caller's video may be.");
  const probe = Object.assign(document.createElement("video"), { muted: true, preload: "metadata" });
  const url = URL.createObjectURL(file);
  const ok = await new Promise((resolve) => {
    probe.onloadedmetadata = () => resolve(probe.videoWidth > 0);
    probe.onerror = () => resolve(false);
    setTimeout(() => resolve(false), kProbeMs);
    probe.src = url;
  });
  const seconds = Number.isFinite(probe.duration) ? `${probe.duration.toFixed(1)} s, ` : "";  // a recording's may be unknown
  const note = `${probe.videoWidth}x${probe.videoHeight}, ${seconds}${mb(file.size)}`;
  probe.removeAttribute("src");
  URL.revokeObjectURL(url);
  if (!ok) throw new Error(`Video: '${file.name}' is not a video this browser can play. Choose a WebM or MP4 video.`);
  const ext = extOf(file.name) || { "video/webm": "webm", "video/mp4": "mp4" }[file.type.split(";")[0]] || "webm";
  return { bytes: new Uint8Array(await file.arrayBuffer()), ext, note };
}

// Why this browser cannot play the video `blob`, in the profile reader's words: "not a
// readable video" when it reads no video from it, "its first frame cannot be decoded" when
// it reads one but shows no picture of it within kProbeMs; "" when its first picture is shown
// (where the browser tells when a picture is shown; elsewhere once it says it has one).
export async function videoRefusal(blob) {
  const probe = Object.assign(document.createElement("video"), { muted: true, playsInline: true, preload: "auto" });
  const url = URL.createObjectURL(blob);
  let timer = 0, read = false;
  probe.onloadedmetadata = () => { read = probe.videoWidth > 0; };
  const shown = await new Promise((resolve) => {
    probe.onerror = () => resolve(false);
    timer = setTimeout(() => resolve(false), kProbeMs);
    if ("requestVideoFrameCallback" in probe) {
      probe.requestVideoFrameCallback(() => resolve(probe.videoWidth > 0 && !probe.error));
      probe.onloadeddata = () => probe.play().catch(() => resolve(false));
    } else {
      probe.onloadeddata = () => resolve(probe.videoWidth > 0);
    }
    probe.src = url;
  });
  clearTimeout(timer);
  probe.pause();
  probe.removeAttribute("src");
  probe.load();
  URL.revokeObjectURL(url);
  return shown ? "" : read ? "its first frame cannot be decoded" : "not a readable video";
}

// Why a device did not open, in the user's words.
export function deviceRefusal(e, device) {
  if (e.name === "NotAllowedError" || e.name === "SecurityError") return `the ${device} was not allowed`;
  if (e.name === "NotFoundError") return `this phone has no ${device}`;
  return `the ${device} did not open (${e.name})`;
}

// Records the microphone (with the front camera when `withVideo`, shown in `preview`) until
// stop() or maxS seconds; `done` is the recording as a Blob.
export async function startRecording(withVideo, maxS, preview) {
  const stream = await navigator.mediaDevices.getUserMedia(
    withVideo ? { video: { facingMode: "user" }, audio: true } : { audio: true, video: false });
  const chunks = [];
  const rec = new MediaRecorder(stream);
  rec.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data); };
  const done = new Promise((resolve) => {
    rec.onstop = () => {
      for (const t of stream.getTracks()) t.stop();
      if (preview) preview.srcObject = null;
      resolve(new Blob(chunks, { type: rec.mimeType }));
    };
  });
  const stop = () => {
    if (rec.state !== "inactive") rec.stop();
    return done;
  };
  const timer = setTimeout(stop, maxS * 1000);
  done.then(() => clearTimeout(timer));
  rec.start();
  if (preview) {
    preview.srcObject = stream;
    preview.play().catch(() => {});
  }
  return { stop, done };
}

// Any sound this browser decodes, at kWavRate.
export function decode(bytes) {
  const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
  return new Offline(1, 1, kWavRate).decodeAudioData(bytes);
}

// A decoded sound as a 16-bit PCM WAV file, its channels mixed down to one.
export function wavOf(audio) {
  const n = audio.length, ch = audio.numberOfChannels;
  const out = new DataView(new ArrayBuffer(44 + n * 2));
  const text = (at, s) => { for (let i = 0; i < s.length; i++) out.setUint8(at + i, s.charCodeAt(i)); };
  text(0, "RIFF");
  out.setUint32(4, 36 + n * 2, true);
  text(8, "WAVEfmt ");
  out.setUint32(16, 16, true);
  out.setUint16(20, 1, true);  // PCM
  out.setUint16(22, 1, true);  // mono
  out.setUint32(24, audio.sampleRate, true);
  out.setUint32(28, audio.sampleRate * 2, true);
  out.setUint16(32, 2, true);
  out.setUint16(34, 16, true);
  text(36, "data");
  out.setUint32(40, n * 2, true);
  const chans = Array.from({ length: ch }, (_, c) => audio.getChannelData(c));
  for (let i = 0; i < n; i++) {
    let x = 0;
    for (const d of chans) x += d[i];
    x = Math.max(-1, Math.min(1, x / ch));
    out.setInt16(44 + i * 2, Math.round(x * 32767), true);
  }
  return new Uint8Array(out.buffer);
}

