// The bridge's page. It is opened by a one-time link (#code=...), which the
// page exchanges for a session at once: the browser keeps the addresses it
// opens (history, sessions), and a used code is worth nothing there. The
// session is kept in this tab only (sessionStorage), so that a reload needs
// no new link; it ends when the bridge stops.
import { BridgeError, connect } from "/fenwa-bridge.js";

const $ = (id) => document.getElementById(id);
const SESSION = "fenwa-bridge-session";
const fragment = new URLSearchParams(location.hash.slice(1));
history.replaceState(null, "", location.pathname);

function status(text, ok = false) {
  $("status").textContent = text;
  $("status").className = ok ? "ok" : "";
}

function showModel(path) {
  $("model").textContent = path ?? "(none)";
}

function showSelection(guids) {
  $("selection").replaceChildren(...(guids ?? []).map((guid) => {
    const item = document.createElement("li");
    item.textContent = guid;
    return item;
  }));
}

function showProperties(properties) {
  $("properties").replaceChildren(...(properties ?? []).map(([name, value]) => {
    const row = document.createElement("tr");
    for (const text of [name, value]) {
      const cell = document.createElement("td");
      cell.textContent = text;
      row.append(cell);
    }
    return row;
  }));
}

// The session: from the link's one-time code, else the one this tab kept.
async function session() {
  const code = fragment.get("code");
  if (!code) return sessionStorage.getItem(SESSION);
  const response = await fetch("/v1/session", {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ code }),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) throw new BridgeError(response.status, answer.error ?? response.statusText);
  sessionStorage.setItem(SESSION, answer.token);
  return answer.token;
}

function refused(error) {
  sessionStorage.removeItem(SESSION);
  status(`The bridge refused this page (${error.status}): ${error.message}. Open a new link from fenwa-peer serve `
    + "(its \"page\").");
}

function start(token) {
  const bridge = connect(location.origin + "/", token);
  bridge.on("open", () => status("Connected", true));
  bridge.on("error", (error) => (error.status === 401 ? refused(error) : status(error.message)));
  bridge.on("model", showModel);
  bridge.on("selection", showSelection);
  bridge.on("properties", showProperties);
  const ask = async (request, done) => {
    try {
      await request();
      status(done, true);
    } catch (error) {
      if (error.status === 401) refused(error);
      else status(error.message);
    }
  };
  $("select-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const guids = $("guids").value.split(/\s+/).filter(Boolean);
    // poke: on Windows the plug-in reads the files at once, not at its next poll
    ask(async () => { await bridge.select(guids); await bridge.poke(); }, "Selection sent");
  });
  $("open-form").addEventListener("submit", (event) => {
    event.preventDefault();
    ask(async () => { await bridge.open($("path").value.trim()); await bridge.poke(); }, "Model sent");
  });
}

if (fragment.has("token")) {
  status("This page is opened by the one-time link that fenwa-peer serve prints as \"page\" (#code=...), never "
    + "with the token: the browser would keep it.");
} else {
  session().then((token) => {
    if (token) start(token);
    else status("No session: open the one-time link that fenwa-peer serve printed (its \"page\", #code=...).");
  }, (error) => (error.status === 401 ? refused(error) : status(error.message)));
}
