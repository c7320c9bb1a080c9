// A chatty game in the real window: the fake game prints --lines numbered lines as fast as it can while a
// trivial WebDriver script probes the page every 100 ms. Prints the probes' latency, the window's memory
// (the launcher and its web processes; the game, a child of the launcher, is not the window's and is shown
// apart) over idle, the page's longest stall (a timer of its own, every 20 ms),
// and how many lines the page received, in order. --no-console leaves the console closed, which tells the
// cost of delivering the lines from the cost of painting them.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/window_output_bench.mjs \
//     --launcher build/quarn-launcher --stack build/tests/quarn-test-stack [--lines 1000000] [--no-console]
import path from "node:path";
import { openSession, processTreeRss, signInAndInstall, sleep, waitFor } from "../tests/support/window_driver.mjs";
import { option, startStackAndDriver } from "./window_bench_support.mjs";

const launcher = path.resolve(option("launcher", "build/quarn-launcher"));
const lines = Number(option("lines", "1000000"));
const openConsole = !process.argv.includes("--no-console");
const kProbeEveryMs = 100;
const kLastLine = "last line without end";

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (bytes) => (bytes / 1048576).toFixed(0);

const { info, driverUrl, launcherPids, close } = await startStackAndDriver("output-bench", { env: { FAKE_GAME_LINES: String(lines) } });
let page;
try {
  page = await openSession(driverUrl, launcher, { script: 60000, pageLoad: 10000 });
  await waitFor("the pack", () => page.run(`return !!document.querySelector('[data-pack-id="${info.pack_id}"]')`), 30000);
  await signInAndInstall(page, info.account);

  // A second listener beside the page's own, through the same bridge, counts what arrives and in which order.
  await page.run(`window.__benchOutput = { flood: 0, inOrder: true, last: null, stall: 0 };
    let tick = performance.now();
    setInterval(() => {
      const now = performance.now();
      window.__benchOutput.stall = Math.max(window.__benchOutput.stall, now - tick);
      tick = now;
    }, 20);
    window.__QUARN_IPC__.listen("minecraft-output", (line) => {
      const b = window.__benchOutput;
      const m = /^flood line (\\d+) of /.exec(line);
      if (m) { if (b.flood === 0) b.firstAt = performance.now(); b.flood += 1; if (Number(m[1]) !== b.flood) b.inOrder = false; b.lastAt = performance.now(); }
      b.last = line;
    }); return null`);
  await sleep(2000);
  const ours = launcherPids(launcher);
  if (ours.length !== 1) throw new Error(`the driver started ${ours.length} launcher processes, not one`);
  const notWebKit = (program) => !program.includes("/webkit2gtk-4.1/");
  const windowRss = () => processTreeRss(ours, notWebKit);
  const idle = windowRss();

  const probes = [];
  const peak = { ...idle, game: 0 };
  const sampler = setInterval(() => {
    const now = windowRss();
    peak.own = Math.max(peak.own, now.own);
    peak.all = Math.max(peak.all, now.all);
    peak.game = Math.max(peak.game, processTreeRss(ours).all - now.all);
  }, 100);
  let probing = true;
  const prober = (async () => {
    while (probing) {
      const started = performance.now();
      await page.run("return 1");
      const took = performance.now() - started;
      probes.push(took);
      await sleep(Math.max(0, kProbeEveryMs - took));
    }
  })();

  const started = performance.now();
  await page.click("[data-testid=main-button]");
  if (openConsole) {
    await waitFor("the console button", () => page.run("return !!document.querySelector('[data-testid=console-button]')"), 30000);
    await page.click("[data-testid=console-button]");
  }
  await waitFor("the game's last line", async () => (await page.run("return window.__benchOutput.last")) === kLastLine, 300000);
  const delivered = performance.now() - started;
  const consoleLast = async () =>
    page.run("const l = document.querySelectorAll('[data-testid=console-line]'); return l.length ? l[l.length - 1].textContent : null");
  if (openConsole) await waitFor("the console's last line", async () => (await consoleLast()) === kLastLine, 10000).catch(() => {});
  await sleep(1000);
  probing = false;
  await prober;
  clearInterval(sampler);
  const got = await page.run("return window.__benchOutput");
  const shown = await consoleLast();

  console.log(`game lines printed:        ${lines}`);
  console.log(`lines delivered to page:   ${got.flood} (${got.inOrder ? "in order" : "OUT OF ORDER"})`);
  if (openConsole)
    console.log(`console's last line:       ${JSON.stringify(shown)}${shown === kLastLine ? "" : " (NOT the game's last line)"}`);
  console.log(`flood in the page:         ${((got.lastAt - got.firstAt) / 1000).toFixed(2)} s`);
  console.log(`play to last line:         ${(delivered / 1000).toFixed(1)} s`);
  console.log(`probes (every ${kProbeEveryMs} ms):     ${probes.length}, worst ${Math.max(...probes).toFixed(0)} ms, ` +
    `median ${median(probes).toFixed(0)} ms, over 200 ms: ${probes.filter((p) => p > 200).length}`);
  console.log(`page's longest stall:      ${got.stall.toFixed(0)} ms`);
  console.log(`window memory (RSS):       idle ${mb(idle.all)} MB, peak ${mb(peak.all)} MB, growth ${mb(peak.all - idle.all)} MB`);
  console.log(`  of it the launcher:      idle ${mb(idle.own)} MB, peak ${mb(peak.own)} MB, growth ${mb(peak.own - idle.own)} MB`);
  console.log(`the game (not counted):    peak ${mb(peak.game)} MB`);
} finally {
  await page?.end();
  close();
}
