// The window's drawing cost on this display, against a bare WebKitGTK window (bench/bare_window.cpp) in the same
// run. Prints, for each, the start to the first painted page (light text on the screen) and the idle memory of the
// program with its web processes; for the launcher, the idle CPU with the sign-in field focused (its caret
// blinking), the sign-in dialog's first frame on the screen, and whether every console line in view has text
// pixels on the screen within a second, while the game's lines arrive and when the console opens on 500 lines.
// Each figure is taken --rounds times (the two programs in turn); the table shows the median and the spread.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/window_render_bench.mjs --launcher build/quarn-launcher \
//     --stack build/tests/quarn-test-stack --bare build/bench/quarn_bare_window --probe build/bench/quarn_window_probe
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import {
  consoleLineRects, kWindowTitle, openSession, processTreeCpu, processTreeRss, signInAndInstall, sleep,
  startWebDriver, waitFor, windowGeometry,
} from "../tests/support/window_driver.mjs";

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const launcher = path.resolve(option("launcher", "build/quarn-launcher"));
const stackPath = path.resolve(option("stack", "build/tests/quarn-test-stack"));
const bare = path.resolve(option("bare", "build/bench/quarn_bare_window"));
const probe = path.resolve(option("probe", "build/bench/quarn_window_probe"));
const rounds = Number(option("rounds", "5"));
const floodLines = Number(option("lines", "600"));
const kBareTitle = "Bare WebKitGTK window";
const kSettleMs = 3000;
const kCpuSampleMs = 3000;
const kLastLine = "last line without end";
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "quarn-render-bench-"));

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const spread = (xs, fmt) => `${fmt(median(xs))} (${fmt(sorted(xs)[0])}–${fmt(sorted(xs).at(-1))})`;
const ms = (x) => `${x.toFixed(0)} ms`;
const mb = (x) => `${(x / 1048576).toFixed(0)} MB`;
const pct = (x) => `${(x * 100).toFixed(1)} %`;

function readLine(stream) {
  return new Promise((resolve) => readline.createInterface({ input: stream }).once("line", resolve));
}

// Ends a program and its web processes, and waits until they are gone.
async function stop(pid) {
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  await waitFor("the program's end", () => processTreeRss(null, [pid]).all === 0, 10000).catch(() => {
    try { process.kill(pid, "SIGKILL"); } catch { /* gone */ }
  });
}

// Starts a program through the probe: its pid and the time to its first painted page.
async function startPainted(title, program, args, env) {
  const child = spawn(probe, ["start", title, "30000", "--", program, ...args], { stdio: ["ignore", "pipe", "inherit"], env });
  const answer = JSON.parse(await readLine(child.stdout));
  if (answer.ms === null) throw new Error(`${path.basename(program)} painted nothing in 30 s`);
  return answer;
}

