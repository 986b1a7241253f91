// The exchange files' bytes and text, as the plug-in reads and writes them.
// JavaScript strings are UTF-16, as the files are: a unit is a unit, and an
// unpaired surrogate is kept as it is, both ways.

/** The text of an exchange file, read the way the plug-in reads it: a first
 * byte 0xFF drops the first two bytes (the mark; the second byte is not
 * looked at), then two bytes make one unit, low byte first, up to the end or
 * the first zero unit; a final odd byte is dropped. */
export function decode(bytes) {
  let start = bytes.length > 0 && bytes[0] === 0xff ? Math.min(2, bytes.length) : 0;
  const units = [];
  for (let i = start; i + 1 < bytes.length; i += 2) {
    const unit = bytes[i] | (bytes[i + 1] << 8);
    if (unit === 0) break;
    units.push(unit);
  }
  let text = "";
  for (let i = 0; i < units.length; i += 8192) text += String.fromCharCode(...units.slice(i, i + 8192));
  return text;
}

/** The text as file bytes in the plug-in's own form: UTF-16LE, no mark. A
 * text whose first unit's low byte is 0xFF (U+00FF, U+01FF, U+FEFF...) would
 * be taken for one behind a mark and lose that unit: it gets a mark in front,
 * which every reader skips, and reads back as written. */
export function encode(text) {
  const mark = text.length > 0 && (text.charCodeAt(0) & 0xff) === 0xff ? 2 : 0;
  const bytes = new Uint8Array(mark + text.length * 2);
  if (mark) bytes.set([0xff, 0xfe]);
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    bytes[mark + 2 * i] = unit & 0xff;
    bytes[mark + 2 * i + 1] = unit >> 8;
  }
  return bytes;
}

/** Lines joined the plug-in's way: one LF between lines, none at the end. A
 * line holding LF, CR or U+0000 would not come back as one line: RangeError;
 * a line that is not a string: TypeError. */
export function joinLines(lines) {
  const list = Array.from(lines);
  for (const line of list) {
    if (typeof line !== "string") throw new TypeError("a line of an exchange file must be a string, not " + typeof line);
    if (/[\n\r\0]/.test(line)) throw new RangeError("a line of an exchange file cannot hold LF, CR or U+0000: " + JSON.stringify(line));
  }
  return list.join("\n");
}

/** Removes every unit up to U+0020 (blanks, CR, LF, all controls) at both ends. */
export function trim(text) {
  let start = 0;
  let end = text.length;
  while (start < end && text.charCodeAt(start) <= 0x20) start++;
  while (end > start && text.charCodeAt(end - 1) <= 0x20) end--;
  return text.slice(start, end);
}

/** File.fenwa's text as the model path the plug-in sees: trimmed. */
export function modelFromText(text) {
  return trim(text);
}

/** GUID.fenwa's text as the plug-in compares it: trimmed, every CR removed. */
export function selectionText(text) {
  return trim(text).replaceAll("\r", "");
}

/** GUID.fenwa's text as the GUIDs the plug-in looks up: split at LF only;
 * blanks inside stay, an empty inner line is an empty GUID. */
export function selectionFromText(text) {
  const listed = selectionText(text);
  return listed === "" ? [] : listed.split("\n");
}

/** One Properties.fenwa line decoded, left to right in one pass: a doubled
 * backslash is one backslash, backslash n an LF, any other backslash stays. */
export function unescapeLine(line) {
  let out = "";
  for (let i = 0; i < line.length; i++) {
    if (line[i] === "\\" && i + 1 < line.length && (line[i + 1] === "\\" || line[i + 1] === "n")) {
      out += line[i + 1] === "n" ? "\n" : "\\";
      i++;
    } else {
      out += line[i];
    }
  }
  return out;
}

/** A decoded line split at the first " = ": [name, value]; a line without one is all name. */
export function splitProperty(line) {
  const at = line.indexOf(" = ");
  return at < 0 ? [line, ""] : [line.slice(0, at), line.slice(at + 3)];
}

/** Properties.fenwa's text as [name, value] pairs, unescaped. Split at LF
 * only; a CR right before an LF goes with it, any other CR stays in its
 * value; a final line end starts no empty line. Not trimmed. */
export function propertiesFromText(text) {
  let lines = text.replaceAll("\r\n", "\n");
  if (lines.endsWith("\n")) lines = lines.slice(0, -1);
  if (lines === "") return [];
  return lines.split("\n").map((line) => splitProperty(unescapeLine(line)));
}
