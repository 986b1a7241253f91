// The browser's side of `fenwa-peer serve`.

/** [name, value] */
export type Property = [string, string];

export class BridgeError extends Error {
  /** The HTTP status: 401 when the token was refused; 0 when the bridge could not be reached. */
  status: number;
}

export interface BridgeState {
  model: string | null;
  selection: string[] | null;
  properties: Property[] | null;
}

export interface Bridge {
  on(kind: "model", handler: (path: string | null) => void): () => void;
  on(kind: "selection", handler: (guids: string[] | null) => void): () => void;
  on(kind: "properties", handler: (properties: Property[] | null) => void): () => void;
  on(kind: "open", handler: () => void): () => void;
  on(kind: "error", handler: (error: BridgeError) => void): () => void;
  state(): Promise<BridgeState>;
  select(guids: string[]): Promise<{ written: boolean; answer_due: boolean }>;
  open(path: string): Promise<{ written: boolean; answer_due: boolean }>;
  poke(): Promise<{ poke: "posted" | "no_window" | "refused" | "not_windows" }>;
  close(): void;
}

export function connect(url: string, token: string,
                        options?: { fetch?: typeof fetch; EventSource?: typeof EventSource; timeout?: number }): Bridge;
