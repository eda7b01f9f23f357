// The operator console in headless Chromium against a real brenvo-server (port 0, fresh data folder):
// each role logs in and sees what it may, the API refuses what a role, a missing cookie or a wrong CSRF
// token may not do, a ban refuses the player's client, an accepted word reaches a client's download, and
// markup in player content stays text. With BRENVO_CONSOLE_SCREENSHOTS=DIR it saves every page there.
//
//   node console_browser_test.js SERVER_BINARY
"use strict";

const assert = require("node:assert/strict");
const { spawn, spawnSync, execFileSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const server = process.argv[2];
const shots = process.env.BRENVO_CONSOLE_SCREENSHOTS || "";
const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "brenvo-console-"));
const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), "brenvo-chromium-"));
let child = null;
let browser = null;

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const candidate of ["/usr/bin/chromium", "/usr/bin/chromium-browser"]) if (fs.existsSync(candidate)) return candidate;
  for (const dir of (process.env.PATH || "").split(":"))
    for (const name of ["chromium", "chromium-browser"]) if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  throw new Error("no chromium found (setup.sh installs Debian's chromium)");
}

function addConsoleUser(name, role, password) {
  const r = spawnSync(server, ["console-user", "add", name, "--role", role, "--data-dir", dataDir], { input: password + "\n" });
  assert.equal(r.status, 0, r.stderr.toString());
}

function startServer() {
  return new Promise((resolve, reject) => {
    child = spawn(server, ["--data-dir", dataDir, "--web-port", "0", "--rtc-port", "0", "--rtc-api-port", "0", "--udp-port", "0"],
      { stdio: ["ignore", "pipe", "inherit"] });
    const urls = {};
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      for (const line of text.split("\n")) {
        const [kind, url] = line.split(" ");
        if (["web", "console", "rtc-tcp", "rtc-http"].includes(kind)) urls[kind] = url;
      }
      if (urls.web && urls.console && urls["rtc-tcp"] && urls["rtc-http"]) resolve(urls);
    });
    child.on("exit", (code) => reject(new Error("brenvo-server exited with " + code)));
  });
}

const md5 = (text) => crypto.createHash("md5").update(text).digest("hex");

async function call(base, method, url, { token, body, headers } = {}) {
  const init = { method, headers: { ...(headers || {}) } };
  if (token) init.headers.Authorization = "Bearer " + token;
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const response = await fetch(base + url, init);
  const text = await response.text();
  let json = null;
  try { json = JSON.parse(text); } catch { /* not JSON */ }
  return { status: response.status, json, text, headers: response.headers };
}

async function newPlayer(web, userName, displayName) {
  const signUp = await call(web, "POST", "/api/Users/SignUp", { headers: { deviceId: "dev-" + userName }, body: {
    Id: 0, UserName: userName, Password: md5("password1"), DisplayName: displayName, Email: null, PhoneNumber: null,
    UserLevel: 1, Xp: 0, Coin: 0, Avatar: "Male", Sex: 0, OtpEnabled: false, IsBanned: false, IsActivated: false,
    CreatedAt: "0001-01-01T00:00:00.0000000Z", UpdatedAt: null, IsOnline: false, NetId: null } });
  assert.equal(signUp.status, 200, signUp.text);
  const login = await playerLogin(web, userName);
  assert.equal(login.status, 200, login.text);
  const token = login.json.token;
  const me = await call(web, "GET", "/api/Users/myId", { token, headers: { deviceId: "dev-" + userName } });
  return { token, id: me.json.id, userName };
}

function playerLogin(web, userName) {
  return call(web, "POST", "/api/Users/Login", { headers: { deviceId: "dev-" + userName },
    body: { UserName: userName, Password: md5("password1"), DeviceName: "test", DeviceType: 0 } });
}

