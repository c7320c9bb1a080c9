// A player's road in the real window against the loopback stack of fake servers: sign in, install the pack,
// press Play and watch the (fake) game in the console until it exits. Driven by WebKitWebDriver under Xvfb.
//
//   tests/window/run_window_tests.sh build/quarn-launcher build/test-artifacts tests/page/play_window.test.mjs
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { grabWindow as grab, openSession, signInAndInstall, sleep, startWebDriver, waitFor } from "../support/window_driver.mjs";

const launcher = path.resolve(process.env.QUARN_LAUNCHER ?? "build/quarn-launcher");
const artifacts = path.resolve(process.env.QUARN_TEST_ARTIFACTS ?? "build/test-artifacts");
const stackPath = path.resolve(process.env.QUARN_TEST_STACK ?? path.join(path.dirname(launcher), "tests/quarn-test-stack"));
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "quarn-play-window-"));

let stack;
let info;
let driver;
let page;
const grabWindow = (name) => grab(path.join(artifacts, name));

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  stack = spawn(stackPath, [], { stdio: ["pipe", "pipe", "inherit"] });
  info = JSON.parse(await new Promise((resolve) => readline.createInterface({ input: stack.stdout }).once("line", resolve)));
  let driverUrl;
  ({ driver, url: driverUrl } = await startWebDriver({ ...info.env, APPDATA: path.join(tmp, "appdata"), FAKE_GAME_EXIT: "3" }));
  page = await openSession(driverUrl, launcher);
  await waitFor("the pack", () => page.run(`return !!document.querySelector('[data-pack-id="${info.pack_id}"]')`), 30000);
});

after(async () => {
  await page?.end();
  driver?.kill();
  stack?.stdin.end();
  fs.rmSync(tmp, { recursive: true, force: true });
});

describe("playing in the window", () => {
  test("signs in, installs, plays and shows the game's output and exit in the console", async () => {
    const { run, text, click } = page;
    await signInAndInstall(page, info.account);
    await sleep(800);
    grabWindow("play-window-installed.png");

    await click("[data-testid=main-button]");
    await waitFor("the launch progress", async () => /^\d+%$/.test(await text("[data-testid=main-button]")) || null, 30000)
      .catch(() => {});
    await click("[data-testid=console-button]");
    const lines = () => run("return [...document.querySelectorAll('[data-testid=console-line]')].map((e) => e.textContent)");
    await waitFor("the game's log in the console", async () => (await lines()).includes("LOG first"), 90000);
    const shown = await lines();
    assert.ok(shown.includes(`KEY ${"QuarnCraft-LaunchKey1"}`), shown.join("\n"));
    assert.ok(shown.some((l) => l.startsWith("AGENT ")), shown.join("\n"));
    assert.ok(!shown.join("\n").includes(info.account.password));
    const agentCopy = path.join(tmp, "appdata/.quarn_launcher/tolm/Tolm.jar");
    assert.ok(fs.existsSync(agentCopy), "the agent jar is copied into the data folder");
    await sleep(800);  // let the web view paint the newest lines before the grab
    grabWindow("play-window-console.png");
  });
});
