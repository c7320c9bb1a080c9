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

function xwininfo(...args) {
  return execFileSync("xwininfo", args, { encoding: "utf8" });
}

export function windowGeometry(title = kWindowTitle) {
  const info = xwininfo("-name", title);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
}

export function windowProperty(name, title = kWindowTitle) {
  return execFileSync("xprop", ["-name", title, name], { encoding: "utf8" });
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

// The page's elements through one WebDriver session, the way a player uses them.
export function pageActions(driverUrl, session) {
  const inSession = (method, p, body) => webDriverRequest(driverUrl, method, `/session/${session}${p}`, body);
  const run = (script, args = []) => inSession("POST", "/execute/sync", { script, args });
  return {
    inSession,
    run,
    text: (selector) => run("const e = document.querySelector(arguments[0]); return e && e.textContent", [selector]),
    click: (selector) => run("document.querySelector(arguments[0]).click(); return null", [selector]),
    // Types into a React field the way a person does: the value changes and the input event follows.
    fill: (selector, value) =>
      run(`const e = document.querySelector(arguments[0]);
           Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, arguments[1]);
           e.dispatchEvent(new Event('input', { bubbles: true })); return null`, [selector, value]),
  };
}

// Signs in with the stack's account and installs the selected pack, until the main button offers to play.
export async function signInAndInstall(page, account) {
  await page.click("[data-testid=account-chip]");
  await waitFor("the sign-in form", () => page.text("[data-testid=sign-in-form]"));
  await page.fill("[data-testid=login-field]", account.username);
  await page.fill("[data-testid=password-field]", account.password);
  await page.click("[data-testid=sign-in-button]");
  await waitFor("the account", async () => (await page.text("[data-testid=account-label]")) === account.name, 30000);
  await page.click("[data-testid=account-close]");
  await waitFor("the download button", async () => (await page.text("[data-testid=main-button]")) === "СКАЧАТЬ");
  await page.click("[data-testid=main-button]");
  await waitFor("the installed pack", async () => (await page.text("[data-testid=main-button]")) === "ИГРАТЬ", 60000);
}

// Resident memory, in bytes, of the program started from `program` (own) and of it with every process below it,
// its web processes (all).
export function processTreeRss(program) {
  const children = new Map();
  const roots = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(fs.readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
      if (fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0")[0] === program) roots.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const rss = (pid) => {
    try {
      return Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) * 1024;
    } catch {
      return 0;  // gone meanwhile
    }
  };
  const tree = (pid) => rss(pid) + (children.get(pid) ?? []).reduce((sum, child) => sum + tree(child), 0);
  return { own: roots.reduce((sum, pid) => sum + rss(pid), 0), all: roots.reduce((sum, pid) => sum + tree(pid), 0) };
}
