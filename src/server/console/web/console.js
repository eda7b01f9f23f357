// The operator console's pages. Everything from the server is put on the page as text (never as HTML),
// so names and messages that hold markup are shown as they were written.
"use strict";

const roles = { viewer: 1, moderator: 2, admin: 3 };
let me = null;
let timer = null;
const charts = [];

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (key === "class") node.className = value;
    else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value);
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

// Player content (names, chat, words) is Persian, right to left, inside the English page.
function fa(text, block) {
  return el("span", { class: block ? "fa block" : "fa", dir: "rtl", lang: "fa" }, text || "");
}

function when(ms) {
  return ms ? new Date(ms).toISOString().replace("T", " ").slice(0, 19) : "";
}

function may(role) {
  return me && roles[me.role] >= roles[role];
}

async function api(method, path, body) {
  const init = { method, credentials: "same-origin", headers: {} };
  if (method !== "GET") init.headers["X-CSRF-Token"] = me ? me.csrf : "";
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const response = await fetch("/console/api/" + path, init);
  const answer = await response.json().catch(() => ({}));
  if (response.status === 401 && path !== "login") {
    me = null;
    showLogin();
  }
  if (!response.ok) throw new Error(answer.error || "HTTP " + response.status);
  return answer;
}

function page(name, ...children) {
  const main = document.getElementById("main");
  main.replaceChildren(...children);
  document.body.dataset.page = name;
  for (const a of document.querySelectorAll("#nav a"))
    a.classList.toggle("active", a.getAttribute("href") === "#/" + name.split("/")[0]);
}

function failure(error) {
  document.getElementById("main").append(el("p", { class: "error", id: "failure" }, error.message));
}

function stopUpdates() {
  if (timer) clearInterval(timer);
  timer = null;
  while (charts.length) charts.pop().destroy();
}

function showLogin() {
  stopUpdates();
  document.getElementById("bar").hidden = true;
  const form = document.getElementById("login-form").content.cloneNode(true);
  page("login", form);
  document.getElementById("login").addEventListener("submit", async (event) => {
    event.preventDefault();
    const data = new FormData(event.target);
    try {
      me = await api("POST", "login", { name: data.get("name"), password: data.get("password") });
      start();
    } catch (error) {
      document.getElementById("login-error").textContent = error.message;
    }
  });
}

function start() {
  document.getElementById("bar").hidden = false;
  document.getElementById("who").textContent = me.name + " (" + me.role + ")";
  for (const a of document.querySelectorAll("#nav a")) a.hidden = !may(a.dataset.role);
  if (!location.hash || location.hash === "#/login") location.hash = "#/dashboard";
  else route();
}

// ---- dashboard

const series = [
  { title: "Connected clients and matches", keys: [["clients", "clients"], ["matches", "matches in play"]] },
  { title: "Matchmaking queues", keys: [["queueClassic", "classic"], ["queueBattleRoyal", "battle royal"]] },
  { title: "Words per second", keys: [["wordsPerSecond", "words/s"]] },
  { title: "Word round trip (ms)", keys: [["p50Ms", "p50"], ["p99Ms", "p99"]] },
  { title: "Errors per interval", keys: [["errors", "errors"]] },
];
const colours = ["#2a62c9", "#d9822b", "#1b7a3a", "#b3261e"];

// Which node's charts the dashboard draws ("" until the first answer: the node that serves the console).
let shownNode = "";

function figure(value) { return value === null || value === undefined ? "–" : Math.round(value * 10) / 10; }

