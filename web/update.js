// The page's side of the offline copy's releases (sw.js): as the page starts, a release the
// service worker has fetched whole and holds waiting takes over, and the page loads again from
// it, so no page runs files of two releases. The first start on a new release shows a quiet
// "Updated" for a few seconds.
(function () {
  "use strict";
  if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
  const sw = navigator.serviceWorker;
  const kKey = "fakecall.release";  // the release the page last ran
  const hadController = !!sw.controller;
  let reloading = false;

  // The release of `worker`, or null when it does not say within 2 s.
  function versionOf(worker) {
    return new Promise((ok) => {
      const channel = new MessageChannel();
      const timer = setTimeout(() => ok(null), 2000);
      channel.port1.onmessage = (e) => {
        clearTimeout(timer);
        ok(typeof e.data === "string" ? e.data : null);
      };
      worker.postMessage({ type: "version" }, [channel.port2]);
    });
  }

  function showUpdated() {
    const note = document.createElement("div");
    note.id = "updated";
    note.setAttribute("role", "status");
    note.textContent = "Updated";
    document.body.appendChild(note);
    setTimeout(() => note.remove(), 4000);
  }

  async function noteRelease() {
    if (!sw.controller) return;
    const version = await versionOf(sw.controller);
    if (!version) return;
    let before = null;
    try {
      before = localStorage.getItem(kKey);
      localStorage.setItem(kKey, version);
    } catch (e) {
      return;  // no storage for the site: nothing to compare with
    }
    if (before && before !== version) showUpdated();
  }

  sw.addEventListener("controllerchange", () => {
    // The first visit's worker taking the page over changes no release under it.
    if (!hadController) {
      noteRelease();
    } else if (!reloading) {
      reloading = true;
      location.reload();
    }
  });

  sw.getRegistration().then((reg) => {
    if (reg && reg.waiting && hadController) reg.waiting.postMessage({ type: "take-over" });
    else noteRelease();
  }).catch(() => {});
})();