// How long after `act` the screen shows a change in the window's rectangle `rect`.
async function timeToScreen(rect, act, title = kWindowTitle) {
  const child = spawn(probe, ["change", title, ...[rect.x, rect.y, rect.width, rect.height].map((v) => String(Math.round(v))), "10000"],
    { stdio: ["ignore", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  if ((await lines.next()).value !== "ready") throw new Error("the probe found no window");
  const started = process.hrtime.bigint();
  await act();
  const seen = (await lines.next()).value;
  if (!seen) throw new Error("the screen did not change in 10 s");
  return Number(BigInt(JSON.parse(seen).at_ns) - started) / 1e6;
}

// Waits until every console line in view has text pixels on the screen: answers how long that took from `since`
// and how many of them were still blank a second after it.
async function consolePainted(run, since) {
  const rects = await consoleLineRects(run);
  const args = rects.flatMap((r) => [r.x, r.y, r.width, r.height].map((v) => String(Math.round(v))));
  const child = spawn(probe, ["painted", kWindowTitle, "15000", ...args], { stdio: ["ignore", "pipe", "inherit"] });
  const asked = performance.now() - since;
  const answer = JSON.parse(await readLine(child.stdout));
  return {
    inView: rects.length,
    took: answer.ms === null ? null : asked + answer.ms,
    blankAtOneSecond: answer.blank_at_1s ?? 0,
  };
}

let openbox;
let stack;
let web;
let page;
const running = new Set();
try {
  openbox = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  await sleep(500);
  stack = spawn(stackPath, [], { stdio: ["pipe", "pipe", "inherit"] });
  const info = JSON.parse(await readLine(stack.stdout));
  const launcherEnv = { ...process.env, ...info.env, APPDATA: path.join(tmp, "appdata") };

  // ---- start and idle, the two programs in turn ----
  // The bare window runs with the web view's defaults, and once more with the renderer a window without a GPU
  // does better with, so the launcher's own cost shows apart from the renderer's.
  const programs = {
    bare: () => startPainted(kBareTitle, bare, [kBareTitle], process.env),
    bareNoDmabuf: () => startPainted(kBareTitle, bare, [kBareTitle], { ...process.env, WEBKIT_DISABLE_DMABUF_RENDERER: "1" }),
    launcher: () => startPainted(kWindowTitle, launcher, [], launcherEnv),
  };
  const figures = Object.fromEntries(Object.keys(programs).map((k) => [k, { start: [], rss: [], cpu: [] }]));
  for (let round = 0; round < rounds; round += 1) {
    const order = Object.keys(programs);
    for (let i = 0; i < round % order.length; i += 1) order.push(order.shift());
    for (const which of order) {
      const started = await programs[which]();
      running.add(started.pid);
      await sleep(kSettleMs);
      figures[which].start.push(started.ms);
      figures[which].rss.push(processTreeRss(null, [started.pid]).all);
      figures[which].cpu.push(await processTreeCpu(null, kCpuSampleMs, [started.pid]));
      await stop(started.pid);
      running.delete(started.pid);
    }
  }

  // ---- the launcher driven by WebKitWebDriver ----
  web = await startWebDriver({ ...info.env, APPDATA: path.join(tmp, "appdata-driven"), FAKE_GAME_LINES: String(floodLines) });
  page = await openSession(web.url, launcher, { script: 60000, pageLoad: 10000 });
  await waitFor("the pack", () => page.run(`return !!document.querySelector('[data-pack-id="${info.pack_id}"]')`), 30000);
  await sleep(kSettleMs);

  // The sign-in dialog (a blurred backdrop under a glass card) from the click to its first frame on the screen.
  const g = windowGeometry();
  const card = { x: g.width / 2 - 150, y: g.height / 2 - 100, width: 300, height: 200 };
  const dialog = [];
  const frames = [];
  const focusedCpu = [];
  for (let round = 0; round < rounds; round += 1) {
    dialog.push(await timeToScreen(card, () => page.click("[data-testid=account-chip]")));
    frames.push(await page.inSession("POST", "/execute/async", { args: [], script: `const done = arguments[0];
      document.querySelector('[data-testid=account-close]').click();
      setTimeout(() => {
        const started = performance.now();
        const at = [];
        document.querySelector('[data-testid=account-chip]').click();
        const frame = () => { at.push(performance.now() - started); if (at.length < 3) requestAnimationFrame(frame); else done(at); };
        requestAnimationFrame(frame);
      }, 1000);` }));
    await waitFor("the focused login field", () => page.run("return document.activeElement?.dataset.testid === 'login-field'"));
    await sleep(1000);
    focusedCpu.push(await processTreeCpu(launcher, kCpuSampleMs));
    await page.click("[data-testid=account-close]");
    await sleep(1000);
  }
  const keyToScreen = [];
  await page.click("[data-testid=account-chip]");
  await waitFor("the focused login field", () => page.run("return document.activeElement?.dataset.testid === 'login-field'"));
  const fieldRect = await page.run("const r = document.querySelector('[data-testid=login-field]').getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }");
  for (let round = 0; round < rounds; round += 1)
    keyToScreen.push(await timeToScreen(fieldRect, () => page.inSession("POST", `/actions`, {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "w" }, { type: "keyUp", value: "w" }] }],
    })));
  await page.click("[data-testid=account-close]");
  await signInAndInstall(page, info.account);

  // The game's lines as they arrive in the open console.
  await page.click("[data-testid=main-button]");
  await waitFor("the console button", () => page.run("return !!document.querySelector('[data-testid=console-button]')"), 30000);
  await page.click("[data-testid=console-button]");
  const lastShown = () =>
    page.run("const l = document.querySelectorAll('[data-testid=console-line]'); return l.length ? l[l.length - 1].textContent : null");
  await waitFor("the game's last line in the console", async () => (await lastShown()) === kLastLine, 120000);
  const arrived = performance.now();
  // The log scrolls smoothly to its end: the lines' places are known once it stands there.
  await waitFor("the log at its end", () => page.run(`const l = document.querySelector('[data-testid=console-log]');
    return l.scrollTop + l.clientHeight >= l.scrollHeight - 1`), 10000);
  const arriving = await consolePainted(page.run, arrived);
  // The console opened again on its 500 lines.
  const opening = [];
  for (let round = 0; round < rounds; round += 1) {
    await page.click("[data-testid=console-close]");
    await sleep(1000);
    await page.click("[data-testid=console-button]");
    const since = performance.now();
    await waitFor("the console's lines at the end", () => page.run(`const l = document.querySelector('[data-testid=console-log]');
      return document.querySelectorAll('[data-testid=console-line]').length >= 500 && l.scrollTop + l.clientHeight >= l.scrollHeight - 1`), 10000);
    opening.push(await consolePainted(page.run, since));
  }

  const ratio = (what, to = "bare") => median(figures.launcher[what]) / median(figures[to][what]);
  const painted = (p) => p.took === null ? `NOT ALL ${p.inView} PAINTED in 15 s` : `all ${p.inView} painted at ${ms(p.took)}, ${p.blankAtOneSecond} blank at 1 s`;
  console.log(`rounds: ${rounds}; figures are the median (lowest–highest)`);
  const against = (what, fmt) => `launcher ${spread(figures.launcher[what], fmt)}; bare ${spread(figures.bare[what], fmt)}: ` +
    `${ratio(what).toFixed(2)}x; bare without DMA-BUF ${spread(figures.bareNoDmabuf[what], fmt)}: ${ratio(what, "bareNoDmabuf").toFixed(2)}x`;
  console.log(`start to first painted page  ${against("start", ms)}`);
  console.log(`idle memory (RSS with web)   ${against("rss", mb)}`);
  console.log(`idle CPU (bare: field focused) ${against("cpu", pct)}`);
  console.log(`idle CPU, sign-in focused    launcher ${spread(focusedCpu, pct)} of one core`);
  console.log(`sign-in dialog first frame   ${spread(dialog, ms)}`);
  // A frame's animation callbacks run before it is drawn: the second callback comes once the first frame is done.
  console.log(`  in the page, frames 1 and 2 ${spread(frames.map((f) => f[1]), ms)}, ${spread(frames.map((f) => f[2]), ms)}`);
  console.log(`keypress to screen           ${spread(keyToScreen, ms)}`);
  console.log(`console lines arriving       ${painted(arriving)}`);
  console.log(`console opening on 500       ${opening.map(painted).join("; ")}`);
} finally {
  for (const pid of running) await stop(pid);
  await page?.end();
  web?.driver.kill();
  stack?.stdin.end();
  openbox?.kill();
  fs.rmSync(tmp, { recursive: true, force: true });
}