async function dashboard() {
  const cards = el("div", { class: "cards", id: "cards" });
  const grid = el("div", { class: "charts" });
  const info = el("p", { class: "muted", id: "dash-info" });
  const nodes = el("div", { class: "panel", id: "nodes-panel" });
  page("dashboard", el("h1", {}, "Dashboard"), info, nodes, cards, grid);
  const holders = series.map((s) => {
    const holder = el("div", { class: "panel chart" }, el("h2", {}, s.title));
    grid.append(holder);
    return holder;
  });
  const draw = async () => {
    const answer = await api("GET", "dashboard");
    if (!answer.nodes.some((n) => n.node === shownNode)) shownNode = answer.node;
    const shown = answer.nodes.find((n) => n.node === shownNode) || { node: shownNode, points: [] };
    const points = shown.points;
    info.textContent = "Node " + shown.node + (shown.node === answer.node ? " (this console's)" : "") +
      " · a point every " + answer.everyMs / 1000 + " s, the last 10 minutes · word list " + answer.wordListVersion;
    // Every node's latest figures; a row shows that node's charts.
    const table = el("table", { id: "nodes" });
    table.append(el("tr", {}, ["Node", "Clients", "Matches", "Queue: classic", "Queue: battle royal", "Words/s", "Word p99 (ms)", "Errors"]
      .map((h) => el("th", {}, h))));
    for (const n of answer.nodes) {
      const last = n.points[n.points.length - 1] || {};
      const pick = el("a", { href: "#/dashboard", "data-node": n.node, onclick: (e) => { e.preventDefault(); shownNode = n.node; draw().catch(() => {}); } }, n.node);
      table.append(el("tr", { class: n.node === shownNode ? "selected" : "" }, [pick,
        ...["clients", "matches", "queueClassic", "queueBattleRoyal", "wordsPerSecond", "p99Ms", "errors"].map((key) => figure(last[key]))]
        .map((cell) => el("td", {}, cell))));
    }
    nodes.replaceChildren(el("h2", {}, "Nodes"), table);
    const last = points[points.length - 1] || {};
    cards.replaceChildren(
      ...[["clients", "Connected clients"], ["matches", "Matches in play"], ["queueClassic", "Queue: classic"],
          ["queueBattleRoyal", "Queue: battle royal"], ["wordsPerSecond", "Words per second"],
          ["p50Ms", "Word p50 (ms)"], ["p99Ms", "Word p99 (ms)"], ["errors", "Errors"]].map(([key, label]) =>
        el("div", { class: "card" }, el("div", { class: "value", "data-figure": key }, figure(last[key])),
          el("div", { class: "label" }, label))));
    const times = points.map((p) => p.t / 1000);
    series.forEach((s, i) => {
      const data = [times, ...s.keys.map(([key]) => points.map((p) => p[key]))];
      if (!charts[i]) {
        charts[i] = new uPlot({
          width: 520, height: 180,
          series: [{}, ...s.keys.map(([, label], j) => ({ label, stroke: colours[j], width: 2, spanGaps: true }))],
          axes: [{}, { size: 50 }],
        }, data, holders[i]);
      } else {
        charts[i].setData(data);
      }
    });
    document.body.dataset.ready = "dashboard";
  };
  await draw();
  timer = setInterval(() => draw().catch(() => {}), answerEvery);
}
const answerEvery = 2000;

// ---- players

async function players(query) {
  const input = el("input", { name: "q", placeholder: "name or id", value: query || "", id: "player-query" });
  const table = el("table", { id: "players" });
  const form = el("form", { class: "row", onsubmit: (e) => { e.preventDefault(); location.hash = "#/players?q=" + encodeURIComponent(input.value); } },
    input, el("button", { class: "primary", type: "submit" }, "Search"));
  page("players", el("h1", {}, "Players"), form, table);
  const answer = await api("GET", "players?q=" + encodeURIComponent(query || ""));
  table.append(el("tr", {}, ["Id", "Name", "Level", "Coins", "Joined", "State"].map((h) => el("th", {}, h))));
  for (const p of answer.players)
    table.append(el("tr", {},
      el("td", {}, p.id),
      el("td", {}, el("a", { href: "#/player/" + p.id }, fa(p.userName))),
      el("td", {}, p.level), el("td", {}, p.coin), el("td", {}, when(p.createdAt)),
      el("td", {}, p.banned ? el("span", { class: "tag banned" }, "banned") : "")));
  if (!answer.players.length) table.append(el("tr", {}, el("td", { colspan: 6, class: "muted" }, "No players match.")));
  document.body.dataset.ready = "players";
}

function simpleTable(id, headers, rows) {
  const table = el("table", { id });
  table.append(el("tr", {}, headers.map((h) => el("th", {}, h))));
  for (const row of rows) table.append(el("tr", {}, row.map((cell) => el("td", {}, cell))));
  if (!rows.length) table.append(el("tr", {}, el("td", { colspan: headers.length, class: "muted" }, "None.")));
  return table;
}

