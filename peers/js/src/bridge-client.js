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
 * status (401: the token is wrong or stale; 0 when the bridge could not be
 * reached), the message the bridge's. */
export class BridgeError extends Error {
  constructor(status, message) {
    super(message);
    this.name = "BridgeError";
    this.status = status;
  }
}

const KINDS = ["model", "selection", "properties"];
const CLOSED = 2;          // EventSource.CLOSED: the browser will not try again by itself
const RETRY_MS = 3000;     // then this client tries again, unless the token was refused

function refusal(status, message) {
  if (status === 401) return new BridgeError(401, `${message}: the bridge was restarted, or this is not its token`);
  return new BridgeError(status, message);
}

// One event stream for every connection of this page to the same bridge with
// the same token: a browser opens at most six connections to one address, and
// each stream holds one for good.
const streams = new Map();

class SharedStream {
  constructor(href, Source, probe) {
    this.href = href;
    this.Source = Source;
    this.probe = probe;              // (): the status of GET /v1/state, 0 when unreachable
    this.listeners = new Set();
    this.latest = new Map();         // kind -> the last value told, for connections that come later
    this.retry = null;
    this.open();
  }

  open() {
    const source = new this.Source(this.href);
    this.source = source;
    source.onopen = () => this.tell("open");
    source.onmessage = (message) => {
      const event = JSON.parse(message.data);
      const value = event.event === "model" ? event.path : event.event === "selection" ? event.guids : event.properties;
      if (!KINDS.includes(event.event)) return;
      this.latest.set(event.event, value);
      this.tell(event.event, value);
    };
    source.onerror = () => this.failed(source);
  }

  async failed(source) {
    if (source !== this.source) return;
    this.latest.delete("open");
    if (source.readyState !== CLOSED) return this.tell("error", new BridgeError(0, "the event stream was interrupted; trying again"));
    // The browser gave up (the bridge answered with an error): ask it why.
    const status = await this.probe();
    if (source !== this.source || this.listeners.size === 0) return;
    if (status === 401 || status === 403) {
      return this.tell("error", refusal(status, status === 401 ? "the token is missing or wrong" : "this page is not allowed"));
    }
    this.tell("error", new BridgeError(status, status === 0 ? "the bridge cannot be reached; trying again"
                                                           : `the bridge answered ${status}; trying again`));
    this.retry = setTimeout(() => this.open(), RETRY_MS);
  }

  tell(kind, value) {
    if (kind === "open") this.latest.set("open", true);
    for (const listener of this.listeners) listener(kind, value);
  }

  add(listener) {
    this.listeners.add(listener);
  }

  remove(listener) {
    this.listeners.delete(listener);
    if (this.listeners.size > 0) return;
    clearTimeout(this.retry);
    this.source.close();
    if (streams.get(this.href) === this) streams.delete(this.href);
  }
}

/** A connection to the bridge at `url` (its first line's "url") with its
 * token. Events start at once: first the state as it is (one event of each
 * kind), then each change the plug-in finished writing. Every connection of
 * a page to the same bridge and token shares one event stream. Options:
 * `fetch` and `EventSource` stand in for the global ones; `timeout` (ms,
 * default 60000) bounds each request. */
export function connect(url, token, options = {}) {
  return new Bridge(url, token, options);
}

class Bridge {
  constructor(url, token, options) {
    if (typeof token !== "string" || token === "") throw new TypeError("connect needs the bridge's token");
    const Source = options.EventSource ?? globalThis.EventSource;
    if (typeof Source !== "function") {
      throw new TypeError("connect needs an EventSource for the bridge's events: browsers have one; in Node pass "
        + "{ EventSource } (for example the eventsource package's)");
    }
    this.base = new URL(url);
    this.#token = token;
    this.#fetch = options.fetch ?? globalThis.fetch.bind(globalThis);
    this.#timeout = options.timeout ?? 60000;
    this.#handlers = new Map(KINDS.concat(["error", "open"]).map((kind) => [kind, new Set()]));
    this.#listener = (kind, value) => this.#emit(kind, value);
    const events = new URL("v1/events", this.base);
    events.searchParams.set("token", token);   // an EventSource cannot send headers
    let stream = streams.get(events.href);
    if (!stream || stream.Source !== Source) {
      stream = new SharedStream(events.href, Source, () => this.#status());
      streams.set(events.href, stream);
    }
    this.#stream = stream;
    stream.add(this.#listener);
  }

  #token;
  #fetch;
  #timeout;
  #stream;
  #listener;
  #handlers;

  #emit(kind, value) {
    for (const handler of this.#handlers.get(kind)) handler(value);
  }

  /** Calls `handler` for each event of `kind`: "model" (a path or null),
   * "selection" (an array of GUIDs, or null without GUID.fenwa), "properties"
   * (an array of [name, value] or null), "open", "error" (a BridgeError: 401
   * when the token was refused, which ends the events). A handler added once
   * the state is known is given it at once. Returns a function that stops it. */
  on(kind, handler) {
    const handlers = this.#handlers.get(kind);
    if (!handlers) throw new TypeError("no such event: " + kind);
    handlers.add(handler);
    if (this.#stream.latest.has(kind)) {
      const value = this.#stream.latest.get(kind);
      queueMicrotask(() => handlers.has(handler) && handler(kind === "open" ? undefined : value));
    }
    return () => handlers.delete(handler);
  }

  async #status() {
    try {
      await this.#request("GET", "v1/state");
      return 200;
    } catch (error) {
      return error.status;
    }
  }

  async #request(method, path, body) {
    const headers = { Authorization: "Bearer " + this.#token };
    if (body !== undefined) headers["Content-Type"] = "application/json";
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), this.#timeout);
    let response;
    try {
      response = await this.#fetch(new URL(path, this.base).href, {
        method, headers, body: body === undefined ? undefined : JSON.stringify(body), signal: controller.signal,
      });
    } catch (error) {
      if (controller.signal.aborted) {
        throw new BridgeError(0, `no answer within ${this.#timeout / 1000} s (a browser opens at most six connections `
          + "to one address, and each event stream holds one: close the streams you do not use)");
      }
      throw new BridgeError(0, "the bridge cannot be reached: " + error.message);
    } finally {
      clearTimeout(timer);
    }
    const answer = await response.json().catch(() => ({}));
    if (!response.ok) throw refusal(response.status, answer.error ?? response.statusText);
    return answer;
  }

  /** {model, selection, properties} as the plug-in last finished writing them. */
  async state() {
    return this.#request("GET", "v1/state");
  }

  /** Asks the viewer to select these objects: {written, answer_due}. */
  async select(guids) {
    if (!Array.isArray(guids) || !guids.every((guid) => typeof guid === "string"))
      throw new TypeError("select takes an array of GUIDs, each a string");
    return this.#request("POST", "v1/selection", { guids });
  }

  /** Asks the viewer to open the model at this path (C:\..., \\server\share\...). */
  async open(path) {
    if (typeof path !== "string") throw new TypeError("open takes the model's path as a string");
    return this.#request("POST", "v1/model", { path });
  }

  /** Windows: asks the plug-in to read the files now: {poke: "posted" | "no_window" | ...}. */
  async poke() {
    return this.#request("POST", "v1/poke", {});
  }

  /** Ends this connection's events; the page's shared stream closes with the last one. */
  close() {
    this.#stream.remove(this.#listener);
  }
}