// A player of an online duel the way the client plays one: a packet stream (packets ended by "<eof>",
// "ping" answered with "pong") linked to the account under "myId", and the game's micro-service calls.
class Peer {
  static async connect(tcp, rtcHttp, player) {
    const peer = new Peer(rtcHttp);
    const [host, port] = tcp.split(":");
    peer.socket = net.connect(Number(port), host);
    peer.socket.on("data", (chunk) => peer.take(chunk.toString("utf8")));
    peer.id = (await peer.next((p) => typeof p.Content === "string")).Content;
    const claim = await call(rtcHttp, "POST", "/client/addDataOnMemory", { body: { Id: peer.id, Key: "myId", Value: player.id } });
    assert.equal(claim.json.Code, 1, claim.text);
    return peer;
  }
  constructor(rtcHttp) { this.rtcHttp = rtcHttp; this.text = ""; this.packets = []; this.waiting = null; }
  take(text) {
    this.text += text;
    for (;;) {
      while (this.text.startsWith("ping")) { this.text = this.text.slice(4); this.socket.write("pong"); }
      const end = this.text.indexOf("<eof>");
      if (end < 0) break;
      this.packets.push(JSON.parse(this.text.slice(0, end)));
      this.text = this.text.slice(end + 5);
    }
    if (this.waiting) this.waiting();
  }
  // The next packet that `wanted` picks (others are dropped).
  async next(wanted) {
    for (;;) {
      const at = this.packets.findIndex(wanted);
      if (at >= 0) return this.packets.splice(0, at + 1).pop();
      this.packets = [];
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("no packet came")), 10000);
        this.waiting = () => { clearTimeout(timer); this.waiting = null; resolve(); };
      });
    }
  }
  async main(module, fn, params) {
    const answer = await call(this.rtcHttp, "POST", "/microServices/callFunction", { body: { MicroServiceName: "main", ModuleName: module, FunctionName: fn,
      Params: Object.entries(params).map(([ParameterName, Value]) => ({ ParameterName, Value })) } });
    assert.equal(answer.json && answer.json.Body && answer.json.Body.Success, true, fn + ": " + answer.text);
    return answer.json.Body.Result;
  }
  close() { this.socket.destroy(); }
}

// Two words of `list` that chain (the second starts with the first's last letter) and then a third.
function chainOf(list) {
  const byFirst = new Map();
  for (const w of list) if ([...w].length >= 3 && [...w].length <= 5) byFirst.set([...w][0], [...(byFirst.get([...w][0]) || []), w]);
  for (const first of list) {
    const letters = [...first];
    if (letters.length < 3 || letters.length > 5) continue;
    const seconds = (byFirst.get(letters[letters.length - 1]) || []).filter((w) => w !== first);
    for (const second of seconds) {
      const l = [...second];
      const third = (byFirst.get(l[l.length - 1]) || []).find((w) => w !== first && w !== second);
      if (third) return [first, second, third];
    }
  }
  throw new Error("no chain of three words in the list");
}

// Two players queue for a classic duel, ready, and the first mover plays `words[0]`; answers the match
// id and who plays next.
async function startDuel(peers, words) {
  for (const p of peers) await p.main("matchMaking", "addToQueue", { netId: p.id, type: 1 });
  const gameId = (await peers[0].next((p) => p.Issue === 1000)).Content;
  await peers[1].next((p) => p.Issue === 1000);
  for (const p of peers) await p.main("game", "readyGame", { netId: p.id, gameId });
  let turn = null;
  for (const p of peers) turn = (await p.next((q) => q.Issue === 1004)).Content.CurrentTurn;
  const mover = peers.find((p) => p.id === turn);
  await mover.main("game", "checkWord", { gameId, word: words[0] });
  return { gameId, mover, other: peers.find((p) => p !== mover) };
}

// A browser session of one console account; answers the page once the dashboard shows.
async function logIn(consoleUrl, name, password) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  page.on("pageerror", (e) => { throw e; });
  await page.goto(consoleUrl + "/console/");
  await page.waitForSelector("#login");
  await page.type("input[name=name]", name);
  await page.type("input[name=password]", password);
  await page.click("#login button");
  await page.waitForSelector("body[data-ready=dashboard]");
  return page;
}

async function show(page, hash, ready) {
  await page.evaluate((h) => { location.hash = h; }, hash);
  await page.waitForSelector("body[data-ready=" + ready + "]");
}

async function shot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, "console-" + name + ".png"), fullPage: true });
}

let chain = null;  // three words of the published list that chain, for the duel

