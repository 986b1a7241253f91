// The browser's side of `fenwa-peer serve`: the viewer's model, selection and
// first object's properties as events, and requests to select objects and
// open a model. No dependencies; runs in any browser (and in Node 18+, given
// an EventSource).
//
//   import { connect } from "fenwa-exchange/bridge";
//   const bridge = connect("http://127.0.0.1:PORT/", token);
//   bridge.on("selection", (guids) => show(guids));
//   await bridge.select(["2O2Fr$t4X7Zf8NOew3FLOH"]);

/** A request the bridge refused or could not carry out: `status` is the HTTP
 * status (0 when the bridge could not be reached), the message the bridge's. */
export class BridgeError extends Error {
  constructor(status, message) {
    super(message);
    this.name = "BridgeError";
    this.status = status;
  }
}

const KINDS = ["model", "selection", "properties"];

/** A connection to the bridge at `url` (its first line's "url") with its
 * token. Events start at once: first the state as it is (one event of each
 * kind), then each change the plug-in finished writing. Options:
 * `fetch` and `EventSource` stand in for the global ones. */
export function connect(url, token, options = {}) {
  return new Bridge(url, token, options);
}

class Bridge {
  constructor(url, token, options) {
    if (typeof token !== "string" || token === "") throw new TypeError("connect needs the bridge's token");
    this.base = new URL(url);
    this.#token = token;
    this.#fetch = options.fetch ?? globalThis.fetch.bind(globalThis);
    const Source = options.EventSource ?? globalThis.EventSource;
    this.#handlers = new Map(KINDS.concat(["error", "open"]).map((kind) => [kind, new Set()]));
    const events = new URL("v1/events", this.base);
    events.searchParams.set("token", token);   // an EventSource cannot send headers
    this.#source = new Source(events.href);
    this.#source.onopen = () => this.#emit("open");
    this.#source.onerror = () => this.#emit("error", new BridgeError(0, "the event stream was interrupted"));
    this.#source.onmessage = (message) => {
      const event = JSON.parse(message.data);
      if (event.event === "model") this.#emit("model", event.path);
      else if (event.event === "selection") this.#emit("selection", event.guids);
      else if (event.event === "properties") this.#emit("properties", event.properties);
    };
  }

  #token;
  #fetch;
  #source;
  #handlers;

  #emit(kind, value) {
    for (const handler of this.#handlers.get(kind)) handler(value);
  }

  /** Calls `handler` for each event of `kind`: "model" (a path or null),
   * "selection" (an array of GUIDs), "properties" (an array of [name, value]
   * or null), "open", "error". Returns a function that stops it. */
  on(kind, handler) {
    const handlers = this.#handlers.get(kind);
    if (!handlers) throw new TypeError("no such event: " + kind);
    handlers.add(handler);
    return () => handlers.delete(handler);
  }

  async #request(method, path, body) {
    const headers = { Authorization: "Bearer " + this.#token };
    if (body !== undefined) headers["Content-Type"] = "application/json";
    let response;
    try {
      response = await this.#fetch(new URL(path, this.base).href, {
        method, headers, body: body === undefined ? undefined : JSON.stringify(body),
      });
    } catch (error) {
      throw new BridgeError(0, "the bridge cannot be reached: " + error.message);
    }
    const answer = await response.json().catch(() => ({}));
    if (!response.ok) throw new BridgeError(response.status, answer.error ?? response.statusText);
    return answer;
  }

  /** {model, selection, properties} as the plug-in last finished writing them. */
  state() {
    return this.#request("GET", "v1/state");
  }

  /** Asks the viewer to select these objects: {written, answer_due}. */
  select(guids) {
    if (!Array.isArray(guids)) throw new TypeError("select takes an array of GUIDs");
    return this.#request("POST", "v1/selection", { guids });
  }

  /** Asks the viewer to open the model at this path (C:\..., \\server\share\...). */
  open(path) {
    return this.#request("POST", "v1/model", { path });
  }

  /** Windows: asks the plug-in to read the files now: {poke: "posted" | "no_window" | ...}. */
  poke() {
    return this.#request("POST", "v1/poke", {});
  }

  /** Ends the event stream. */
  close() {
    this.#source.close();
  }
}
