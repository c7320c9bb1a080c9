// Helpers of the real-window tests: waiting, WebKitWebDriver requests and the X window's state.
import { execFileSync, spawn } from "node:child_process";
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
