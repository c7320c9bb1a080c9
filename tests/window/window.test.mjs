// The real window, driven by WebKitWebDriver under Xvfb: the page, its bridge, the policy on other origins
// and links, the window's geometry and its end. Run by run_window_tests.sh (which starts a window manager).
//
//   QUARN_LAUNCHER=build/tests/quarn-test-launcher QUARN_TEST_ARTIFACTS=build/test-artifacts node --test window.test.mjs
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {
  kWindowTitle, openSession, programPids, screenSize, sleep, startWebDriver, waitFor, windowGeometry, windowProperty, windowShown,
  xwininfo,
} from "../support/window_driver.mjs";

const launcher = path.resolve(process.env.QUARN_LAUNCHER ?? "build/tests/quarn-test-launcher");
const artifacts = path.resolve(process.env.QUARN_TEST_ARTIFACTS ?? "build/test-artifacts");
const kTitle = kWindowTitle;

// ---- fixtures: a loopback site of another origin, a recorder for links the system opens ----

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "quarn-window-"));
const openedFile = path.join(tmp, "opened.txt");
const exitCodesFile = path.join(tmp, "exit-codes.txt");
const otherSiteRequests = [];
let otherSite;
let otherOrigin;

// WebKitWebDriver starts this in place of the launcher, so the test learns the launcher's exit code.
function installExitRecorder() {
  const wrapper = path.join(tmp, "launcher-wrapper.sh");
  fs.writeFileSync(wrapper, `#!/bin/sh\n'${launcher}' "$@"\necho $? >> '${exitCodesFile}'\n`, { mode: 0o755 });
  return wrapper;
}

const exitCodes = () => (fs.existsSync(exitCodesFile) ? fs.readFileSync(exitCodesFile, "utf8").trim().split("\n") : []);

function installLinkRecorder() {
  // The system's handler for web addresses, for this run only: a script that writes down what it got.
  const recorder = path.join(tmp, "record-link.sh");
  fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(tmp, "data/applications"), { recursive: true });
  fs.writeFileSync(
    path.join(tmp, "data/applications/quarn-test-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Link recorder\nExec=${recorder} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n",
  );
  fs.mkdirSync(path.join(tmp, "config"), { recursive: true });
  fs.writeFileSync(
    path.join(tmp, "config/mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=quarn-test-recorder.desktop\n" +
      "x-scheme-handler/https=quarn-test-recorder.desktop\n",
  );
}

// ---- WebKitWebDriver ----

let driver;
let driverUrl;
let page;
let wrapper;

const inSession = (method, p, body) => page.inSession(method, p, body);
const run = (script, args) => page.run(script, args);

// Runs `fn` (source of an async function) in the page; answers {ok} or {err, type} as the page saw it.
function inPage(fn, ...args) {
  return inSession("POST", "/execute/async", {
    script: `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(() => (${fn})(...args))
        .then((ok) => done({ ok }), (err) => done({ err, type: typeof err }));`,
    args,
  });
}

const invoke = (cmd, args) => inPage("(cmd, args) => window.__QUARN_IPC__.invoke(cmd, args)", cmd, args);

// ---- the launcher's processes ----

// Only those this test's driver started.
const launcherPids = () => programPids(launcher, driver.pid);

// Gone, or a zombie its parent has not reaped yet.
function processEnded(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return true;
  }
}

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  installLinkRecorder();
  wrapper = installExitRecorder();
  otherSite = http.createServer((req, res) => {
    otherSiteRequests.push(req.url);
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end("<!doctype html><title>other</title><p>another origin</p>");
  });
  await new Promise((r) => otherSite.listen(0, "127.0.0.1", r));
  otherOrigin = `http://127.0.0.1:${otherSite.address().port}`;

  ({ driver, url: driverUrl } = await startWebDriver({
    APPDATA: path.join(tmp, "appdata"),
    XDG_CONFIG_HOME: path.join(tmp, "config"),
    XDG_DATA_HOME: path.join(tmp, "data"),
    QUARN_CONFIG_URL: "http://127.0.0.1:9/config.json",
  }));
  await startSession();
});

async function endSession() {
  await page.end();
  page = undefined;
}

async function startSession() {
  page = await openSession(driverUrl, wrapper);
  await waitFor("the page", () => run("return document.readyState === 'complete' && !!window.__QUARN_IPC__"));
}

