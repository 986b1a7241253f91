// Following the exchange folder: its changes as they come, each file taken
// only once it has settled.
import { setTimeout as sleep } from "node:timers/promises";

import * as codec from "./codec.js";
import { MODEL_FILE, PROPERTIES_FILE, SELECTION_FILE, UNSETTLED, exchangeFile, readBytes, tryReadSettled } from "./files.js";

const READERS = [
  [MODEL_FILE, codec.modelFromText],
  [SELECTION_FILE, codec.selectionFromText],
  [PROPERTIES_FILE, codec.propertiesFromText],
];

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

async function glimpse(folder, name, reader) {
  const data = await readBytes(exchangeFile(folder, name));
  return data === null ? null : reader(codec.decode(data));
}

async function settled(folder, name, reader) {
  const data = await tryReadSettled(exchangeFile(folder, name));
  if (data === UNSETTLED || data === null) return data;
  return reader(codec.decode(data));
}

/** Yields {name, value} for each change of the three files, checking every
 * `interval` ms; `value` as readModel, readSelection or readProperties give
 * it (null: removed). Told by decoded content, and a file that looks changed
 * is read again until it has settled, so a file caught in the middle of the
 * plug-in's write is never yielded. With `initial` the three files as they
 * are come first. Ends after `timeout` ms, when `signal` (an AbortSignal)
 * aborts, or when the caller stops iterating. */
export async function* watch(folder, { interval = 250, timeout, signal, initial = false } = {}) {
  const deadline = timeout === undefined ? Infinity : Date.now() + timeout;
  const last = new Map();
  for (const [name, reader] of READERS) {
    let value = UNSETTLED;
    while (value === UNSETTLED) value = await settled(folder, name, reader);
    last.set(name, value);
  }
  if (initial) for (const [name] of READERS) yield { name, value: last.get(name) };
  for (;;) {
    const pause = Math.max(0, Math.min(interval, deadline - Date.now()));
    try {
      await sleep(pause, undefined, { signal });
    } catch {
      return;   // aborted
    }
    for (const [name, reader] of READERS) {
      if (same(await glimpse(folder, name, reader), last.get(name))) continue;
      const value = await settled(folder, name, reader);
      if (value === UNSETTLED || same(value, last.get(name))) continue;
      last.set(name, value);
      yield { name, value };
    }
    if (Date.now() >= deadline || signal?.aborted) return;
  }
}