async function player(id) {
  const data = await api("GET", "players/" + id);
  const p = data.profile;
  const actions = el("div", { class: "row", id: "actions" });
  const reason = el("input", { id: "ban-reason", placeholder: "reason", size: 40 });
  if (may("moderator")) {
    actions.append(reason);
    if (p.banned)
      actions.append(el("button", { id: "unban", onclick: () => act("POST", "players/" + id + "/unban", { reason: reason.value }) }, "Unban"));
    else
      actions.append(el("button", { class: "danger", id: "ban", onclick: () => act("POST", "players/" + id + "/ban", { reason: reason.value }) }, "Ban"));
  }
  if (may("admin")) {
    actions.append(el("button", { id: "export", onclick: () => exportPlayer(id) }, "Export JSON"));
    actions.append(el("button", { class: "danger", id: "delete", onclick: () => {
      if (confirm("Delete this account and its personal data?")) act("DELETE", "players/" + id, undefined, "#/players");
    } }, "Delete account"));
  }
  const profile = el("table", { id: "profile" },
    ...[["Id", p.id], ["Name", fa(p.userName)], ["Display name", fa(p.displayName)], ["E-mail", p.email],
        ["Phone", p.phoneNumber], ["Level", p.level], ["XP", p.xp], ["Coins", p.coin], ["Avatar", p.avatar],
        ["Joined", when(p.createdAt)], ["Wins / losses", data.stats.wins + " / " + data.stats.losses],
        ["Online", data.online ? "yes" : "no"],
        ["State", p.banned ? el("span", { class: "tag banned" }, "banned" + (data.ban ? ": " : ""), data.ban ? fa(data.ban.reason) : "") : "in good standing"]]
      .filter(([, v]) => v !== undefined).map(([k, v]) => el("tr", {}, el("th", {}, k), el("td", {}, v))));
  page("player/" + id,
    el("h1", {}, "Player ", fa(p.userName)), actions,
    el("div", { class: "grid2" },
      el("div", {}, el("h2", {}, "Profile"), profile,
        el("h2", {}, "Friends"), simpleTable("friends", ["Id", "Name", "Since"], data.friends.map((f) => [f.id, el("a", { href: "#/player/" + f.id }, fa(f.userName)), when(f.since)]))),
      el("div", {}, el("h2", {}, "Meta values"), simpleTable("meta", ["Key", "Value", "Updated"], data.meta.map((m) => [m.key, el("code", {}, m.value), when(m.updatedAt)])))),
    el("h2", {}, "Coin ledger"), simpleTable("ledger", ["When", "Amount", "Reason", "Balance"], data.ledger.map((l) => [when(l.at), l.amount, l.reason, l.balance])),
    el("h2", {}, "Reports about this player"), simpleTable("player-reports", ["When", "Reporter", "Text", "State"], data.reports.map((r) => [when(r.at), fa(r.reporter), fa(r.text, true), r.resolved ? "resolved" : "open"])),
    el("p", { class: "muted" }, "Recent matches are not recorded by this server; the wins and losses above are its record."));
  document.body.dataset.ready = "player";
}

async function act(method, path, body, then) {
  try {
    await api(method, path, body);
    if (then) location.hash = then;
    else route();
  } catch (error) {
    failure(error);
  }
}

async function exportPlayer(id) {
  try {
    const data = await api("GET", "players/" + id + "/export");
    const link = el("a", { href: URL.createObjectURL(new Blob([JSON.stringify(data, null, 2)], { type: "application/json" })), download: "player-" + id + ".json" });
    link.click();
  } catch (error) {
    failure(error);
  }
}

// ---- moderation

async function reports() {
  const answer = await api("GET", "reports");
  const list = el("div", { id: "reports" });
  for (const r of answer.reports) {
    const chat = r.chat.length ? el("div", { class: "chat" }, r.chat.map((m) =>
      el("div", {}, el("span", { class: "muted" }, when(m.at) + " "), fa(m.senderId === r.reporterId ? r.reporter : r.target), ": ", fa(m.content)))) : null;
    const buttons = r.resolvedAt ? el("span", { class: "muted" }, "resolved by " + r.resolvedBy + " at " + when(r.resolvedAt)) : el("span", {},
      el("button", { onclick: () => act("POST", "reports/" + r.id + "/resolve") }, "Resolve"), " ",
      el("button", { class: "danger", onclick: () => act("POST", "reports/" + r.id + "/ban", { reason: "report " + r.id + ": " + r.text }) }, "Ban reported player"));
    list.append(el("div", { class: "panel report", "data-report": r.id },
      el("div", { class: "row" }, el("strong", {}, "#" + r.id), el("span", {}, when(r.at)), el("span", {}, "reporter"), el("a", { href: "#/player/" + r.reporterId }, fa(r.reporter)),
        el("span", {}, "reported"), el("a", { href: "#/player/" + r.targetId }, fa(r.target)), buttons),
      fa(r.text, true), chat));
  }
  if (!answer.reports.length) list.append(el("p", { class: "muted" }, "No reports."));
  page("reports", el("h1", {}, "Reports"), list);
  document.body.dataset.ready = "reports";
}