after(async () => {
  if (page) await endSession();
  driver?.kill();
  otherSite?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

describe("the page and its bridge", () => {
  test("the page shows the version it got through the bridge", async () => {
    const uri = await inSession("GET", "/url");
    assert.match(uri, /^app:\/\/localhost\//);
    assert.equal(await run("return document.title"), kTitle);
    // The page's own screens need not show the running version, so the test puts the answer on screen.
    await inPage(`async () => {
      const shown = document.createElement("p");
      shown.id = "quarn-test-version";
      shown.style = "position:fixed;right:24px;bottom:24px;font-size:32px;color:#84CC16;z-index:99";
      shown.textContent = await window.__QUARN_IPC__.invoke("get_launcher_version", {});
      document.body.appendChild(shown);
    }`);
    assert.equal(await inSession("GET", `/element/${await page.elementId("#quarn-test-version")}/text`), "0.2.0");
    // The automation session names the program with the same version (WebKit leaves out a trailing ".0").
    assert.equal(page.capabilities.browserName, kTitle);
    assert.equal(page.capabilities.browserVersion, "0.2.0".replace(/(\.0)+$/, ""));
  });

  test("the bridge exposes the window label and the configuration address", async () => {
    const ipc = await run("const i = window.__QUARN_IPC__; return { label: i.label, configUrl: i.configUrl }");
    assert.deepEqual(ipc, { label: "main", configUrl: "http://127.0.0.1:9/config.json" });
  });

  test("answers resolve with the decoded value and failures reject with the plain text", async () => {
    const cases = [
      { cmd: "get_launcher_version", args: {}, ok: "0.2.0" },
      { cmd: "get_launcher_version", args: undefined, ok: "0.2.0" },
      { cmd: "no_such_command", args: {}, err: "Command no_such_command not found" },
      // Shell facilities outside the grant are refused; the launcher's own commands never are.
      { cmd: "plugin:window|set_title", args: { label: "main", value: "x" }, err: "Command plugin:window|set_title not allowed by ACL" },
      { cmd: "plugin:event|emit", args: { event: "x" }, err: "Command plugin:event|emit not allowed by ACL" },
      { cmd: "plugin:opener|open_url", args: { url: "https://example.com" }, err: "Command plugin:opener|open_url not allowed by ACL" },
      { cmd: "test_sleep", args: { ms: "soon" }, err: "test_sleep needs {ms} up to 10000" },
    ];
    for (const c of cases) {
      const got = await invoke(c.cmd, c.args);
      if (c.err !== undefined) assert.deepEqual(got, { err: c.err, type: "string" }, c.cmd);
      else assert.deepEqual(got, { ok: c.ok }, c.cmd);
    }
    const dir = await invoke("get_launcher_dir", {});
    assert.equal(dir.ok, path.join(tmp, "appdata", ".quarn_launcher"));
    // A failure of the bridge itself rejects as it was raised: the page alone makes the text.
    const unsent = await inPage(`async () => {
      try { await window.__QUARN_IPC__.invoke("get_launcher_version", { n: 1n }); return "sent"; }
      catch (e) { return e instanceof TypeError; }
    }`);
    assert.deepEqual(unsent, { ok: true });
  });

  test("events emitted from a worker thread reach the page in order, until unlistened", async () => {
    const payloads = Array.from({ length: 200 }, (_, i) => ({ seq: i, text: `line ${i} \u2028 "</script>` }));
    const got = await inPage(
      `async (payloads) => {
        const seen = [];
        const unlisten = await window.__QUARN_IPC__.listen("test-event", (p) => seen.push(p));
        const other = [];
        const unlistenOther = await window.__QUARN_IPC__.listen("other-event", (p) => other.push(p));
        const count = await window.__QUARN_IPC__.invoke("test_emit", { event: "test-event", payloads });
        const atAnswer = seen.length;
        unlisten();
        await window.__QUARN_IPC__.invoke("test_emit", { event: "test-event", payloads: [{ late: true }] });
        await new Promise((r) => setTimeout(r, 200));
        unlistenOther();
        return { count, atAnswer, seen, other };
      }`,
      payloads,
    );
    assert.equal(got.ok.count, payloads.length);
    // Events emitted before the answer arrive before it.
    assert.equal(got.ok.atAnswer, payloads.length);
    assert.deepEqual(got.ok.seen, payloads);
    assert.deepEqual(got.ok.other, []);
  });

  test("a flood from two worker threads reaches each listener whole and in order, before each answer", async () => {
    const got = await inPage(`async () => {
      const ipc = window.__QUARN_IPC__;
      const count = 50000;
      const seen = { a: [], b: [] };
      const unlisten = [await ipc.listen("flood-a", (p) => seen.a.push(p)), await ipc.listen("flood-b", (p) => seen.b.push(p))];
      const flood = (name) => ipc.invoke("test_emit", { event: name, payloads: Array.from({ length: count }, (_, i) => i) })
        .then(() => seen[name.slice(-1)].length);
      const [atAnswerA, atAnswerB] = await Promise.all([flood("flood-a"), flood("flood-b")]);
      unlisten.forEach((u) => u());
      const inOrder = (xs) => xs.length === count && xs.every((x, i) => x === i);
      return { atAnswerA, atAnswerB, a: inOrder(seen.a), b: inOrder(seen.b) };
    }`);
    assert.deepEqual(got.ok, { atAnswerA: 50000, atAnswerB: 50000, a: true, b: true });
  });

  test("a page reloaded while a flood is on its way still gets its answers and events", async () => {
    await run(`window.__QUARN_IPC__.invoke("test_emit", { event: "lost", payloads: Array.from({ length: 50000 }, (_, i) => i) });
      setTimeout(() => location.reload(), 50); return null`);
    await sleep(1000);
    await waitFor("the reloaded page", () => run("return document.readyState === 'complete' && !!window.__QUARN_IPC__"));
    const got = await inPage(`async () => {
      const seen = [];
      const unlisten = await window.__QUARN_IPC__.listen("after", (p) => seen.push(p));
      const count = await window.__QUARN_IPC__.invoke("test_emit", { event: "after", payloads: [1, 2, 3] });
      unlisten();
      return { count, seen };
    }`);
    assert.deepEqual(got.ok, { count: 3, seen: [1, 2, 3] });
  });

  test("a long asynchronous command does not hold up a synchronous one", async () => {
    const got = await inPage(`async () => {
      const ipc = window.__QUARN_IPC__;
      const started = performance.now();
      let slowDone = false;
      const slow = ipc.invoke("test_sleep", { ms: 3000 }).then((v) => { slowDone = true; return v; });
      const version = await ipc.invoke("get_launcher_version", {});
      const fastMs = performance.now() - started;
      const slowPendingThen = !slowDone;
      return { version, fastMs, slowPendingThen, slow: await slow, totalMs: performance.now() - started };
    }`);
    assert.equal(got.ok.version, "0.2.0");
    assert.ok(got.ok.slowPendingThen, "the sync answer came while the async one was still running");
    assert.ok(got.ok.fastMs < 1500, `sync answer took ${got.ok.fastMs} ms`);
    assert.equal(got.ok.slow, 3000);
    assert.ok(got.ok.totalMs >= 2900);
  });
});

describe("other origins", () => {
  test("a frame of another origin gets no bridge and cannot call a command", async () => {
    const got = await inPage(`async () => {
      const frame = document.createElement("iframe");
      frame.setAttribute("sandbox", "allow-scripts");
      frame.srcdoc = \`<script>
        const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarn;
        const report = (r) => parent.postMessage(r, "*");
        let parentBridge;
        try { parentBridge = typeof parent.__QUARN_IPC__; } catch (e) { parentBridge = "blocked"; }
        const base = { ownBridge: typeof window.__QUARN_IPC__, parentBridge, handler: !!h };
        if (!h) report({ ...base, call: "no handler" });
        else h.postMessage({ token: "", cmd: "get_launcher_version", args: "{}" })
          .then((v) => report({ ...base, call: "answered " + v }), (e) => report({ ...base, call: "refused " + e }));
      <\\/script>\`;
      const answer = new Promise((resolve) => window.addEventListener("message", (e) => resolve(e.data), { once: true }));
      document.body.appendChild(frame);
      const result = await Promise.race([answer, new Promise((r) => setTimeout(() => r("no report"), 5000))]);
      frame.remove();
      return result;
    }`);
    assert.equal(got.ok.ownBridge, "undefined");
    assert.equal(got.ok.parentBridge, "blocked");
    assert.doesNotMatch(got.ok.call, /0\.2\.0/);
    if (got.ok.handler) assert.match(got.ok.call, /^refused .*not allowed by ACL/);
  });

  test("the window does not navigate to another origin", async () => {
    const before = otherSiteRequests.length;
    await run("window.location.href = arguments[0]", [`${otherOrigin}/navigated`]);
    await sleep(1000);
    assert.match(await inSession("GET", "/url"), /^app:\/\/localhost\//);
    assert.equal(otherSiteRequests.length, before, "the other site was never asked");
    assert.deepEqual(await invoke("get_launcher_version", {}), { ok: "0.2.0" });
  });

  test("a web link that asks for a new window goes to the system's handler", async () => {
    const target = `${otherOrigin}/linked?x=1`;
    await run(
      `const a = document.createElement("a");
       a.id = "quarn-test-link"; a.href = arguments[0]; a.target = "_blank"; a.textContent = "link";
       a.style = "position:fixed;left:400px;top:400px;font-size:40px;z-index:99";
       document.body.appendChild(a);`,
      [target],
    );
    await page.clickElement("#quarn-test-link");
    const opened = await waitFor("the recorder", () => fs.existsSync(openedFile) && fs.readFileSync(openedFile, "utf8"));
    assert.equal(opened.trim(), target);
    assert.match(await inSession("GET", "/url"), /^app:\/\/localhost\//);
    assert.equal(otherSiteRequests.filter((u) => u.startsWith("/linked")).length, 0);
    await run("document.getElementById('quarn-test-link').remove()");
  });
});

describe("the window", () => {
  test("is frameless, 1280x800, centred, with a 1024x700 minimum", async () => {
    const geometry = windowGeometry();
    const screen = screenSize();
    assert.equal(geometry.width, 1280);
    assert.equal(geometry.height, 800);
    assert.ok(Math.abs(geometry.x - (screen.width - 1280) / 2) <= 1, `x ${geometry.x}`);
    assert.ok(Math.abs(geometry.y - (screen.height - 800) / 2) <= 1, `y ${geometry.y}`);
    // Motif hints: flags 2 (decorations given), decorations 0.
    assert.match(windowProperty("_MOTIF_WM_HINTS"), /= 0x2, 0x0, 0x0/);
    assert.match(windowProperty("_NET_FRAME_EXTENTS"), /= 0, 0, 0, 0/);
    assert.match(windowProperty("WM_NORMAL_HINTS"), /minimum size: 1024 by 700/);

    // Asking for less than the minimum gets the minimum.
    await inSession("POST", "/window/rect", { width: 800, height: 600 });
    await waitFor("the resize", () => windowGeometry().width === 1024);
    assert.deepEqual([windowGeometry().width, windowGeometry().height], [1024, 700]);
    await inSession("POST", "/window/rect", { width: 1280, height: 800 });
    await waitFor("the size back", () => windowGeometry().width === 1280);
  });

  test("shows the page background and is kept as a screenshot", async () => {
    // Grabbed from the X screen: WebKit's own snapshot never answers while the window draws without its DMA-BUF
    // renderer, as it does on a machine without a GPU.
    const g = windowGeometry();
    const shot = path.join(artifacts, "window.png");
    execFileSync("import", ["-window", "root", "-crop", `${g.width}x${g.height}+${g.x}+${g.y}`, shot]);
    assert.equal(fs.readFileSync(shot).subarray(1, 4).toString(), "PNG");
    // A corner pixel of the whole screen grab is the window's background #0A0A0F.
    const pixel = execFileSync(
      "import",
      ["-window", "root", "-crop", `1x1+${g.x + 640}+${g.y + 790}`, "-depth", "8", "txt:-"],
      { encoding: "utf8" },
    );
    assert.match(pixel, /#0A0A0F/i);
  });

  test("a double press on a drag region toggles maximize, one on its children does not", async () => {
    const screen = screenSize();
    await run(
      `const bar = document.createElement("div");
       bar.id = "quarn-test-bar"; bar.setAttribute("data-quarn-drag-region", "true");
       bar.style = "position:fixed;left:0;top:300px;width:600px;height:60px;background:#1C1C2A;z-index:99";
       const button = document.createElement("button");
       button.id = "quarn-test-bar-button"; button.textContent = "x";
       button.style = "position:absolute;right:0;top:0;width:60px;height:60px";
       bar.appendChild(button);
       document.body.appendChild(bar);`,
    );
    const doublePress = async (selector) => {
      // Apart by more than the double-click time, so each pair counts as a double press of its own.
      await sleep(700);
      await page.press(selector, 2);
    };
    await doublePress("#quarn-test-bar-button");
    await sleep(700);
    assert.equal(windowGeometry().width, 1280, "a press on a child does not toggle");
    await doublePress("#quarn-test-bar");
    await waitFor("maximized by the drag region", () => windowGeometry().width === screen.width);
    await doublePress("#quarn-test-bar");
    await waitFor("restored by the drag region", () => windowGeometry().width === 1280);
    await run("document.getElementById('quarn-test-bar').remove()");
  });

  // The windows a menu pops up in: mapped, and placed by the application itself (override-redirect).
  const popupsShown = () =>
    [...xwininfo("-root", "-children").matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => m[1]).filter((id) => {
      const info = xwininfo("-id", id);
      return /Map State: IsViewable/.test(info) && /Override Redirect State: yes/.test(info);
    });
  const xInput = (...args) => execFileSync(process.env.QUARN_X_INPUT ?? "build/tests/quarn-x-input", args);
  // At the element's centre on the screen: the frameless window's page starts at the window's corner.
  const rightClick = async (selector) => {
    const box = await run(
      "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]",
      [selector],
    );
    const g = windowGeometry();
    xInput("click", String(Math.round(g.x + box[0])), String(Math.round(g.y + box[1])), "3");
  };

  test("a right-click shows no menu of the view's own, and a text field keeps its editing menu", async () => {
    await run(
      `const field = document.createElement("input");
       field.id = "quarn-test-field"; field.value = "copy me";
       field.style = "position:fixed;left:400px;top:500px;width:300px;font-size:24px;z-index:99";
       document.body.appendChild(field);
       window.__quarnTestFlow = "running"; return null`,
    );
    const before = popupsShown();
    await rightClick("html");
    await sleep(1000);
    const afterPage = popupsShown();
    if (afterPage.length > before.length) xInput("key", "Escape");  // so a failure here leaves the later tests be
    assert.deepEqual(afterPage, before, "a menu window showed on the page");

    await rightClick("#quarn-test-field");
    await waitFor("the field's editing menu", () => popupsShown().length > before.length, 5000);
    xInput("key", "Escape");
    await waitFor("the menu to close", () => popupsShown().length === before.length, 5000);

    assert.equal(await run("return window.__quarnTestFlow || null"), "running", "the page was reloaded");
    assert.match(await inSession("GET", "/url"), /^app:\/\/localhost\//);
    await run("document.getElementById('quarn-test-field').remove(); return null");
  });

  test("toggle_maximize and minimize act on the window", async () => {
    const screen = screenSize();
    assert.deepEqual(await invoke("plugin:window|toggle_maximize", { label: "main" }), { ok: null });
    await waitFor("maximized", () => windowGeometry().width === screen.width);
    assert.match(windowProperty("_NET_WM_STATE"), /_NET_WM_STATE_MAXIMIZED_HORZ/);
    await invoke("plugin:window|toggle_maximize", { label: "main" });
    await waitFor("restored", () => windowGeometry().width === 1280);

    assert.deepEqual(await invoke("plugin:window|minimize", { label: "main" }), { ok: null });
    await waitFor("minimized", () => /_NET_WM_STATE_HIDDEN/.test(windowProperty("_NET_WM_STATE")));
  });

  test("close ends the process at once, without waiting for a running command", async () => {
    const pids = launcherPids();
    assert.equal(pids.length, 1);
    // A command that would hold its task for 10 s is still running when the page asks to close.
    await run("window.__QUARN_IPC__.invoke('test_sleep', { ms: 10000 }); return null");
    await invoke("plugin:window|close", { label: "main" }).catch(() => {});
    const started = Date.now();
    await waitFor("the process to end", () => processEnded(pids[0]), 5000);
    assert.ok(Date.now() - started < 5000);
    await waitFor("the exit code", () => exitCodes().length === 1);
    assert.deepEqual(exitCodes(), ["0"]);
    await endSession();
  });

  test("an exit asked for from a worker thread closes the window and ends with its code", async () => {
    await startSession();
    const pids = launcherPids();
    assert.equal(pids.length, 1);
    await run("window.__QUARN_IPC__.invoke('test_sleep', { ms: 10000 }); return null");
    // Asked for after the script has returned, so the driver's answer is not cut off by the exit.
    await run("setTimeout(() => window.__QUARN_IPC__.invoke('test_exit', { code: 7 }), 300); return null");
    await waitFor("the process to end", () => processEnded(pids[0]), 5000);
    await waitFor("the exit code", () => exitCodes().length === 2);
    assert.deepEqual(exitCodes(), ["0", "7"]);
    assert.ok(!windowShown(), "the window is gone");
    await endSession();
  });
});
