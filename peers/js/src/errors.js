// The errors of the exchange folder: each names the folder or the file. A
// missing file is no error (it reads as null).
import fs from "node:fs";
import path from "node:path";

/** An exchange file that cannot be read or written: the message is
 * "cannot read PATH: REASON" or "cannot write PATH: REASON"; `path` is the
 * exchange file (never a temporary one), `code` the system's error code. */
export class ExchangeError extends Error {
  constructor(action, file, reason, code = "EIO") {
    super(`${action} ${file}: ${reason}`);
    this.name = "ExchangeError";
    this.action = action;
    this.path = file;
    this.reason = reason;
    this.code = code;
  }
}

/** The exchange folder does not exist (or is no folder): "exchange folder not found: FOLDER". */
export class ExchangeFolderNotFound extends ExchangeError {
  constructor(folder) {
    super("exchange folder not found", folder, "no such folder", "ENOENT");
    this.name = "ExchangeFolderNotFound";
    this.message = `exchange folder not found: ${folder}`;
  }
}

export function folderOf(file) {
  return path.dirname(file);
}

export function isFolder(file) {
  try {
    return fs.statSync(file).isDirectory();
  } catch {
    return false;
  }
}

export function requireFolder(folder) {
  if (!isFolder(folder)) throw new ExchangeFolderNotFound(folder);
}

/** Why `file` could not be used, in words. */
export function reason(file, error) {
  if (isFolder(file)) return "it is a folder";
  return error?.message?.replace(/^[A-Z]+: /, "").replace(/, \w+ '.*'$/, "") ?? "failed";
}

export function cannot(action, file, error) {
  return new ExchangeError(action, file, reason(file, error), error?.code ?? "EIO");
}
