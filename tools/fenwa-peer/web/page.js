// The bridge's page: the token comes in the URL's fragment (#token=...),
// which the browser never sends to a server, and leaves the address bar at
// once; it is kept in this page's memory only.
import { connect } from "/fenwa-bridge.js";

const $ = (id) => document.getElementById(id);
const token = new URLSearchParams(location.hash.slice(1)).get("token");
history.replaceState(null, "", location.pathname);

function status(text, ok = false) {
  $("status").textContent = text;
  $("status").className = ok ? "ok" : "";
}

function showModel(path) {
  $("model").textContent = path ?? "(none)";
}

function showSelection(guids) {
  $("selection").replaceChildren(...guids.map((guid) => {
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

if (!token) {
  status("No token: open the address that `fenwa-peer serve` printed, with its #token=...");
} else {
  const bridge = connect(location.origin + "/", token);
  bridge.on("open", () => status("Connected", true));
  bridge.on("error", () => status("The bridge cannot be reached; trying again..."));
  bridge.on("model", showModel);
  bridge.on("selection", showSelection);
  bridge.on("properties", showProperties);
  const ask = async (request, done) => {
    try {
      await request();
      status(done, true);
    } catch (error) {
      status(error.message);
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
