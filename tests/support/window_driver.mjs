// Helpers of the real-window tests: waiting, WebKitWebDriver requests and the X window's state.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";

export const kWindowTitle = "Quarn Launcher";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `check` until it gives a true value (and returns it) or the time is up.
export async function waitFor(what, check, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// One WebDriver request; answers its value, throws with the driver's answer on an error status.
export async function webDriverRequest(driverUrl, method, urlPath, body) {
  const res = await fetch(driverUrl + urlPath, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(30000),
  });
  const answer = await res.json();
  if (!res.ok) throw new Error(`${method} ${urlPath}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// Throws, with xwininfo's complaint, when there is no such window.
export function xwininfo(...args) {
  return execFileSync("xwininfo", args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

export function windowShown(title = kWindowTitle) {
  try {
    xwininfo("-name", title);
    return true;
  } catch {
    return false;
  }
}

export function windowGeometry(title = kWindowTitle) {
  const info = xwininfo("-name", title);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
}

export function windowProperty(name, title = kWindowTitle) {
  return execFileSync("xprop", ["-name", title, name], { encoding: "utf8" });
}

// Saves the window as the X screen shows it: the web view's own snapshot can lag behind what the window shows.
export function grabWindow(file, title = kWindowTitle) {
  const g = windowGeometry(title);
  execFileSync("import", ["-window", "root", "-crop", `${g.width}x${g.height}+${g.x}+${g.y}`, file]);
}

export function screenSize() {
  const info = xwininfo("-root");
  return { width: Number(/Width:\s+(\d+)/.exec(info)[1]), height: Number(/Height:\s+(\d+)/.exec(info)[1]) };
}

// Starts WebKitWebDriver on a free loopback port with the given environment; answers the process and its address.
export async function startWebDriver(env) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    stdio: ["ignore", "ignore", "inherit"],
    env: { ...process.env, ...env },
  });
  await waitFor("WebKitWebDriver", async () => (await webDriverRequest(url, "GET", "/status")).ready);
  return { driver, url };
}

// Opens a session whose browser is `binary --automation`; answers the page's actions in it, and the
// capabilities the browser reported (its name and version among them).
export async function openSession(driverUrl, binary, timeouts = { script: 20000, pageLoad: 10000 }) {
  const created = await webDriverRequest(driverUrl, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  });
  const page = pageActions(driverUrl, created.sessionId);
  page.capabilities = created.capabilities;
  await page.inSession("POST", "/timeouts", timeouts);
  return page;
}

const kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// The page's elements through one WebDriver session, the way a player uses them.
function pageActions(driverUrl, session) {
  const inSession = (method, p, body) => webDriverRequest(driverUrl, method, `/session/${session}${p}`, body);
  const run = (script, args = []) => inSession("POST", "/execute/sync", { script, args });
  const elementId = async (selector) =>
    Object.values(await inSession("POST", "/element", { using: "css selector", value: selector }))[0];
  // Moves the pointer to a point of an element (offsets from its centre), then does `then`.
  const pointer = async (selector, x, y, then) => {
    const origin = { [kElementKey]: await elementId(selector) };
    await inSession("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
                  actions: [{ type: "pointerMove", origin, x, y }, ...then] }],
    });
  };
  return {
    session,
    inSession,
    run,
    // The driver keeps a session whose browser has gone until it is deleted. Never fails.
    end: () => webDriverRequest(driverUrl, "DELETE", `/session/${session}`).catch(() => {}),
    elementId,
    // Through the driver's own pointer and keyboard, where the page's handlers alone would prove too little.
    clickElement: async (selector) => inSession("POST", `/element/${await elementId(selector)}/click`, {}),
    typeInto: async (selector, text) => inSession("POST", `/element/${await elementId(selector)}/value`, { text }),
    // Presses the primary button `count` times at a point of an element (offsets from its centre).
    press: async (selector, count, x = 0, y = 0) => {
      const one = [{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }];
      await pointer(selector, x, y, Array(count).fill(one).flat());
      await inSession("DELETE", "/actions");
    },
    // The pointer stays over the element until releasePointer.
    hover: (selector) => pointer(selector, 0, 0, []),
    releasePointer: () => inSession("DELETE", "/actions"),
    text: (selector) => run("const e = document.querySelector(arguments[0]); return e && e.textContent", [selector]),
    click: (selector) => run("document.querySelector(arguments[0]).click(); return null", [selector]),
    // Types into a React field the way a person does: the value changes and the input event follows.
    fill: (selector, value) =>
      run(`const e = document.querySelector(arguments[0]);
           Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, arguments[1]);
           e.dispatchEvent(new Event('input', { bubbles: true })); return null`, [selector, value]),
  };
}

// Signs in with the stack's account and closes the account dialog.
export async function signIn(page, account) {
  await page.click("[data-testid=account-chip]");
  await waitFor("the sign-in form", () => page.text("[data-testid=sign-in-form]"));
  await page.fill("[data-testid=login-field]", account.username);
  await page.fill("[data-testid=password-field]", account.password);
  await page.click("[data-testid=sign-in-button]");
  await waitFor("the account", async () => (await page.text("[data-testid=account-label]")) === account.name, 30000);
  await page.click("[data-testid=account-close]");
}

// Signs in with the stack's account and installs the selected pack, until the main button offers to play.
export async function signInAndInstall(page, account) {
  await signIn(page, account);
  await waitFor("the download button", async () => (await page.text("[data-testid=main-button]")) === "СКАЧАТЬ");
  await page.click("[data-testid=main-button]");
  await waitFor("the installed pack", async () => (await page.text("[data-testid=main-button]")) === "ИГРАТЬ", 60000);
}

// Every running process: its id, its parent's, and the program it was started from.
function processes() {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(fs.readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      const program = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0")[0];
      found.push({ pid: Number(entry), parent, program });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// The processes started from `program` below the process `root` (one this run started, such as its
// WebKitWebDriver): the same program started by anyone else on the machine is not ours.
export function programPids(program, root) {
  const all = processes();
  const children = new Map();
  for (const { pid, parent } of all) children.set(parent, [...(children.get(parent) ?? []), pid]);
  const below = new Set();
  const visit = (pid) => (children.get(pid) ?? []).forEach((child) => { below.add(child); visit(child); });
  visit(root);
  return all.filter((p) => below.has(p.pid) && p.program === program).map((p) => p.pid);
}

// The processes `roots` (own) and each with every process below it (all); a process below them whose program
// `leaveOut` picks is left out with everything below it.
function processTrees(roots, leaveOut = () => false) {
  const children = new Map();
  for (const { pid, parent, program } of processes()) {
    if (!children.has(parent)) children.set(parent, []);
    if (!leaveOut(program)) children.get(parent).push(pid);
  }
  const below = (pid) => [pid, ...(children.get(pid) ?? []).flatMap(below)];
  return { own: roots, all: roots.flatMap(below) };
}

function readProc(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return "";  // gone meanwhile
  }
}

const rss = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(readProc(pid, "status"))?.[1] ?? 0) * 1024;
// User and system time in clock ticks (100 a second on Linux).
const cpuTicks = (pid) => {
  const fields = readProc(pid, "stat").split(") ")[1]?.split(" ");
  return fields ? Number(fields[11]) + Number(fields[12]) : 0;
};
const sum = (pids, of) => pids.reduce((total, pid) => total + of(pid), 0);

// Resident memory, in bytes, of the processes `pids` (own) and of them with every process below them, their web
// processes (all); `leaveOut` as for processTrees.
export function processTreeRss(pids, leaveOut = undefined) {
  const trees = processTrees(pids, leaveOut);
  return { own: sum(trees.own, rss), all: sum(trees.all, rss) };
}

// The share of one core that the processes `pids` with every process below them used over `ms` milliseconds
// (1 = a whole core).
export async function processTreeCpu(pids, ms) {
  return (await processTreeCpuShares(pids, ms)).all;
}

// The same, for the processes themselves (own) and for them with every process below them (all).
export async function processTreeCpuShares(pids, ms) {
  const before = processTrees(pids);
  const ticks = new Map(before.all.map((pid) => [pid, cpuTicks(pid)]));
  const started = performance.now();
  await sleep(ms);
  const after = processTrees(pids);
  const elapsed = (performance.now() - started) / 1000;
  // A process that started meanwhile counts from its start.
  const used = (list) => list.reduce((total, pid) => total + cpuTicks(pid) - (ticks.get(pid) ?? 0), 0) / 100 / elapsed;
  return { own: used(after.own), all: used(after.all) };
}

// The X screen's pixels in the given rectangles of screen coordinates, as one RGB buffer per rectangle.
export function screenPixels(rects) {
  const { width, height } = screenSize();
  const raw = execFileSync("import", ["-window", "root", "-depth", "8", "rgb:-"], { maxBuffer: width * height * 3 + 1024 });
  return rects.map((r) => {
    const x0 = Math.max(0, Math.floor(r.x)), y0 = Math.max(0, Math.floor(r.y));
    const x1 = Math.min(width, Math.ceil(r.x + r.width)), y1 = Math.min(height, Math.ceil(r.y + r.height));
    const out = Buffer.alloc(Math.max(0, x1 - x0) * Math.max(0, y1 - y0) * 3);
    for (let y = y0; y < y1; y += 1) raw.copy(out, (y - y0) * (x1 - x0) * 3, (y * width + x0) * 3, (y * width + x1) * 3);
    return out;
  });
}

// How many pixels of an RGB buffer are text on the page's dark surfaces: light enough that no background of the
// page (at most #2A2A3A under a shade) comes near them.
export function textPixels(rgb) {
  let n = 0;
  for (let i = 0; i + 2 < rgb.length; i += 3) if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 3 * 0x60) n += 1;
  return n;
}

// The console's lines wholly in view, each with its text and the rectangle of its text in window coordinates.
export function consoleLineRects(run) {
  return run(`const log = document.querySelector('[data-testid=console-log]').getBoundingClientRect();
    return [...document.querySelectorAll('[data-testid=console-line]')].flatMap((e) => {
      const r = e.getBoundingClientRect();
      if (r.top < log.top || r.bottom > log.bottom || !e.textContent.trim()) return [];
      const range = document.createRange();
      range.selectNodeContents(e);
      const t = range.getBoundingClientRect();
      return [{ text: e.textContent, x: t.left, y: r.top, width: Math.max(1, t.width), height: r.height }];
    })`);
}

// The console's lines in view, each with its text and how many text pixels the screen shows in its rectangle.
// The page fills the window from its top left corner.
export async function consoleLinesOnScreen(run, title = kWindowTitle) {
  const lines = await consoleLineRects(run);
  const g = windowGeometry(title);
  const grabbed = screenPixels(lines.map((l) => ({ ...l, x: l.x + g.x, y: l.y + g.y })));
  return lines.map((l, i) => ({ text: l.text, pixels: textPixels(grabbed[i]) }));
}
