// The window's drawing cost on this display, against a bare WebKitGTK window (bench/bare_window.cpp) in the same
// run, drawn first as the launcher draws on this display (its own choice of renderer: without a GPU, no DMA-BUF)
// and then with WebKit's defaults. Prints, for each, the start to the first painted page and the idle memory of
// the program with its web processes. The launcher's page counts as painted once its home page is on the screen
// as it settles (the main button with its label and the pack list, as snapped from a first start), the bare
// window's once its text is; then where the launcher's start goes in its page (document, module, configuration).
// For the launcher alone: the idle CPU with the sign-in field focused (its caret blinking), the sign-in dialog's
// first frame on the screen, and whether every console line in view has text pixels on the screen within a
// second, while the game's lines arrive and when the console opens on 500 lines.
// Each figure is taken --rounds times (the programs in turn); the table shows the median and the spread.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/window_render_bench.mjs --launcher build/quarn-launcher \
//     --stack build/tests/quarn-test-stack --bare build/bench/quarn_bare_window --probe build/bench/quarn_window_probe
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import {
  consoleLineRects, kWindowTitle, openSession, processTreeCpu, processTreeRss, programPids, signInAndInstall, sleep,
  startWebDriver, waitFor, windowGeometry,
} from "../tests/support/window_driver.mjs";
import { option } from "./window_bench_support.mjs";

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
  await waitFor("the program's end", () => processTreeRss([pid]).all === 0, 10000).catch(() => {
    try { process.kill(pid, "SIGKILL"); } catch { /* gone */ }
  });
}

