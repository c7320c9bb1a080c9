// A pack download on a paced line in the real window: the stack serves a large pack at --pace kilobytes a second
// and the player presses СКАЧАТЬ. Prints the CPU of the whole window (the launcher and its web processes, in
// shares of one core) at rest, during the download and at rest after it, the rate the page received, how often
// the page changed during the download (mutation batches a second), and, once the game has run, how many console
// lines in view show no text on the screen. --watch then moves the pointer over the main button half way through, so
// the progress card shows, and prints the CPU with the card in view beside the figure without it.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/window_download_bench.mjs \
//     --launcher build/quarn-launcher --stack build/tests/quarn-test-stack [--pace 4096] [--pack-mb 64] [--watch]
import path from "node:path";
import {
  consoleLinesOnScreen, openSession, processTreeCpu, processTreeCpuShares, signIn, sleep, waitFor,
} from "../tests/support/window_driver.mjs";
import { option, startStackAndDriver } from "./window_bench_support.mjs";

const launcher = path.resolve(option("launcher", "build/quarn-launcher"));
const paceKbps = Number(option("pace", "4096"));
const watch = process.argv.includes("--watch");
// Long enough for samples without the card and then with it.
const packMb = Number(option("pack-mb", watch ? "96" : "64"));
const kCpuSampleMs = 3000;
const kLastLine = "last line without end";
const pct = (share) => `${(share * 100).toFixed(1)} %`;

const { info, driverUrl, launcherPids, close } = await startStackAndDriver("download-bench", {
  stackArgs: ["--pack-mb", String(packMb), "--pace", String(paceKbps)],
  env: { FAKE_GAME_LINES: "2000" },
});
let page;
try {
  page = await openSession(driverUrl, launcher, { script: 60000, pageLoad: 10000 });
  await waitFor("the pack", () => page.run(`return !!document.querySelector('[data-pack-id="${info.pack_id}"]')`), 30000);
  await signIn(page, info.account);
  await waitFor("the download button", async () => (await page.text("[data-testid=main-button]")) === "СКАЧАТЬ");
  const drawing = await page.run("return document.documentElement.dataset.drawing ?? 'accelerated'");
  const ours = launcherPids(launcher);
  if (ours.length !== 1) throw new Error(`the driver started ${ours.length} launcher processes, not one`);

  // Beside the page's own listener: the bytes as they arrive, and every batch of changes to the page.
  await page.run(`window.__benchDownload = { samples: [], mutations: 0 };
    window.__QUARN_IPC__.listen("download-progress", (p) => window.__benchDownload.samples.push([performance.now(), p.bytes]));
    new MutationObserver(() => { window.__benchDownload.mutations += 1; })
      .observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    return null`);
  await sleep(1000);
  const idleBefore = await processTreeCpu(ours, kCpuSampleMs);

  await page.click("[data-testid=main-button]");
  await waitFor("the download", async () => (await page.run("return window.__benchDownload.samples.length")) > 0, 30000);
  // Samples while the archive is still coming: the last one may overlap its end and is dropped if it does.
  const sampleWhileDownloading = async (count) => {
    const shares = [];
    for (let i = 0; i < count; i += 1) {
      const share = await processTreeCpuShares(ours, kCpuSampleMs);
      const still = await page.run("return document.querySelector('[data-testid=main-button]')?.dataset.status === 'downloading'");
      if (!still) break;
      shares.push(share);
    }
    return shares;
  };
  await sleep(1000);
  const mutationsAt = await page.run("return [performance.now(), window.__benchDownload.mutations]");
  const during = await sampleWhileDownloading(watch ? 2 : 3);
  let watched = [];
  if (watch) {
    await page.hover("[data-testid=main-button-group]");
    await sleep(1000);
    watched = await sampleWhileDownloading(2);
  }
  const mutationsTo = await page.run("return [performance.now(), window.__benchDownload.mutations]");
  await waitFor("the installed pack", async () => (await page.text("[data-testid=main-button]")) === "ИГРАТЬ", 180000);
  const samples = await page.run("return window.__benchDownload.samples");
  await sleep(1500);
  const idleAfter = await processTreeCpu(ours, kCpuSampleMs);

  // The game's lines in the console over the page.
  await page.click("[data-testid=main-button]");
  await waitFor("the console button", () => page.run("return !!document.querySelector('[data-testid=console-button]')"), 60000);
  await page.click("[data-testid=console-button]");
  await waitFor("the game's last line", () => page.run(`const l = document.querySelectorAll('[data-testid=console-line]');
    return l.length > 0 && l[l.length - 1].textContent === ${JSON.stringify(kLastLine)}`), 120000);
  await waitFor("the log at its end", () => page.run(`const l = document.querySelector('[data-testid=console-log]');
    return l.scrollTop + l.clientHeight >= l.scrollHeight - 1`), 10000);
  await sleep(1000);
  const onScreen = await consoleLinesOnScreen(page.run);
  if (watch) await page.releasePointer();

  const [t0, b0] = samples[0];
  const [t1, b1] = samples[samples.length - 1];
  const rate = (b1 - b0) / ((t1 - t0) / 1000) / 1048576;
  const changes = (mutationsTo[1] - mutationsAt[1]) / ((mutationsTo[0] - mutationsAt[0]) / 1000);
  const average = (shares, of) => shares.reduce((a, b) => a + b[of], 0) / Math.max(1, shares.length);
  const figure = (shares) =>
    `${pct(average(shares, "all"))} of one core (samples ${shares.map((d) => pct(d.all)).join(", ")}); ` +
    `the launcher ${pct(average(shares, "own"))}, its web processes ${pct(average(shares, "all") - average(shares, "own"))}`;
  console.log(`drawing:                    ${drawing}`);
  console.log(`line:                       ${paceKbps} KB/s, pack ${packMb} MB; received ${rate.toFixed(2)} MB/s, ` +
    `${samples.length} progress events`);
  console.log(`window CPU at rest:         ${pct(idleBefore)} of one core`);
  console.log(`window CPU downloading:     ${figure(during)}, card unseen`);
  if (watch) {
    console.log(`  with the card in view:    ${watched.length ? figure(watched) : "no sample (the download ended first)"}`);
  }
  console.log(`window CPU after it:        ${pct(idleAfter)} of one core`);
  console.log(`page changes downloading:   ${changes.toFixed(1)} a second`);
  console.log(`console lines in view:      ${onScreen.length}, blank ${onScreen.filter((l) => l.pixels === 0).length}`);
} finally {
  await page?.end();
  close();
}
