// Keeps a copy of one release of the site so the page opens without a network after its first
// visit, and never runs files of two releases together. The build fills in RELEASE: every
// file's SHA-256 and the release's version, which names the cache. A new release is a new
// worker: it fetches the whole release into a cache of its own (a file that does not match its
// hash fails the install, and the old release stays), then waits until the page lets it take
// over (web/update.js does that as the page starts) and deletes every older copy.
"use strict";
const RELEASE = null;  // filled in by web/make_worker.mjs
const PREFIX = "fakecall-";
const CACHE = PREFIX + RELEASE.version;

async function copyRelease() {
  const cache = await caches.open(CACHE);
  const requests = Object.entries(RELEASE.files).map(([url, integrity]) => new Request(url, { cache: "no-cache", integrity }));
  await cache.addAll(requests);
  // the site's address itself opens the page
  await cache.put("./", (await cache.match("index.html")).clone());
}

self.addEventListener("install", (event) => {
  event.waitUntil(copyRelease().catch(async (e) => {
    await caches.delete(CACHE);  // nothing half copied stays
    throw e;
  }));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener("message", (event) => {
  const what = event.data && event.data.type;
  if (what === "version") event.ports[0]?.postMessage(RELEASE.version);
  else if (what === "take-over") self.skipWaiting();
});

// The release's files come from its copy; anything else from the network.
self.addEventListener("fetch", (event) => {
  const req = event.request;
  if (req.method !== "GET" || new URL(req.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const hit = await caches.match(req, { cacheName: CACHE, ignoreSearch: true, ignoreVary: true });
    return hit || fetch(req);
  })());
});

// A tap on the notification of a call that came while the page was hidden brings the page to
// the front, where the call rings.
self.addEventListener("notificationclick", (event) => {
  event.notification.close();
  event.waitUntil(self.clients.matchAll({ type: "window", includeUncontrolled: true })
    .then((list) => (list.length ? list[0].focus() : self.clients.openWindow("./"))));
});
