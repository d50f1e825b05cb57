// The user's own callers, kept in the origin's storage. One IndexedDB record per caller
// ({id, files: [{name, blob}]}, the profile folder's files), each save or delete one
// transaction: a caller is stored whole or not at all (a full storage, a refusal, a page
// closed in the middle). Before main() they are written into /own/callers/<id>/ (app.js),
// read by the app as its own callers after the bundled ones.
export const store = (() => {
  let opened = null;
  function db() {
    if (!opened) {
      opened = new Promise((resolve, reject) => {
        if (!globalThis.indexedDB) throw new DOMException("this browser keeps nothing for pages", "NotSupportedError");
        const req = indexedDB.open("fakecall-own", 1);
        req.onupgradeneeded = () => req.result.createObjectStore("callers", { keyPath: "id" });
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
      opened.catch(() => { opened = null; });
    }
    return opened;
  }
  async function run(mode, fn) {
    const store = await db();
    return new Promise((resolve, reject) => {
      const tx = store.transaction("callers", mode);
      const req = fn(tx.objectStore("callers"));
      tx.oncomplete = () => resolve(req.result);
      tx.onabort = () => reject(tx.error || new DOMException("the change was not kept", "AbortError"));
    });
  }
  return {
    all: () => run("readonly", (s) => s.getAll()),
    ids: () => run("readonly", (s) => s.getAllKeys()),
    // A new caller: refused (ConstraintError) when its id is stored already.
    add: (record) => run("readwrite", (s) => s.add(record)),
    put: (record) => run("readwrite", (s) => s.put(record)),
    remove: (id) => run("readwrite", (s) => s.delete(id)),
  };
})();

// `fn` run while no other tab of the page runs one (the Web Locks API), where the browser has
// it; its result.
export const oneAtATime = (fn) =>
  (globalThis.navigator && navigator.locks ? navigator.locks.request("fakecall-own-callers", fn) : fn());

export const folder = "/own/callers";
// A folder name the page reads back as a caller's (the ids the app gives are of letters of
// any script, digits and '-'; bundled ones may hold '_'), never a hidden or unfinished one.
export const idPattern = /^[\p{L}\p{N}][\p{L}\p{N}\p{M}_-]{0,99}$/u;
// a file of the caller's folder, or of a folder in it (a frames folder's frames)
export const filePattern = /^([A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}\/)?[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}$/;
