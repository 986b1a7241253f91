// The exchange folder's files: safe reads that wait for a file to settle,
// and writes that replace a file in one step.
import { randomBytes } from "node:crypto";
import fs from "node:fs/promises";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import * as codec from "./codec.js";
import { ExchangeError, cannot, folderOf, isFolder, requireFolder } from "./errors.js";

export const MODEL_FILE = "File.fenwa";
export const SELECTION_FILE = "GUID.fenwa";
export const PROPERTIES_FILE = "Properties.fenwa";

// How long a write waits while the plug-in holds the file open (Windows
// refuses to replace an open file), and how often a read that catches the
// plug-in in the middle of a write is tried again.
export const BUSY_TIMEOUT = 2000;
export const READ_ATTEMPTS = 10;
export const RETRY_PAUSE = 10;

// The plug-in writes its files in place: it empties a file on opening and
// fills it before closing, and creates Properties.fenwa before it asks the
// viewer for the properties. A read can catch a file empty or cut short with
// nothing in the bytes to tell, so reads hand a file over only once it has
// settled: two reads SETTLE ms apart found the same bytes, and its size and
// time did not change in between. A file still changing after
// SETTLE_TIMEOUT is not handed over.
export const SETTLE = 100;
export const SETTLE_TIMEOUT = 5000;

export function exchangeFile(folder, name) {
  return path.join(String(folder), name);
}

function sameState(a, b) {
  return a.size === b.size && a.mtimeNs === b.mtimeNs && a.ino === b.ino;
}

// The plug-in writes whole units and never ends a text inside a pair.
function looksCutShort(data) {
  if (data.length % 2) return true;
  return data.length >= 2 && data[data.length - 1] >= 0xd8 && data[data.length - 1] <= 0xdb;
}

const missing = (error) => error.code === "ENOENT" || error.code === "ENOTDIR";

/** The file's bytes (a Buffer), or null when it does not exist. A read that
 * overlapped a write (the file changed meanwhile, or the bytes end in half a
 * unit or half a pair) is tried again; after READ_ATTEMPTS the last bytes
 * are returned as they are. Rejects with ExchangeFolderNotFound when the
 * folder does not exist and ExchangeError when the file cannot be read. */
export async function readBytes(file) {
  file = String(file);
  let data = null;
  let refused = null;
  for (let attempt = 0; attempt < READ_ATTEMPTS; attempt++) {
    let before, after;
    try {
      before = await fs.stat(file, { bigint: true });
      if (before.isDirectory()) throw new ExchangeError("cannot read", file, "it is a folder", "EISDIR");
      data = await fs.readFile(file);
      after = await fs.stat(file, { bigint: true });
    } catch (error) {
      if (error instanceof ExchangeError) throw error;
      if (missing(error)) {
        requireFolder(folderOf(file));
        return null;
      }
      if (error.code === "EPERM" || error.code === "EBUSY" || error.code === "EACCES") {
        if (isFolder(file)) throw cannot("cannot read", file, error);
        refused = error;   // Windows: being replaced right now
        await sleep(RETRY_PAUSE);
        continue;
      }
      throw cannot("cannot read", file, error);
    }
    if (sameState(before, after) && BigInt(data.length) === after.size && !looksCutShort(data)) return data;
    await sleep(RETRY_PAUSE);
  }
  if (data === null) throw cannot("cannot read", file, refused);
  return data;
}

async function reading(file) {
  const data = await readBytes(file);
  try {
    const state = await fs.stat(file, { bigint: true });
    return { data, state: `${state.size}/${state.mtimeNs}/${state.ino}` };
  } catch {
    return { data, state: null };
  }
}

function sameReading(a, b) {
  if (a.state !== b.state) return false;
  if (a.data === null || b.data === null) return a.data === b.data;
  return a.data.equals(b.data);
}

/** A settled read's answer when the file kept changing. */
export const UNSETTLED = Symbol("unsettled");

/** The file's bytes once two reads `settle` ms apart agree (null: no file),
 * or UNSETTLED when it was still changing after `timeout` ms. `pause` (tests
 * play the writer there) replaces the wait between two reads. */
export async function tryReadSettled(file, { settle = SETTLE, timeout = SETTLE_TIMEOUT, pause } = {}) {
  if (!pause) {
    if (settle <= 0) return readBytes(file);
    pause = () => sleep(settle);
  }
  const deadline = Date.now() + timeout;
  let last = await reading(file);
  for (;;) {
    await pause();
    const now = await reading(file);
    if (sameReading(now, last)) return now.data;
    if (Date.now() >= deadline) return UNSETTLED;
    last = now;
  }
}

/** The file's bytes once the writer has finished them (see SETTLE), or null
 * when it does not exist. Rejects like readBytes, and with ExchangeError
 * when the file kept changing for SETTLE_TIMEOUT ms. */
export async function readSettled(file, settle = SETTLE) {
  const data = await tryReadSettled(file, { settle });
  if (data === UNSETTLED) throw new ExchangeError("cannot read", String(file), `it kept changing for ${SETTLE_TIMEOUT / 1000} s`, "EBUSY");
  return data;
}

async function retryWhileBusy(step) {
  // Windows refuses to replace a file that another process has open without
  // delete sharing, as the plug-in has for a moment. Elsewhere a failure is final.
  const deadline = Date.now() + (process.platform === "win32" ? BUSY_TIMEOUT : 0);
  for (;;) {
    try {
      return await step();
    } catch (error) {
      if (!(error.code === "EPERM" || error.code === "EBUSY" || error.code === "EACCES") || Date.now() >= deadline) throw error;
      await sleep(RETRY_PAUSE);
    }
  }
}

/** Writes the whole file in one step: a temporary file in the same folder,
 * renamed over the target. A reader sees the old bytes or the new ones,
 * never a part. Rejects with ExchangeFolderNotFound when the folder does not
 * exist and ExchangeError, naming the file, when it cannot be written; no
 * temporary file is left then. */
export async function replaceFile(file, data) {
  file = String(file);
  const temporary = `${file}.${randomBytes(6).toString("hex")}.tmp`;
  try {
    try {
      await fs.writeFile(temporary, data);
    } catch (error) {
      if (missing(error)) requireFolder(folderOf(file));
      throw error;
    }
    await retryWhileBusy(() => fs.rename(temporary, file));
  } catch (error) {
    await fs.rm(temporary, { force: true }).catch(() => {});
    if (error instanceof ExchangeError) throw error;
    throw cannot("cannot write", file, error);
  }
}

export async function readText(folder, name, settle = SETTLE) {
  const data = await readSettled(exchangeFile(folder, name), settle);
  return data === null ? null : codec.decode(data);
}

/** The model path in File.fenwa as the plug-in sees it, once the file has
 * settled; null when there is no file. */
export async function readModel(folder, { settle = SETTLE } = {}) {
  const text = await readText(folder, MODEL_FILE, settle);
  return text === null ? null : codec.modelFromText(text);
}

/** The GUIDs in GUID.fenwa as the plug-in looks them up, once the file has
 * settled; null when there is no file. */
export async function readSelection(folder, { settle = SETTLE } = {}) {
  const text = await readText(folder, SELECTION_FILE, settle);
  return text === null ? null : codec.selectionFromText(text);
}

/** Properties.fenwa as [name, value] pairs, unescaped, once the file has
 * settled; null when there is no file. */
export async function readProperties(folder, { settle = SETTLE } = {}) {
  const text = await readText(folder, PROPERTIES_FILE, settle);
  return text === null ? null : codec.propertiesFromText(text);
}
