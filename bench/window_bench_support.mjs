// What the window benchmarks share: their command-line options, and the loopback stack with WebKitWebDriver ready
// to start the launcher against it in a data folder of its own.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { programPids, startWebDriver } from "../tests/support/window_driver.mjs";

export function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

// Starts the stack (with `stackArgs`) and the driver (the stack's settings, a fresh APPDATA and `env`). A window
// that never catches up ends the run after ten minutes instead of holding it; `launcherPids(launcher)` answers the
// launcher processes this driver started (none of another run's); `close` ends both and removes the data folder.
export async function startStackAndDriver(name, { stackArgs = [], env = {} } = {}) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `quarn-${name}-`));
  const stack = spawn(path.resolve(option("stack", "build/tests/quarn-test-stack")), stackArgs, {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const info = JSON.parse(await new Promise((resolve) => readline.createInterface({ input: stack.stdout }).once("line", resolve)));
  const { driver, url } = await startWebDriver({ ...info.env, APPDATA: path.join(tmp, "appdata"), ...env });
  const watchdog = setTimeout(() => {
    console.error(`${name}: no result after 10 minutes`);
    driver.kill();
    stack.stdin.end();
    process.exit(2);
  }, 600000);
  const close = () => {
    clearTimeout(watchdog);
    driver.kill();
    stack.stdin.end();
    fs.rmSync(tmp, { recursive: true, force: true });
  };
  const launcherPids = (launcher) => programPids(launcher, driver.pid);
  return { info, driverUrl: url, launcherPids, close };
}