async function main() {
  fs.writeFileSync(path.join(dataDir, "server.json"), JSON.stringify({ passwordHashIterations: 1000, consolePort: 0 }));
  addConsoleUser("ada", "admin", "admin-password");
  addConsoleUser("mona", "moderator", "moderator-password");
  addConsoleUser("vik", "viewer", "viewer-password");
  const { web, console: consoleUrl, "rtc-tcp": rtcTcp, "rtc-http": rtcHttp } = await startServer();

  // Players, with markup in what they write.
  const sara = await newPlayer(web, "sara", "سارا <img src=x onerror=\"window.__xss=1\">");
  const omid = await newPlayer(web, "omid", "امید");
  const room = await call(web, "POST", "/api/Messenger/chatRooms/pv/create", { token: omid.token, headers: { deviceId: "dev-omid" }, body: { targetUserId: sara.id } });
  assert.equal(room.status, 200, room.text);
  for (const [who, content] of [[omid, "سلام، بازی کنیم؟"], [sara, "<script>window.__xss=1</script>برو کنار"]]) {
    const sent = await call(web, "POST", "/api/Messenger/messages/send", { token: who.token, headers: { deviceId: "dev-" + who.userName }, body: { chatRoomId: room.json.id, type: 1, content } });
    assert.equal(sent.status, 200, sent.text);
  }
  const report = await call(web, "POST", "/api/Users/report", { token: omid.token, headers: { deviceId: "dev-omid" }, body: { UserId: sara.id, Description: "بی‌ادبی در چت <b>bold</b>" } });
  assert.equal(report.status, 200, report.text);
  const word = "ژرفناکانه";
  assert.equal((await call(web, "POST", "/api/Words/suggest", { token: omid.token, headers: { deviceId: "dev-omid" }, body: { word } })).status, 200);
  assert.equal((await call(web, "POST", "/api/Words/notExists/Add", { token: sara.token, headers: { deviceId: "dev-sara" }, body: { words: [word, "کلمهٔ‌دیگر"] } })).status, 200);

  // The API without a session, with a wrong CSRF token, as a lower role, from another site.
  const api = consoleUrl + "/console/api/";
  assert.equal((await call(api, "GET", "players?q=sara")).status, 401);
  assert.equal((await call(api, "POST", "players/" + sara.id + "/ban", { body: { reason: "x" } })).status, 401);
  const viewer = await call(api, "POST", "login", { body: { name: "vik", password: "viewer-password" } });
  assert.equal(viewer.status, 200);
  const cookie = viewer.headers.get("set-cookie");
  assert.match(cookie, /HttpOnly/);
  assert.match(cookie, /SameSite=Strict/);
  assert.match(cookie, /Max-Age=\d+/);
  const viewerCookie = cookie.split(";")[0];
  const asViewer = (method, url, body, csrf) => call(api, method, url, { body, headers: { Cookie: viewerCookie, "X-CSRF-Token": csrf === undefined ? viewer.json.csrf : csrf } });
  assert.equal((await asViewer("GET", "players?q=sara")).status, 200);
  assert.equal((await asViewer("GET", "players?q=sara")).json.players[0].email, undefined, "a viewer sees no contact details");
  assert.equal((await asViewer("POST", "players/" + sara.id + "/ban", { reason: "x" })).status, 403);
  assert.equal((await asViewer("GET", "reports")).status, 403);
  assert.equal((await asViewer("GET", "audit")).status, 403);
  assert.equal((await asViewer("GET", "players/" + sara.id + "/export")).status, 403);
  const moderator = await call(api, "POST", "login", { body: { name: "mona", password: "moderator-password" } });
  const modCookie = moderator.headers.get("set-cookie").split(";")[0];
  const asModerator = (method, url, body, csrf) => call(api, method, url, { body, headers: { Cookie: modCookie, "X-CSRF-Token": csrf === undefined ? moderator.json.csrf : csrf } });
  assert.equal((await asModerator("POST", "words/reject", { words: ["ناهنجار"] }, "")).status, 403, "no CSRF token");
  assert.equal((await asModerator("POST", "words/reject", { words: ["ناهنجار"] }, viewer.json.csrf)).status, 403, "another session's token");
  assert.equal((await asModerator("DELETE", "players/" + sara.id)).status, 403, "deletion is the admin's");
  assert.equal((await call(api, "POST", "words/reject", { body: { words: ["x"] }, headers: { Cookie: modCookie, "X-CSRF-Token": moderator.json.csrf, Origin: "http://evil.example" } })).status, 403);
  assert.equal((await call(api, "POST", "logout", { headers: { Cookie: viewerCookie, "X-CSRF-Token": viewer.json.csrf } })).status, 200);
  assert.equal((await asViewer("GET", "players?q=sara")).status, 401, "a closed session is gone");
  // Guessing is slowed like the players' logins.
  let last = 0;
  for (let i = 0; i < 6; ++i) last = (await call(api, "POST", "login", { body: { name: "ghost", password: "guess" + i } })).status;
  assert.equal(last, 429);

  browser = await puppeteer.launch({
    executablePath: chromium(), headless: true, userDataDir: profileDir,
    args: [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []), "--disable-gpu",
      "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
      "--disable-dev-shm-usage"],
  });

  // The login page.
  {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1280, height: 700 });
    await page.goto(consoleUrl + "/console/");
    await page.waitForSelector("#login");
    await shot(page, "login");
    await page.type("input[name=name]", "vik");
    await page.type("input[name=password]", "wrong-password");
    await page.click("#login button");
    await page.waitForFunction(() => document.getElementById("login-error").textContent !== "");
    await context.close();
  }

  // The viewer: the dashboard, players and matches; the moderation pages are refused.
  {
    const page = await logIn(consoleUrl, "vik", "viewer-password");
    const visible = await page.$$eval("#nav a", (links) => links.filter((a) => !a.hidden).map((a) => a.textContent));
    assert.deepEqual(visible, ["Dashboard", "Players", "Live matches", "Words"]);
    await show(page, "#/players?q=sa", "players");
    assert.match(await page.$eval("#players", (t) => t.textContent), /sara/);
    await show(page, "#/reports", "refused");
    assert.match(await page.$eval("#failure", (p) => p.textContent), /moderator/);
    await show(page, "#/audit", "refused");
    await show(page, "#/player/" + sara.id, "player");
    assert.equal(await page.$("#ban"), null, "a viewer has no ban button");
    await page.browserContext().close();
  }

  // The moderator: reports with the chat around them, markup shown as text; a ban from the player's page.
  {
    const page = await logIn(consoleUrl, "mona", "moderator-password");
    await show(page, "#/reports", "reports");
    const text = await page.$eval("#reports", (r) => r.textContent);
    assert.match(text, /<script>window.__xss=1<\/script>برو کنار/);
    assert.match(text, /<b>bold<\/b>/);
    assert.equal(await page.$("#reports script, #reports b, #reports img"), null);
    await shot(page, "reports");
    await show(page, "#/player/" + sara.id, "player");
    assert.match(await page.$eval("#profile", (t) => t.textContent), /<img src=x onerror="window.__xss=1">/);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.$("#export"), null, "exports are the admin's");
    await page.type("#ban-reason", "abuse in chat");
    await page.click("#ban");
    await page.waitForSelector("#unban");
    assert.match(await page.$eval("#profile", (t) => t.textContent), /banned: abuse in chat/);
    // The player's client is refused: its next call and its next login.
    const info = await call(web, "GET", "/api/Users/Info", { token: sara.token, headers: { deviceId: "dev-sara" } });
    assert.equal(info.status, 403, info.text);
    assert.equal((await playerLogin(web, "sara")).status, 403);

    // Words: grouped with their counts; accepting publishes a list that a client downloads.
    await show(page, "#/words", "words");
    const rows = await page.$$eval("#words tr", (trs) => trs.slice(1).map((tr) => [...tr.children].slice(1).map((td) => td.textContent)));
    assert.deepEqual(rows.find((r) => r[0] === word), [word, "1", "1"]);
    await shot(page, "words");
    await page.click(`#words input[value="${word}"]`);
    await page.click("#accept");
    await page.waitForFunction((w) => document.body.dataset.ready === "words" && !document.getElementById("words").textContent.includes(w), {}, word);
    const version = await page.$eval("#list-version strong", (s) => s.textContent);
    assert.match(version, /^console-\d+$/);
    const token = await call(web, "GET", "/api/global/v2/update/localDatabase/getToken?myVersion=0", { headers: { deviceId: "dev-omid" } });
    assert.equal(token.status, 200, token.text);
    const told = await call(web, "GET", "/api/global/version/localDb", { headers: { deviceId: "dev-omid" } });
    assert.equal(told.json.version, version);
    const list = await call(web, "GET", "/api/global/v2/update/localDatabase/dl/" + token.json.token);
    assert.equal(list.status, 200);
    assert.ok(JSON.parse(list.text).includes(word));
    chain = chainOf(JSON.parse(list.text));
    await page.browserContext().close();
  }

  // The admin: every page, the audit log of the changes above, export and deletion.
  {
    const page = await logIn(consoleUrl, "ada", "admin-password");
    // A duel in play: the list shows its players, score and turn; its page shows each word as it is played.
    const nima = await newPlayer(web, "nima", "نیما");
    const peers = [await Peer.connect(rtcTcp, rtcHttp, omid), await Peer.connect(rtcTcp, rtcHttp, nima)];
    const duel = await startDuel(peers, chain);
    await new Promise((r) => setTimeout(r, 4500));  // a few dashboard points
    await show(page, "#/matches", "matches");
    const listed = await page.$eval("#matches", (t) => t.textContent);
    assert.ok(listed.includes(duel.gameId) && listed.includes("omid") && listed.includes("nima"), listed);
    assert.match(listed, /classic/);
    await shot(page, "matches");
    await show(page, "#/match/" + duel.gameId, "match");
    const wordsShown = () => page.$$eval("#match-words .fa", (spans) => spans.map((s) => s.textContent));
    assert.deepEqual(await wordsShown(), [chain[0]]);
    await duel.other.main("game", "checkWord", { gameId: duel.gameId, word: chain[1] });
    await page.waitForFunction((w) => [...document.querySelectorAll("#match-words .fa")].map((s) => s.textContent).join(" ") === w,
      {}, chain.slice(0, 2).join(" "));
    await shot(page, "match");
    for (const p of peers) p.close();
    await show(page, "#/dashboard", "dashboard");
    await page.waitForFunction(() => document.querySelectorAll(".uplot").length === 5);
    assert.deepEqual(await page.$$eval("#nodes a[data-node]", (links) => links.map((a) => a.textContent)), ["a"]);
    await shot(page, "dashboard");
    await show(page, "#/players", "players");
    await shot(page, "players");
    await show(page, "#/player/" + sara.id, "player");
    await shot(page, "player");
    await show(page, "#/audit", "audit");
    const audit = await page.$eval("#audit", (t) => t.textContent);
    assert.match(audit, /mona.*ban.*player \d+.*abuse in chat/s);
    assert.match(audit, /accept words/);
    await shot(page, "audit");
    const exported = await page.evaluate(async (id) => {
      const me = await (await fetch("/console/api/me")).json();
      const r = await fetch("/console/api/players/" + id + "/export");
      return { status: r.status, body: await r.json(), me };
    }, sara.id);
    assert.equal(exported.status, 200);
    assert.equal(exported.body.profile.userName, "sara");
    assert.ok(exported.body.messagesSent.length === 1);
    page.on("dialog", (d) => d.accept());
    await show(page, "#/player/" + sara.id, "player");
    await page.click("#delete");
    await page.waitForSelector("body[data-ready=players]");
    const gone = await call(api, "GET", "players/" + sara.id + "/export", { headers: { Cookie: "brenvo_console=x" } });
    assert.equal(gone.status, 401);
    const after = await page.evaluate(async (id) => (await (await fetch("/console/api/players/" + id)).json()), sara.id);
    assert.equal(after.profile.userName, "deleted-" + sara.id);
    assert.equal(after.profile.displayName, "");
    await page.browserContext().close();
  }
  console.log("console browser test: passed");
}

main().then(() => 0, (e) => { console.error(e); return 1; }).then(async (code) => {
  if (browser) await browser.close().catch(() => {});
  if (child) child.kill("SIGTERM");
  fs.rmSync(profileDir, { recursive: true, force: true });
  fs.rmSync(dataDir, { recursive: true, force: true });
  process.exitCode = code;
});
