// Requests that the plug-in answers, and waiting for the answer.
//
// The plug-in answers a GUID list that differs from the one it has by
// selecting the objects and writing Properties.fenwa (GUID.fenwa too, when
// the viewer reports the selection back); a new model path by loading it and
// then selecting the objects of GUID.fenwa, when it names any. It ignores the
// list it has already, the path of the model that is open and a path it could
// not open before. An answer is told by the two files the plug-in writes
// changing after the request, by content or by time; nothing is removed.
import fs from "node:fs/promises";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import * as codec from "./codec.js";
import { ExchangeError, ExchangeFolderNotFound, requireFolder, folderOf } from "./errors.js";
import { MODEL_FILE, PROPERTIES_FILE, SELECTION_FILE, exchangeFile, readBytes, readText, replaceFile } from "./files.js";

// A file's time alone cannot tell a new write (FAT keeps 2 s), so
// Properties.fenwa's content counts too; GUID.fenwa, which may hold a million
// GUIDs, by size and time only: Properties.fenwa follows every list anyway.
async function stamp(file) {
  const data = await readBytes(file);
  if (data === null) return "missing";
  const state = await fs.stat(file, { bigint: true }).catch(() => ({ mtimeNs: 0n }));
  return `${data.length}/${state.mtimeNs}/${data.toString("base64")}`;
}

async function stampWithoutContent(file) {
  try {
    const state = await fs.stat(file, { bigint: true });
    if (state.isDirectory()) throw new ExchangeError("cannot read", file, "it is a folder", "EISDIR");
    return `${state.size}/${state.mtimeNs}`;
  } catch (error) {
    if (error instanceof ExchangeError) throw error;
    if (error.code === "ENOENT" || error.code === "ENOTDIR") {
      requireFolder(folderOf(file));
      return "missing";
    }
    throw error;
  }
}

async function snapshot(folder) {
  return (await stamp(exchangeFile(folder, PROPERTIES_FILE))) + "|" +
    (await stampWithoutContent(exchangeFile(folder, SELECTION_FILE)));
}

// A file that cannot be read is no reason not to write a request; a missing folder is.
async function unlessUnreadable(read, unreadable = null) {
  try {
    return await read();
  } catch (error) {
    if (error instanceof ExchangeFolderNotFound || !(error instanceof ExchangeError)) throw error;
    return unreadable;
  }
}

// The last request of this program for each folder, for waitForAnswer.
const lastRequests = new Map();
const key = (folder) => path.resolve(String(folder));

// Whether an answer is due is a guess either way (what the plug-in remembers
// cannot be seen): the guess reads once, without settling.
const GUESS = 0;

async function send(folder, name, text) {
  const properties = await unlessUnreadable(() => stamp(exchangeFile(folder, PROPERTIES_FILE)), "unreadable");
  await replaceFile(exchangeFile(folder, name), codec.encode(text));
  // Taken after the write: the request itself is no answer.
  const selection = await unlessUnreadable(() => stampWithoutContent(exchangeFile(folder, SELECTION_FILE)), "unreadable");
  lastRequests.set(key(folder), properties + "|" + selection);
}

/** Asks the viewer to select the objects with these GUIDs (an array of
 * strings; a bare string is refused with TypeError, a GUID holding a line
 * break with RangeError, and nothing is written then). Resolves to true when
 * the plug-in will answer: the list differs from the one in GUID.fenwa and is
 * not empty. */
export async function writeSelection(folder, guids) {
  if (typeof guids === "string" || !guids || typeof guids[Symbol.iterator] !== "function")
    throw new TypeError("writeSelection takes an array of GUIDs, not one string: writeSelection(folder, [guid])");
  const text = codec.joinLines(guids);
  const wanted = codec.selectionText(text);
  const inPlace = await unlessUnreadable(() => readText(folder, SELECTION_FILE, GUESS));
  const answerDue = wanted !== "" && (inPlace === null || codec.selectionText(inPlace) !== wanted);
  await send(folder, SELECTION_FILE, text);
  return answerDue;
}

/** Asks the viewer to load the model at `modelPath`. Resolves to true when
 * the plug-in will answer in Properties.fenwa: the path differs from the one
 * in File.fenwa and GUID.fenwa names objects, which it selects in the model
 * once it is loaded. */
export async function writeModel(folder, modelPath) {
  const text = codec.joinLines([String(modelPath)]);
  const wanted = codec.modelFromText(text);
  const inPlace = await unlessUnreadable(() => readText(folder, MODEL_FILE, GUESS));
  const guids = await unlessUnreadable(() => readText(folder, SELECTION_FILE, GUESS));
  const answerDue = wanted !== "" && (inPlace === null || codec.modelFromText(inPlace) !== wanted) &&
    guids !== null && codec.selectionText(guids) !== "";
  await send(folder, MODEL_FILE, text);
  return answerDue;
}

/** Waits until the plug-in has answered the last writeSelection or writeModel
 * of this program to `folder` (without one: whatever it writes from now on):
 * it has written Properties.fenwa or GUID.fenwa since, and neither has then
 * changed for `settle` ms. Resolves to true when it has, false after
 * `timeout` ms (a request the plug-in ignores). */
export async function waitForAnswer(folder, { timeout = 5000, settle = 100, interval = 20 } = {}) {
  const before = lastRequests.get(key(folder)) ?? (await snapshot(folder));
  const deadline = Date.now() + timeout;
  let seen = null;
  let since = 0;
  for (;;) {
    const now = Date.now();
    const current = await snapshot(folder);
    if (current !== before) {
      if (current === seen) {
        if (now - since >= settle) return true;
      } else {
        seen = current;
        since = now;
      }
    }
    if (now >= deadline) return false;
    await sleep(interval);
  }
}
