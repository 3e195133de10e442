// The console page: shows the console's state and posts the user's actions; every text from the
// network is set as text, never as markup.
"use strict";

const $ = (id) => document.getElementById(id);
let last = null;
let shownUri = "";
let deviceKeys = "";

async function post(path, body) {
  const reply = await fetch("/login/api/" + path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body || {}),
  });
  const envelope = await reply.json().catch(() => ({ code: reply.status, msg: reply.statusText }));
  if (envelope.code !== 200) {
    showNotice(envelope.msg || "error", true);
    return null;
  }
  render(envelope.data);
  return envelope.data;
}

function showNotice(text, error) {
  const n = $("notice");
  n.hidden = !text;
  n.textContent = text || "";
  n.classList.toggle("error", !!error);
}

function cell(row, text, className) {
  const td = document.createElement("td");
  td.textContent = text;
  if (className) td.className = className;
  row.appendChild(td);
  return td;
}

function renderDevices(devices) {
  const body = $("devices").tBodies[0];
  body.replaceChildren();
  for (const d of devices) {
    const row = document.createElement("tr");
    cell(row, d.name);
    cell(row, d.ipaddress.split("/")[0]);
    cell(row, d.platform);
    cell(row, d.online ? "online" : "offline", d.online ? "online" : "offline");
    body.appendChild(row);
  }
  // The device choice is rebuilt only when the devices change, so a choice being made stays.
  const keys = JSON.stringify(devices.map((d) => [d.pubkey, d.name]));
  if (keys !== deviceKeys) {
    deviceKeys = keys;
    const select = $("device");
    const chosen = select.value;
    select.replaceChildren();
    for (const d of devices) {
      const o = document.createElement("option");
      o.value = d.pubkey;
      o.textContent = d.name + " (" + d.ipaddress.split("/")[0] + ")";
      select.appendChild(o);
    }
    if (devices.some((d) => d.pubkey === chosen)) select.value = chosen;
  }
}

function renderServices(services, busy) {
  const body = $("services").tBodies[0];
  body.replaceChildren();
  for (const s of services) {
    const row = document.createElement("tr");
    cell(row, s.name);
    cell(row, s.protocol);
    cell(row, s.device);
    cell(row, s.address + (s.port ? ":" + s.port : ""));
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "Remove";
    button.disabled = busy;
    button.setAttribute("aria-label", "Remove " + s.name);
    button.dataset.id = String(s.id);
    button.addEventListener("click", () => post("remove", { id: s.id }));
    cell(row, "").appendChild(button);
    body.appendChild(row);
  }
  $("no-services").hidden = services.length > 0;
}

function render(state) {
  last = state;
  for (const phase of ["starting", "pairing", "signing", "ready"]) {
    const shown = phase === (state.phase === "signing_in" ? "signing" : state.phase);
    $(phase).hidden = !shown;
  }
  document.body.dataset.phase = state.phase;
  if (state.notice) showNotice(state.notice, state.error);
  else if (state.phase !== "ready") showNotice("", false);

  if (state.phase === "pairing" && state.uri !== shownUri) {
    shownUri = state.uri;
    $("uri").value = state.uri;
    $("qr").src = "/login/api/qr.svg?code=" + encodeURIComponent(state.uri.slice(3, 19));
  }
  if (state.phase === "pairing") {
    const left = Math.max(0, state.expiry - Math.floor(Date.now() / 1000));
    $("expiry").textContent = "The code expires in " + Math.floor(left / 60) + ":" +
      String(left % 60).padStart(2, "0") + "; a new one follows.";
  }
  $("signing-text").textContent = state.waiting || "";
  $("account").hidden = !state.address;
  $("account").textContent = state.address || "";
  $("logout").hidden = state.phase !== "ready";

  if (state.phase === "ready") {
    const busy = !!state.waiting;
    $("waiting").hidden = !busy;
    $("waiting").textContent = state.waiting || "";
    $("publish").disabled = busy;
    renderDevices(state.devices);
    renderServices(state.services, busy);
  }
}

async function poll() {
  try {
    const reply = await fetch("/login/api/state", { cache: "no-store" });
    const envelope = await reply.json();
    if (envelope.code === 200) render(envelope.data);
  } catch (e) {
    showNotice("The console does not answer.", true);
  }
  setTimeout(poll, 1000);
}

$("copy").addEventListener("click", async () => {
  $("uri").select();
  try {
    await navigator.clipboard.writeText($("uri").value);
  } catch (e) {
    document.execCommand("copy");
  }
  showNotice("Pairing address copied.", false);
});
$("new-code").addEventListener("click", () => post("pair"));
$("logout").addEventListener("click", () => post("logout"));
$("publish-form").addEventListener("submit", (event) => {
  event.preventDefault();
  const port = $("port").value.trim();
  post("publish", {
    device: $("device").value,
    name: $("name").value,
    protocol: $("protocol").value,
    port: port === "" ? null : Number(port),
  }).then((state) => { if (state) $("name").value = ""; });
});

poll();
