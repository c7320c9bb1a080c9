// The page in the real window: loaded from the embedded files, fed by a loopback configuration host, its
// title bar moving and sizing the window and its buttons ending it. Driven by WebKitWebDriver under Xvfb.
//
//   tests/window/run_window_tests.sh build/quarn-launcher build/test-artifacts tests/page/page_window.test.mjs
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {
  grabWindow as grab, openSession, screenSize, sleep, startWebDriver, waitFor, windowGeometry, windowProperty, windowShown,
} from "../support/window_driver.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const fixtures = path.resolve(here, "../../ui/e2e/fixtures");
const launcher = path.resolve(process.env.QUARN_LAUNCHER ?? "build/quarn-launcher");
const artifacts = path.resolve(process.env.QUARN_TEST_ARTIFACTS ?? "build/test-artifacts");
// The configuration host: the fixture document and its pictures, addresses pointing back here.
const requests = [];
let host;
let origin;
function startConfigHost() {
  host = http.createServer((req, res) => {
    requests.push(req.url);
    const name = path.basename(new URL(req.url, "http://127.0.0.1").pathname);
    if (name === "valley.zip") return sendSlowly(res, fs.readFileSync(packArchive));
    const file = path.join(fixtures, name);
    if (!fs.existsSync(file)) return res.writeHead(404).end();
    const body = name === "config.json"
      ? fs.readFileSync(file, "utf8").replaceAll("http://127.0.0.1/", `${origin}/`).replaceAll('"/fixtures/', `"${origin}/fixtures/`)
      : fs.readFileSync(file);
    res.writeHead(200, { "Content-Type": name.endsWith(".svg") ? "image/svg+xml" : "application/json" });
    res.end(body);
  });
  return new Promise((r) => host.listen(0, "127.0.0.1", () => {
    origin = `http://127.0.0.1:${host.address().port}`;
    r();
  }));
}

// The pack archive arrives over about three seconds, so the page shows its download progress.
async function sendSlowly(res, body) {
  res.writeHead(200, { "Content-Type": "application/zip", "Content-Length": body.length });
  const parts = 30;
  for (let i = 0; i < parts; i += 1) {
    res.write(body.subarray(Math.floor((i * body.length) / parts), Math.floor(((i + 1) * body.length) / parts)));
    await sleep(100);
  }
  res.end();
}

let packArchive;
function makePackArchive() {
  const root = path.join(tmp, "pack");
  fs.mkdirSync(path.join(root, "minecraft/mods"), { recursive: true });
  fs.writeFileSync(path.join(root, "mmc-pack.json"), '{"formatVersion":1,"components":[]}');
  fs.writeFileSync(path.join(root, "minecraft/mods/valley-core.jar"), Buffer.alloc(2 * 1024 * 1024, 7));
  packArchive = path.join(tmp, "valley.zip");
  execFileSync("zip", ["-q0r", packArchive, "."], { cwd: root });
}

const grabWindow = (name) => grab(path.join(artifacts, name));

let driver;
let page;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "quarn-page-window-"));

const inSession = (method, p, body) => page.inSession(method, p, body);
const run = (script, args) => page.run(script, args);
const text = (selector) => page.text(selector);
const press = (selector, count, x, y) => page.press(selector, count, x, y);

const screenWidth = () => screenSize().width;
const windowState = () => windowProperty("_NET_WM_STATE");


before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  makePackArchive();
  await startConfigHost();
  let driverUrl;
  ({ driver, url: driverUrl } = await startWebDriver({ APPDATA: path.join(tmp, "appdata"), QUARN_CONFIG_URL: `${origin}/fixtures/config.json` }));
  page = await openSession(driverUrl, launcher);
  await waitFor("the page", () => run("return document.readyState === 'complete' && !!document.querySelector('[data-testid=sidebar]')"));
});

