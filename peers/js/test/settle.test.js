// Reads hand a file over only once the plug-in has finished writing it.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import * as fx from "../src/index.js";
import { UNSETTLED, tryReadSettled } from "../src/files.js";

const WHOLE = Buffer.from(fx.encode("Name = Wall 01\nNote = a long value"));
const write = (data) => (file) => fs.writeFileSync(file, data);
const touch = (file) => {
  const { mtime } = fs.statSync(file);
  fs.utimesSync(file, mtime, new Date(mtime.getTime() + 1000));
};

// The plug-in writing Properties.fenwa in place, one step at each pause of a
// settled read: what the read hands over, and after how many pauses. Nothing
// runs between the two reads of a pause but the writer's step.
const CASES = [
  ["caught emptied, then filled", Buffer.alloc(0), [write(WHOLE)], WHOLE, 2],
  ["caught cut short at a whole unit, then filled", WHOLE.subarray(0, 14), [write(WHOLE)], WHOLE, 2],
  ["created empty before the properties were asked for, then filled", null, [write(""), write(WHOLE)], WHOLE, 3],
  ["filled twice in a row", Buffer.alloc(0), [write(WHOLE.subarray(0, 10)), write(WHOLE)], WHOLE, 3],
  ["finished already", WHOLE, [], WHOLE, 1],
  ["written again with the same bytes", WHOLE, [touch], WHOLE, 2],
  ["never there", null, [], null, 1],
  ["removed", WHOLE, [fs.unlinkSync], null, 2],
  ["an empty file that stays empty (an object without properties)", Buffer.alloc(0), [], Buffer.alloc(0), 1],
];

for (const [what, atStart, steps, handedOver, pauses] of CASES) {
  test(`a read hands over a file only once the writer has finished it: ${what}`, async () => {
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "fenwa-js-")), fx.PROPERTIES_FILE);
    if (atStart !== null) fs.writeFileSync(file, atStart);
    let done = 0;
    const read = await tryReadSettled(file, { timeout: 3600e3, pause: async () => { if (done < steps.length) steps[done](file); done++; } });
    assert.deepEqual(read === null ? null : Buffer.from(read), handedOver);
    assert.equal(done, pauses);
  });
}

test("a file that keeps changing is not handed over", async () => {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "fenwa-js-")), fx.SELECTION_FILE);
  fs.writeFileSync(file, "");
  let done = 0;
  assert.equal(await tryReadSettled(file, { timeout: 0, pause: async () => fs.writeFileSync(file, Buffer.alloc(2 * ++done)) }), UNSETTLED);
  assert.equal(done, 1);
});

test("watch starts with the files as they are and tells changes by decoded content", async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "fenwa-js-"));
  fs.writeFileSync(path.join(folder, fx.SELECTION_FILE), fx.encode("A"));
  const changes = fx.watch(folder, { interval: 5, initial: true });
  const next = async () => (await changes.next()).value;
  assert.deepEqual([await next(), await next(), await next()], [
    { name: fx.MODEL_FILE, value: null }, { name: fx.SELECTION_FILE, value: ["A"] }, { name: fx.PROPERTIES_FILE, value: null }]);
  // the same list in another form, then a model path: no change for the list
  fs.writeFileSync(path.join(folder, fx.SELECTION_FILE), Buffer.concat([Buffer.from([0xff, 0xfe]), fx.encode("A\r\n")]));
  await fx.writeModel(folder, "C:\\M.ifc");
  assert.deepEqual(await next(), { name: fx.MODEL_FILE, value: "C:\\M.ifc" });
  await fx.writeSelection(folder, ["A", "B"]);
  assert.deepEqual(await next(), { name: fx.SELECTION_FILE, value: ["A", "B"] });
  await changes.return();
});

test("writes say whether an answer is due, and refuse a bare string", async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "fenwa-js-"));
  assert.equal(await fx.writeSelection(folder, ["A"]), true);
  assert.equal(await fx.writeSelection(folder, ["A"]), false);     // the list it has already
  assert.equal(await fx.writeSelection(folder, []), false);        // an empty list
  assert.equal(await fx.writeModel(folder, "C:\\M.ifc"), false);   // nothing to select in it
  await fx.writeSelection(folder, ["A"]);
  assert.equal(await fx.writeModel(folder, "C:\\N.ifc"), true);
  await assert.rejects(fx.writeSelection(folder, "A"), TypeError);
  assert.equal(await fx.waitForAnswer(folder, { timeout: 50 }), false);   // nothing answers here
  assert.equal(await fx.poke(), false);
});
