// The package as npm packs it: its licence is in it, and `npm test` passes
// in it as unpacked, with the kit's cases or without them.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const packageFolder = path.join(here, "..");
// The packed package's own tests run this file too: it does not pack again there.
const PACKED = process.env.FENWA_PACKED === "1";

test("npm pack holds the licence and the tests, and npm test passes in what it packed", { skip: PACKED }, () => {
  const destination = fs.mkdtempSync(path.join(os.tmpdir(), "fenwa-js-pack-"));
  const [packed] = JSON.parse(execFileSync("npm", ["pack", "--json", "--pack-destination", destination],
                                           { cwd: packageFolder, encoding: "utf8" }));
  const names = packed.files.map((file) => file.path);
  assert.ok(names.includes("LICENSE"), names.join(" "));
  assert.equal(fs.readFileSync(path.join(packageFolder, "LICENSE"), "utf8"),
               fs.readFileSync(path.join(packageFolder, "..", "..", "LICENSE"), "utf8"), "LICENSE is the project's");
  assert.equal(JSON.parse(fs.readFileSync(path.join(packageFolder, "package.json"), "utf8")).license,
               "SEE LICENSE IN LICENSE");
  execFileSync("tar", ["-xzf", path.join(destination, packed.filename), "-C", destination]);
  const unpacked = path.join(destination, "package");
  const env = { ...process.env, FENWA_PACKED: "1" };
  delete env.FENWA_CONFORMANCE_CASES;
  delete env.NODE_TEST_CONTEXT;   // the inner runner reports as a runner of its own
  const output = execFileSync("npm", ["test"], { cwd: unpacked, env, encoding: "utf8" });   // throws when it fails
  assert.match(output, /# fail 0/);
});