async function words() {
  const answer = await api("GET", "words");
  const table = el("table", { id: "words" });
  table.append(el("tr", {}, ["", "Word", "Suggested", "Reported missing"].map((h) => el("th", {}, h))));
  for (const w of answer.words)
    table.append(el("tr", {}, el("td", {}, el("input", { type: "checkbox", value: w.word })), el("td", {}, fa(w.word)), el("td", {}, w.suggested), el("td", {}, w.missing)));
  if (!answer.words.length) table.append(el("tr", {}, el("td", { colspan: 4, class: "muted" }, "Nothing waiting.")));
  const chosen = () => [...table.querySelectorAll("input:checked")].map((c) => c.value);
  const buttons = may("moderator") ? el("div", { class: "row" },
    el("button", { class: "primary", id: "accept", onclick: () => act("POST", "words/accept", { words: chosen() }) }, "Accept into a new list"),
    el("button", { id: "reject", onclick: () => act("POST", "words/reject", { words: chosen() }) }, "Reject")) : null;
  page("words", el("h1", {}, "Words"),
    el("p", { id: "list-version" }, "Current word list: ", el("strong", {}, answer.version), answer.count ? " (" + answer.count + " words)" : ""),
    el("p", { class: "muted" }, "Suggestions and missing-word reports, grouped by word."), buttons, table);
  document.body.dataset.ready = "words";
}

// ---- live matches

function matchRow(m) {
  return [el("a", { href: "#/match/" + m.id }, m.id), m.mode, m.playing ? "playing" : "readying",
    el("span", {}, fa(m.players[0].name || m.players[0].connection), " – ", fa(m.players[1].name || m.players[1].connection)),
    m.players[0].score + " : " + m.players[1].score, m.playing ? "side " + (m.turn + 1) + ", " + Math.ceil(m.msLeft / 1000) + " s left" : ""];
}

async function matches() {
  const holder = el("div", {});
  page("matches", el("h1", {}, "Live matches"), holder);
  const draw = async () => {
    const answer = await api("GET", "matches");
    holder.replaceChildren(simpleTable("matches", ["Match", "Mode", "Phase", "Players", "Score", "Turn"], answer.matches.map(matchRow)));
    document.body.dataset.ready = "matches";
  };
  await draw();
  timer = setInterval(() => draw().catch(() => {}), 2000);
}

async function match(id) {
  const holder = el("div", {});
  page("match/" + id, el("h1", {}, "Match " + id), holder);
  const draw = async () => {
    try {
      const m = await api("GET", "matches/" + encodeURIComponent(id));
      holder.replaceChildren(simpleTable("match", ["Match", "Mode", "Phase", "Players", "Score", "Turn"], [matchRow(m)]),
        el("h2", {}, "Words played"), el("div", { class: "words", id: "match-words" }, m.words.map((w) => fa(w))));
    } catch (error) {
      holder.replaceChildren(el("p", { class: "muted", id: "match-over" }, error.message));
      stopUpdates();
    }
    document.body.dataset.ready = "match";
  };
  await draw();
  if (!timer && document.getElementById("match-words")) timer = setInterval(draw, 1000);
}

async function audit() {
  const answer = await api("GET", "audit");
  page("audit", el("h1", {}, "Audit log"), simpleTable("audit", ["When", "Who", "What", "Target", "Detail", "From"],
    answer.entries.map((e) => [when(e.at), e.user, e.action, e.target, fa(e.detail), e.address])));
  document.body.dataset.ready = "audit";
}

// ---- routing

async function route() {
  stopUpdates();
  delete document.body.dataset.ready;
  if (!me) return showLogin();
  const [path, query] = location.hash.slice(2).split("?");
  const [name, arg] = path.split("/");
  const params = new URLSearchParams(query || "");
  try {
    if (name === "players") await players(params.get("q"));
    else if (name === "player") await player(arg);
    else if (name === "reports") await reports();
    else if (name === "words") await words();
    else if (name === "matches") await matches();
    else if (name === "match") await match(decodeURIComponent(arg));
    else if (name === "audit") await audit();
    else await dashboard();
  } catch (error) {
    page(name || "dashboard", el("h1", {}, "Not available"));
    failure(error);
    document.body.dataset.ready = "refused";
  }
}

window.addEventListener("hashchange", route);
document.getElementById("logout").addEventListener("click", async () => {
  await api("POST", "logout").catch(() => {});
  me = null;
  showLogin();
});
api("GET", "me").then((answer) => { me = answer; start(); }).catch(() => showLogin());