after(async () => {
  await page?.end();
  driver?.kill();
  host?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

describe("the page in the window", () => {
  test("loads from the embedded files and shows the configuration's packs and version", async () => {
    assert.match(await inSession("GET", "/url"), /^app:\/\/localhost\//);
    const script = await run("return document.querySelector('script[type=module]').getAttribute('src')");
    assert.match(script, /^\/assets\/index-[\w-]{8}\.js$/);
    await waitFor("the update offer", () => text("[data-testid=update-dialog]"));
    assert.match(await text("[data-testid=update-versions]"), /v0\.3\.0 \(текущая: v0\.2\.0\)/);
    await run("document.querySelector('[data-testid=update-later]').click()");
    await waitFor("the offer to go", async () => !(await text("[data-testid=update-dialog]")));
    await waitFor("the packs", async () => (await run("return document.querySelectorAll('[data-testid=sidebar] [data-pack-id]').length")) === 2);
    assert.equal(await text("[data-testid=launcher-version]"), "v0.3.0");
    assert.equal(await text("[data-testid=account-label]"), "Войти");
    assert.equal(await text("[data-testid=main-button]"), "СКАЧАТЬ");
    assert.ok(requests.some((r) => /^\/fixtures\/config\.json\?_t=\d+$/.test(r)), requests.join(" "));
    // The logo comes from the embedded files, the pack pictures from the configuration host.
    const loaded = (selector) => run("const i = document.querySelector(arguments[0]); return !!i && i.complete && i.naturalWidth > 0", [selector]);
    await waitFor("the logo", () => loaded("[data-testid=sidebar] img"));
    await waitFor("the pack icon", () => loaded("[data-pack-id=valley] img"));
    await sleep(800);
    grabWindow("page-window.png");
  });

  test("a double press on the title bar toggles maximize; one on the account chip does not", async () => {
    const width = screenWidth();
    await press("[data-testid=account-chip]", 2);
    await sleep(500);
    assert.equal(windowGeometry().width, 1280);
    // The chip's own press opened the account dialog, which covers the bar: close it first.
    await waitFor("the account dialog", () => text("[data-testid=account-dialog]"));
    await run("document.querySelector('[data-testid=account-close]').click(); return null");
    await waitFor("the dialog to go", async () => !(await text("[data-testid=account-dialog]")));
    // Left of the centre lies empty bar between the name and the account chip.
    await press("[data-testid=title-bar]", 2, -100, 0);
    await waitFor("maximized", () => windowGeometry().width === width);
    await press("[data-testid=title-bar]", 2, -100, 0);
    await waitFor("restored", () => windowGeometry().width === 1280);
  });

  test("installs a pack through the real backend, showing the download on the progress card", async () => {
    await press("[data-testid=main-button]", 1);
    await waitFor("the download", async () => /^\d+%$/.test(await text("[data-testid=main-button]")));
    // Pointer over the button: the card shows.
    await page.hover("[data-testid=main-button]");
    await waitFor("the progress card", async () => (await text("[data-testid=progress-message]")) === "Загрузка сборки");
    await sleep(300);
    grabWindow("page-window-download.png");
    await waitFor("the installed pack", async () => (await text("[data-testid=main-button]")) === "ВОЙТИ", 30000);
    assert.equal(await text("[data-testid=status-text]"), "Запуск с Forge 1.20.1");
    const game = path.join(tmp, "appdata/.quarn_launcher/instances/valley/minecraft/mods/valley-core.jar");
    assert.equal(fs.statSync(game).size, 2 * 1024 * 1024);
    await page.releasePointer();
    await sleep(300);
    grabWindow("page-window-installed.png");
  });

  test("the window buttons maximize, restore, minimize and close", async () => {
    const width = screenWidth();
    // Clicked from the page's side: the button's own handler is what is tested, not pointer delivery.
    const click = (title) => run(`document.querySelector('[title="${title}"]').click(); return null`);
    await click("Развернуть");
    await waitFor("maximized", () => windowGeometry().width === width);
    await click("Развернуть");
    await waitFor("restored", () => windowGeometry().width === 1280);
    await click("Свернуть");
    await waitFor("minimized", () => /_NET_WM_STATE_HIDDEN/.test(windowState()));
    await click("Закрыть").catch(() => {});
    await waitFor("the window to go", () => !windowShown());
    page = undefined;
  });
});
