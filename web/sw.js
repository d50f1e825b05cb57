// Keeps a copy of the site so the page opens without a network after its first visit.
// Online, every file comes from the network (and refreshes the copy); offline, from the copy.
"use strict";
const CACHE = "fakecall-site";
const FILES = ["./", "index.html", "app.js", "new_caller.js", "new_caller_media.js", "new_caller_archive.js", "new_caller_rules.js", "schedule.js", "own_store.js", "fakecall.js", "fakecall.wasm", "fakecall.data", "later.json",
               "manifest.webmanifest", "icon.png"];

// The page's files, then the content files that later.json lists (fetched by the page after
// its first frame, read by the app when a call starts).
async function copySite() {
  const cache = await caches.open(CACHE);
  await cache.addAll(FILES);
  const list = await (await cache.match("later.json")).json();
  await cache.addAll(list.files.map((f) => f.url));
}

self.addEventListener("install", (event) => {
  event.waitUntil(copySite().then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const req = event.request;
  if (req.method !== "GET" || new URL(req.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(req).then((res) => {
      if (res.ok) {
        const copy = res.clone();
        caches.open(CACHE).then((c) => c.put(req, copy));
      }
      return res;
    }).catch(() => caches.match(req, { ignoreSearch: true }).then((hit) => hit || Response.error())));
});

// A tap on the notification of a call that came while the page was hidden brings the page to
// the front, where the call rings.
self.addEventListener("notificationclick", (event) => {
  event.notification.close();
  event.waitUntil(self.clients.matchAll({ type: "window", includeUncontrolled: true })
    .then((list) => (list.length ? list[0].focus() : self.clients.openWindow("./"))));
});
