// The user's own callers in the origin's storage (own_store.js) without a browser, on an
// in-memory IndexedDB: each write whole or not at all, a new caller never stored over a kept
// one, and the names the page reads back as callers' folders.
//   node --test web/test/*.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import "fake-indexeddb/auto";

const { store, idPattern, oneAtATime } = await import("../own_store.js");
const record = (id, text) => ({ id, files: [{ name: "caller.json", blob: new Blob([text]) }] });
const texts = async () => Promise.all((await store.all()).map(async (r) => [r.id, await r.files[0].blob.text()]));

test("a caller is stored, listed by its id, replaced by put and taken out by remove", async () => {
  await store.put(record("emma", "one"));
  await store.put(record("leo", "two"));
  assert.deepEqual(await store.ids(), ["emma", "leo"]);
  await store.put(record("emma", "three"));
  assert.deepEqual(await texts(), [["emma", "three"], ["leo", "two"]]);
  await store.remove("emma");
  await store.remove("leo");
  assert.deepEqual(await store.ids(), []);
});

test("a new caller under a kept id is refused, and the kept one is untouched", async () => {
  await store.add(record("nora", "tab A"));
  await assert.rejects(store.add(record("nora", "tab B")), { name: "ConstraintError" });
  assert.deepEqual(await texts(), [["nora", "tab A"]]);
  await store.remove("nora");
});

test("a write the storage refuses leaves what was stored", async () => {
  await store.put(record("ada", "kept"));
  await assert.rejects(store.put({ files: [] }), { name: "DataError" });  // no id: refused whole
  assert.deepEqual(await texts(), [["ada", "kept"]]);
  await store.remove("ada");
});

test("without Web Locks the work runs at once and hands back its result", async () => {
  assert.equal(await oneAtATime(async () => "done"), "done");
});

test("the folder names read back as callers': the id rule's, never hidden or unfinished ones", () => {
  const cases = [
    ["jurgen-muller", true], ["emma-2", true], ["\u0434\u043c\u0438\u0442\u0440\u0438\u0439", true],
    ["\u738b\u82b3", true], ["old_caller", true], ["a".repeat(100), true], ["a".repeat(101), false],
    [".nora.partial", false], [".nora.old", false], ["-x", false], ["", false], ["a/b", false], ["a b", false],
    ["..", false],
  ];
  for (const [name, taken] of cases) assert.equal(idPattern.test(name), taken, name);
});
