// The shared conformance cases: each file's bytes read as the plug-in reads
// them, and the cases of bad input: the same errors, with the same texts, as
// every other peer.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import * as fx from "../src/index.js";

const here = path.dirname(fileURLToPath(import.meta.url));
// The cases: where FENWA_CONFORMANCE_CASES says, else beside this package in
// the kit (conformance/), else in the project's tests.
const CASES = process.env.FENWA_CONFORMANCE_CASES ?? [path.join(here, "..", "..", "conformance", "cases"),
  path.join(here, "..", "..", "..", "tests", "conformance", "cases")].find((folder) => fs.existsSync(folder));
const SKIP = CASES === undefined
  && "no conformance cases here: set FENWA_CONFORMANCE_CASES to the kit's conformance/cases";

function cases(folder) {
  return fs.readdirSync(folder).filter((name) => name.endsWith(".json")).sort().map((name) => {
    const stem = name.slice(0, -5);
    const bytesPath = path.join(folder, stem + ".bytes");
    return { stem, expected: JSON.parse(fs.readFileSync(path.join(folder, name), "utf8")),
             data: fs.existsSync(bytesPath) ? fs.readFileSync(bytesPath) : null };
  });
}

function freshFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), "fenwa-js-"));
}

const FILES = [[fx.MODEL_FILE, "model", fx.readModel], [fx.SELECTION_FILE, "selection", fx.readSelection],
  [fx.PROPERTIES_FILE, "properties", fx.readProperties]];

const all = SKIP ? [] : cases(CASES);
test("the conformance cases are there", { skip: SKIP }, () => assert.ok(all.length > 20, CASES));

for (const { stem, expected, data } of all) {
  test(`decoding: ${stem}`, () => {
    if (data === null) return assert.ok(expected.missing);
    const text = fx.decode(data);
    assert.equal(text, expected.text);
    assert.equal(fx.modelFromText(text), expected.model);
    assert.deepEqual(fx.selectionFromText(text), expected.selection);
    assert.deepEqual(fx.propertiesFromText(text), expected.properties);
  });
  test(`reading the files: ${stem}`, async () => {
    const folder = freshFolder();
    for (const [name, key, read] of FILES) {
      if (data !== null) fs.writeFileSync(path.join(folder, name), data);
      assert.deepEqual(await read(folder, { settle: 1 }), expected[key], name);
    }
  });
}

function prepared(setup) {
  const root = freshFolder();
  if (setup === "missing") return path.join(root, "missing");
  if (setup === "file") {
    fs.writeFileSync(path.join(root, "not-a-folder"), "");
    return path.join(root, "not-a-folder");
  }
  if (setup === "folders") for (const [name] of FILES) fs.mkdirSync(path.join(root, name));
  return root;
}

const listing = (folder) => (fs.existsSync(folder) && fs.statSync(folder).isDirectory() ? fs.readdirSync(folder).sort() : null);
const WRITES = [["write_selection", fx.SELECTION_FILE, fx.writeSelection, fx.readSelection],
  ["write_model", fx.MODEL_FILE, fx.writeModel, fx.readModel]];

for (const { stem, expected, data } of SKIP ? [] : cases(path.join(CASES, "bad-input"))) {
  test(`bad input: ${stem}`, async () => {
    const folder = prepared(expected.setup);
    const before = listing(folder);
    const fill = (text, file) => text.replace("{folder}", folder).replace("{file}", fx.exchangeFile(folder, file));
    for (const [name, , read] of FILES) {
      if (expected.read_error)
        await assert.rejects(read(folder), (error) => error instanceof fx.ExchangeError && error.message === fill(expected.read_error, name));
      if (expected.reads_nothing) assert.equal(await read(folder, { settle: 1 }), null, name);
    }
    for (const [key, name, write, read] of WRITES) {
      if (!(key in expected)) continue;
      const error = expected.write_error;
      if (error === "refused") await assert.rejects(write(folder, expected[key]), RangeError);
      else if (error)
        await assert.rejects(write(folder, expected[key]), (e) => e instanceof fx.ExchangeError && e.message === fill(error, name));
      else {
        await write(folder, expected[key]);
        if (expected.written === name) assert.deepEqual(fs.readFileSync(path.join(folder, name)), data);
        assert.deepEqual(await read(folder, { settle: 1 }), expected[key], key);
      }
      if (error) assert.deepEqual(listing(folder), before, `${key} left files behind`);
    }
  });
}
