// The external application's side of the Fenwa exchange folder (Node, Electron).

/** [name, value] */
export type Property = [string, string];

export const MODEL_FILE: "File.fenwa";
export const SELECTION_FILE: "GUID.fenwa";
export const PROPERTIES_FILE: "Properties.fenwa";
/** How long (ms) a file must stay the same before a read hands it over. */
export const SETTLE: number;
export const WINDOW_CLASS: "Tfrm_fenwa";
export const READ_NOW_MESSAGE: number;

export class ExchangeError extends Error {
  action: string;
  /** The folder, or the exchange file (never a temporary one). */
  path: string;
  reason: string;
  code: string;
}
export class ExchangeFolderNotFound extends ExchangeError {}

export interface ReadOptions {
  /** ms two reads must agree over; 0 reads once. Default SETTLE. */
  settle?: number;
}

export function decode(bytes: Uint8Array): string;
export function encode(text: string): Uint8Array;
export function joinLines(lines: Iterable<string>): string;
export function trim(text: string): string;
export function modelFromText(text: string): string;
export function selectionText(text: string): string;
export function selectionFromText(text: string): string[];
export function unescapeLine(line: string): string;
export function splitProperty(line: string): Property;
export function propertiesFromText(text: string): Property[];

export function exchangeFile(folder: string, name: string): string;
export function readBytes(file: string): Promise<Buffer | null>;
export function readSettled(file: string, settle?: number): Promise<Buffer | null>;
export function replaceFile(file: string, data: Uint8Array): Promise<void>;
export function readModel(folder: string, options?: ReadOptions): Promise<string | null>;
export function readSelection(folder: string, options?: ReadOptions): Promise<string[] | null>;
export function readProperties(folder: string, options?: ReadOptions): Promise<Property[] | null>;

/** Resolves to true when the plug-in will answer. */
export function writeSelection(folder: string, guids: Iterable<string>): Promise<boolean>;
export function writeModel(folder: string, modelPath: string): Promise<boolean>;
export function waitForAnswer(folder: string, options?: { timeout?: number; settle?: number; interval?: number }): Promise<boolean>;

export type Change =
  | { name: "File.fenwa"; value: string | null }
  | { name: "GUID.fenwa"; value: string[] | null }
  | { name: "Properties.fenwa"; value: Property[] | null };
export function watch(folder: string, options?: { interval?: number; timeout?: number; signal?: AbortSignal; initial?: boolean }): AsyncGenerator<Change, void, undefined>;

/** Always false: Node cannot post a window message without a native module. */
export function poke(): Promise<boolean>;