// Starts a program through the probe: its pid and the time to its first painted page (the rectangles of
// `lookFile` as snapped, when given).
async function startPainted(title, program, args, env, lookFile = null) {
  const look = lookFile ? [lookFile] : [];
  const child = spawn(probe, ["start", title, "30000", ...look, "--", program, ...args], { stdio: ["ignore", "pipe", "inherit"], env });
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

  // ---- the launcher's home page as it settles, and where its start goes ----
  // One start under WebDriver: the main button and the first pack's icon are snapped once the page stands still,
  // and the page's own timeline is read, counted from the request that starts the launcher.
  const lookFile = path.join(tmp, "home.look");
  const timeline = await (async () => {
    const snapWeb = await startWebDriver({ ...info.env, APPDATA: path.join(tmp, "appdata-snap") });
    const requested = Date.now();
    const snapPage = await openSession(snapWeb.url, launcher, { script: 20000, pageLoad: 10000 });
    const snapped = programPids(launcher, snapWeb.driver.pid);
    try {
      const packSelector = `[data-pack-id="${info.pack_id}"]`;
      await waitFor("the home page", () => snapPage.run(`return !!document.querySelector('[data-testid=main-button]') &&
        document.querySelector('${packSelector} img')?.complete === true`), 30000);
      await sleep(kSettleMs);
      const rects = await snapPage.run(`return ['[data-testid=main-button]', '${packSelector}'].map((s) => {
        const r = document.querySelector(s).getBoundingClientRect();
        const x = Math.ceil(r.x) + 2, y = Math.ceil(r.y) + 2;
        return [x, y, Math.floor(r.right) - 2 - x, Math.floor(r.bottom) - 2 - y];
      })`);
      execFileSync(probe, ["snap", kWindowTitle, lookFile, ...rects.flat().map(String)]);
      const page = await snapPage.run(`const nav = performance.getEntriesByType('navigation')[0];
        const icon = performance.getEntriesByType('resource').find((e) => e.initiatorType === 'img');
        const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
        return {
          origin: performance.timeOrigin, document: nav.responseEnd, loaded: nav.domContentLoadedEventStart,
          icon: icon ? [icon.startTime, icon.responseEnd] : null, paint: fcp ? fcp.startTime : null,
        }`);
      // The module and the start's backend calls leave no entries in the page's timeline: they are timed again,
      // one after the other, once the page stands still.
      const again = await snapPage.inSession("POST", "/execute/async", { args: [], script: `const done = arguments[0];
        const ipc = window.__QUARN_IPC__;
        const timed = async (work) => { const t = performance.now(); await work(); return performance.now() - t; };
        (async () => ({
          module: await timed(() => fetch(document.querySelector('script[type=module]').src).then((r) => r.arrayBuffer())),
          config: await timed(() => ipc.invoke('fetch_config', { url: ipc.configUrl })),
          version: await timed(() => ipc.invoke('get_launcher_version', {})),
          instance: await timed(() => ipc.invoke('get_instance_info', { instanceId: ${JSON.stringify(info.pack_id)} })),
        }))().then(done, (e) => done({ failed: String(e) }));` });
      return { ...page, again, navigationAt: page.origin - requested };
    } finally {
      await snapPage.end();
      snapWeb.driver.kill();
      await waitFor("the snapped launcher's end", () => processTreeRss(snapped).all === 0, 10000).catch(() => {});
    }
  })();

  // ---- start and idle, the programs in turn ----
  // The bare window draws as the launcher chooses to on this display, so the launcher's own cost shows apart
  // from the renderer's, and once more with WebKit's defaults.
  const drawing = execFileSync(bare, ["--drawing"], { encoding: "utf8" }).trim();
  const programs = {
    bare: () => startPainted(kBareTitle, bare, [kBareTitle], process.env),
    bareDefaults: () => startPainted(kBareTitle, bare, [kBareTitle, "--webkit-defaults"], process.env),
    launcher: () => startPainted(kWindowTitle, launcher, [], launcherEnv, lookFile),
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
      figures[which].rss.push(processTreeRss([started.pid]).all);
      figures[which].cpu.push(await processTreeCpu([started.pid], kCpuSampleMs));
      await stop(started.pid);
      running.delete(started.pid);
    }
  }

  // ---- the launcher driven by WebKitWebDriver ----
  web = await startWebDriver({ ...info.env, APPDATA: path.join(tmp, "appdata-driven"), FAKE_GAME_LINES: String(floodLines) });
  page = await openSession(web.url, launcher, { script: 60000, pageLoad: 10000 });
  const driven = programPids(launcher, web.driver.pid);
  if (driven.length !== 1) throw new Error(`the driver started ${driven.length} launcher processes, not one`);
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
    focusedCpu.push(await processTreeCpu(driven, kCpuSampleMs));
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
  const drawn = drawing === "software" ? "software, WebKit's DMA-BUF renderer off" : "with the GPU, WebKit's defaults";
  console.log(`the launcher draws on this display: ${drawn}; the bare window first draws the same way, then with WebKit's defaults`);
  const against = (label, what, fmt) => {
    console.log(label);
    console.log(`  like for like              launcher ${spread(figures.launcher[what], fmt)}; bare ${spread(figures.bare[what], fmt)}: ${ratio(what).toFixed(2)}x`);
    console.log(`  bare with WebKit's defaults bare ${spread(figures.bareDefaults[what], fmt)}: ${ratio(what, "bareDefaults").toFixed(2)}x`);
  };
  against("start to first painted page (launcher: its main button and pack list as settled; bare: its text)", "start", ms);
  against("idle memory (RSS with web)", "rss", mb);
  against("idle CPU (bare: field focused)", "cpu", pct);
  const at = (x) => (x === null || x === undefined ? "—" : ms(x));
  const span = (e) => (e ? `${at(e.startTime)}–${at(e.responseEnd)}` : "—");
  console.log(`where the launcher's start goes (one start under WebDriver; the page's times from its navigation,` +
    ` which came ${ms(timeline.navigationAt)} after the request that started the launcher):`);
  console.log(`  document in ${at(timeline.document)}; DOMContentLoaded, the module fetched and evaluated, ${at(timeline.loaded)};` +
    ` first contentful paint ${at(timeline.paint)}; first pack icon fetched ${timeline.icon ? timeline.icon.map(at).join("–") : "—"}`);
  const again = timeline.again;
  console.log(again.failed ? `  timed again: failed (${again.failed})` : `  timed again afterwards: the module's fetch ${ms(again.module)}` +
    ` (so its evaluation about ${ms(timeline.loaded - timeline.document - again.module)}); the configuration's fetch (fetch_config)` +
    ` ${ms(again.config)}, get_launcher_version ${ms(again.version)}, get_instance_info ${ms(again.instance)}`);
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
