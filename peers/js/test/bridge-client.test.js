// The bridge's client without a browser: stand-ins for fetch and EventSource
// play the bridge, so that each answer the client meets is exactly as given.
import assert from "node:assert/strict";
import { test } from "node:test";

import { BridgeError, connect } from "../src/bridge-client.js";

const URL_ = "http://127.0.0.1:8123/";

// An EventSource that the test drives: made sources are kept in `made`.
function sourceKind() {
  const made = [];
  class Source {
    constructor(href) {
      this.href = href;
      this.readyState = 0;
      this.closed = false;
      made.push(this);
    }
    close() {
      this.closed = true;
      this.readyState = 2;
    }
  }
  return { Source, made };
}

// fetch answering every request with `status` and `body`; the requests are kept.
function fetchAnswering(status, body) {
  const asked = [];
  const fetch = async (href, init) => {
    asked.push({ href, init });
    return { ok: status >= 200 && status < 300, status, statusText: "status " + status, json: async () => body };
  };
  return { fetch, asked };
}

test("without an EventSource, connect says what it needs (Node has none)", () => {
  const { fetch } = fetchAnswering(200, {});
  assert.throws(() => connect(URL_, "t", { fetch, EventSource: null }),
                (error) => error instanceof TypeError && /EventSource/.test(error.message));
});

test("select() of anything but an array of strings rejects, and sends nothing", async () => {
  const { Source } = sourceKind();
  const { fetch, asked } = fetchAnswering(200, {});
  const bridge = connect(URL_, "t", { fetch, EventSource: Source });
  for (const wrong of ["abc", [1], null]) {
    const pending = bridge.select(wrong);
    assert.ok(pending instanceof Promise);
    await assert.rejects(pending, TypeError);
  }
  await assert.rejects(bridge.open(42), TypeError);
  assert.equal(asked.length, 0);
  bridge.close();
});

test("a refused token is a BridgeError with status 401 that says so", async () => {
  const { Source } = sourceKind();
  const { fetch } = fetchAnswering(401, { error: "the token is missing or wrong" });
  const bridge = connect(URL_, "stale", { fetch, EventSource: Source });
  await assert.rejects(bridge.select(["A"]), (error) => error instanceof BridgeError && error.status === 401
    && /token/.test(error.message) && /restarted/.test(error.message));
  bridge.close();
});

test("an event stream the browser gave up on: the client asks why and tells 401", async () => {
  const { Source, made } = sourceKind();
  const { fetch } = fetchAnswering(401, { error: "the token is missing or wrong" });
  const bridge = connect(URL_, "stale", { fetch, EventSource: Source });
  const told = new Promise((done) => bridge.on("error", done));
  made[0].readyState = 2;   // what a browser does with an answer of 401
  made[0].onerror();
  const error = await told;
  assert.equal(error.status, 401);
  assert.equal(made.length, 1, "a refused token is not tried again");
  bridge.close();
});

test("connections of one page to one bridge share one event stream, and later ones get the state", async () => {
  const { Source, made } = sourceKind();
  const { fetch } = fetchAnswering(200, {});
  const first = connect(URL_, "t", { fetch, EventSource: Source });
  made[0].onmessage({ data: JSON.stringify({ event: "selection", guids: ["A"] }) });
  const second = connect(URL_, "t", { fetch, EventSource: Source });
  assert.equal(made.length, 1);
  assert.deepEqual(await new Promise((done) => second.on("selection", done)), ["A"]);
  first.close();
  assert.equal(made[0].closed, false, "the stream stays while a connection uses it");
  second.close();
  assert.equal(made[0].closed, true);
});
