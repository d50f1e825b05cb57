// The page's part of a scheduled call, told by the app (fcSchedule): a notification at the due
// time while the page is hidden (the app's frames stop then, and it rings in the first frame
// after the page is shown again); the phone's vibration while a call rings; the page's own
// controls hidden under the app's screen-off view; and the call list and the chosen caller
// kept in the origin's storage (localStorage), written into the app's file system before
// main().
const schedule = (() => {
  const kCalls = "fakecall.calls";
  const kCallsFolder = "/state";
  const kCallsFile = kCallsFolder + "/calls.json";  // where the app reads and writes it
  const kCaller = "fakecall.caller";
  const kCallerFile = kCallsFolder + "/caller.txt";  // the chosen caller, beside the list
  const kBuzz = [1000, 1000];                       // ms on, ms off, repeated while it rings
  const kTag = "fakecall-call";
  let dueTimer = 0;
  let buzzTimer = 0;
  let shown = null;  // the notification on screen, when the page made it itself
  let storageSaid = false;

  function beforeMain(FS) {
    FS.mkdirTree(kCallsFolder);
    for (const [key, file, what] of [[kCalls, kCallsFile, "call list"], [kCaller, kCallerFile, "chosen caller"]]) {
      let text = null;
      try {
        text = localStorage.getItem(key);
      } catch (e) {
        console.warn(`page: the ${what} cannot be read from this browser's storage (${e.name})`);
      }
      if (text) FS.writeFile(file, text);
    }
  }

  // The app wrote the call list or the chosen caller.
  function callsSaved(file) {
    try {
      localStorage.setItem(file === kCallerFile ? kCaller : kCalls, Module.FS.readFile(file, { encoding: "utf8" }));
    } catch (e) {
      if (!storageSaid) console.warn("page: the call list is not kept in this browser's storage (" + e.name + ")");
      storageSaid = true;
    }
  }

  // Phones show notifications only through the service worker (sw.js brings the page to the
  // front on a tap); elsewhere the page makes its own.
  async function notify(name) {
    if (!("Notification" in window) || Notification.permission !== "granted") return;
    if (document.visibilityState === "visible") return;  // the app rings on screen
    const title = "Incoming video call \u00b7 " + name;
    const options = { tag: kTag, renotify: true, requireInteraction: true, icon: "icon.png" };
    try {
      // The tap closes this notification: by then `shown` may be gone (the call rang).
      const note = new Notification(title, options);
      shown = note;
      note.onclick = () => {
        window.focus();
        note.close();
      };
    } catch (e) {
      const reg = navigator.serviceWorker && (await navigator.serviceWorker.getRegistration());
      if (!reg) return;
      await reg.showNotification(title, options);
    }
    console.log("page: notification: " + title);
  }

  async function closeNotification() {
    if (shown) shown.close();
    shown = null;
    const reg = navigator.serviceWorker && (await navigator.serviceWorker.getRegistration().catch(() => null));
    if (reg) for (const n of await reg.getNotifications({ tag: kTag })) n.close();
  }

  // ms < 0: no call is scheduled (cancelled, or it came in).
  function due(ms, name) {
    clearTimeout(dueTimer);
    dueTimer = 0;
    if (ms < 0) return;
    // Asked right after the tap that scheduled the call, while the browser counts it as the user's.
    if ("Notification" in window && Notification.permission === "default")
      Notification.requestPermission().catch(() => {});
    dueTimer = setTimeout(() => {
      dueTimer = 0;
      notify(name);
    }, ms);
  }

  function ringing(on) {
    clearInterval(buzzTimer);
    buzzTimer = 0;
    if (on) closeNotification().catch(() => {});
    if (!("vibrate" in navigator)) return;
    if (!on) return void navigator.vibrate(0);
    const buzz = () => navigator.vibrate(kBuzz);
    buzz();
    buzzTimer = setInterval(buzz, kBuzz[0] + kBuzz[1]);
  }

  const style = document.createElement("style");
  style.textContent = "body.fc-screen-off #new-caller, body.fc-screen-off #message { visibility: hidden !important; }";
  document.head.appendChild(style);
  function screenOff(on) {
    document.body.classList.toggle("fc-screen-off", on);
  }

  return { beforeMain, callsSaved, due, ringing, screenOff };
})();
// The app calls it from the window (src/platform/browser/page_schedule_web.cpp); the page's
// own modules import it.
globalThis.fcSchedule = schedule;
export const { beforeMain, callsSaved, due, ringing, screenOff } = schedule;
