// Signing in and the 3-D skin preview in the real window: the launcher against the loopback authentication
// server, driven by WebKitWebDriver under Xvfb. The preview is checked by the colours on the X screen.
//
//   tests/window/run_window_tests.sh build/quarn-launcher build/test-artifacts tests/page/account_window.test.mjs
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { encodePng } from "../../ui/art/png.mjs";
import { grabWindow as grab, openSession, sleep, startWebDriver, waitFor, windowGeometry } from "../support/window_driver.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const authScript = path.resolve(here, "../fixtures/stack/auth-server.mjs");
const launcher = path.resolve(process.env.QUARN_LAUNCHER ?? "build/quarn-launcher");
const artifacts = path.resolve(process.env.QUARN_TEST_ARTIFACTS ?? "build/test-artifacts");
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "quarn-account-window-"));
const account = { username: "player@quarncraft.test", password: "correct horse", name: "Kestrel" };

let auth;
let authOrigin;
function startAuthServer() {
  auth = spawn("node", [authScript, "--user", `${account.username}:${account.password}:${account.name}`], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    auth.stdout.once("data", (line) => {
      authOrigin = `http://127.0.0.1:${Number(String(line).trim())}`;
      resolve();
    });
    auth.once("exit", (code) => reject(new Error(`the authentication server ended with ${code}`)));
  });
}

// The configuration: no update offer and no packs, so nothing covers the account dialog.
let host;
let configUrl;
function startConfigHost() {
  host = http.createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify({ launcher_version: "0.2.0", server_packs: [] }));
  });
  return new Promise((r) => host.listen(0, "127.0.0.1", () => {
    configUrl = `http://127.0.0.1:${host.address().port}/config.json`;
    r();
  }));
}

let driver;
let page;
const run = (script, args) => page.run(script, args);
const text = (selector) => page.text(selector);

// The raw RGB pixels of a page element as the X screen shows them.
async function screenPixels(selector) {
  const rect = await run("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round)", [selector]);
  const g = windowGeometry();
  const crop = `${rect[2]}x${rect[3]}+${g.x + rect[0]}+${g.y + rect[1]}`;
  const pixels = execFileSync("import", ["-window", "root", "-crop", crop, "-depth", "8", "rgb:-"], { maxBuffer: 16 * 1024 * 1024 });
  // One byte a channel, or the colour tests below would read the wrong bytes.
  assert.equal(pixels.length, rect[2] * rect[3] * 3);
  return pixels;
}
function count(pixels, test) {
  let n = 0;
  for (let i = 0; i + 2 < pixels.length; i += 3) if (test(pixels[i], pixels[i + 1], pixels[i + 2])) n += 1;
  return n;
}
const teal = (r, g, b) => g > 90 && b > 90 && r < 70;
const magenta = (r, g, b) => r > 110 && b > 100 && g < 60;
const grabWindow = (name) => grab(path.join(artifacts, name));

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  await startAuthServer();
  await startConfigHost();
  let driverUrl;
  ({ driver, url: driverUrl } = await startWebDriver({
    APPDATA: path.join(tmp, "appdata"),
    HOME: path.join(tmp, "home"),
    QUARN_CONFIG_URL: configUrl,
    QUARN_AUTH_SERVER: authOrigin,
  }));
  page = await openSession(driverUrl, launcher, { script: 20000, pageLoad: 10000, implicit: 5000 });
  await waitFor("the page", () => run("return document.readyState === 'complete' && !!document.querySelector('[data-testid=account-chip]')"));
});

after(async () => {
  await page?.end();
  driver?.kill();
  auth?.kill();
  host?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

describe("the account in the window", () => {
  test("signs in through the real backend and shows the skin on the turning model, then a new one", async () => {
    await page.clickElement("[data-testid=account-chip]");
    await page.typeInto("[data-testid=login-field]", account.username);
    await page.typeInto("[data-testid=password-field]", `${account.password}\uE007`);
    await waitFor("the account", async () => (await text("[data-testid=account-name]")) === account.name, 20000);
    assert.equal(await text("[data-testid=account-label]"), account.name);
    await sleep(600);
    grabWindow("window-account-signed-in.png");

    await page.clickElement("[data-testid=customize-skin]");
    await waitFor("the canvas", () => run("return !!document.querySelector('[data-testid=skin-viewer] canvas')"));
    // The built-in skin's teal shirt, drawn by WebGL.
    await waitFor("the model", async () => count(await screenPixels("[data-testid=skin-viewer]"), teal) > 200, 20000);
    grabWindow("window-skin-default.png");

    // A one-colour skin, where the file picker can be given it.
    const skin = path.join(tmp, "magenta.png");
    fs.writeFileSync(skin, encodePng(64, 64, () => [230, 30, 220, 255]));
    // The model is classic from the start. The file goes straight to the picker's input, as a choice in the
    // system's file dialog would, so no dialog window opens on the test display.
    await page.typeInto("[data-testid=skin-picker]", skin);
    await waitFor("the upload", async () => (await text("[data-testid=skin-status]")) === "Скин загружен", 20000);
    // The server's copy, loaded from the skin server across origins, replaces the built-in skin on the model.
    await waitFor("the new skin", async () => count(await screenPixels("[data-testid=skin-viewer]"), magenta) > 200, 20000);
    grabWindow("window-skin-uploaded.png");
    const log = await (await fetch(`${authOrigin}/__log`)).json();
    assert.deepEqual(log.filter((r) => r.method === "PUT").map((r) => r.path.replace(/[0-9a-f]{32}/, "ID")), ["/authlib-injector/api/user/profile/ID/skin"]);
  });

  // The page starts again on the stored account while the server holds its refresh; the player acts before the
  // answer comes. Runs after the sign-in above, which stored the account.
  test("a held refresh that answers after the player signed out, or signed in again, changes nothing", async () => {
    const settingsFile = path.join(tmp, "appdata/.quarn_launcher/settings.json");
    const stored = () => JSON.parse(fs.readFileSync(settingsFile, "utf8"));
    const kHeldMs = 3000;
    const rounds = [
      { answer: { mode: "slow" }, signInAgain: false },
      { answer: { mode: "status", status: 403, body: JSON.stringify({ error: "ForbiddenOperationException", errorMessage: "Invalid token." }) }, signInAgain: true },
    ];
    // The shell's bridge hands the page the server's refusal marked, and other failures as their plain text.
    const failureOf = (tokens) => page.inSession("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1];
        window.__QUARN_IPC__.invoke("refresh_account", arguments[0]).then(() => done("answered"),
          (e) => done(typeof e === "string" ? { text: e } : { message: e.message, refused: e.refused, error: e instanceof Error }));`,
      args: [tokens],
    });
    assert.deepEqual(await failureOf({ accessToken: "spent", clientToken: "c" }), { message: "Invalid token.", refused: true, error: true });
    await fetch(`${authOrigin}/__fault`, { method: "POST", body: JSON.stringify({ path: "/auth/refresh", mode: "status", status: 503, times: 1,
      body: JSON.stringify({ error: "ServiceUnavailable", errorMessage: "Сервер на обслуживании" }) }) });
    assert.deepEqual(await failureOf({ accessToken: "spent", clientToken: "c" }), { text: "Сервер на обслуживании" });

    for (const { answer, signInAgain } of rounds) {
      assert.notEqual(stored().accessToken, "", "a stored account to start from");
      await fetch(`${authOrigin}/__log`, { method: "DELETE" });
      await fetch(`${authOrigin}/__fault`, { method: "POST", body: JSON.stringify({ path: "/auth/refresh", delayMs: kHeldMs, times: 1, ...answer }) });
      await page.inSession("POST", "/refresh", {});
      await waitFor("the restored account", async () => (await run("return document.querySelector('[data-testid=account-label]')?.textContent")) === account.name, 20000);
      const asked = Date.now();
      await waitFor("the held refresh", async () => (await (await fetch(`${authOrigin}/__log`)).json()).some((r) => r.path === "/auth/refresh"));
      await page.clickElement("[data-testid=account-chip]");
      await page.clickElement("[data-testid=sign-out]");
      await waitFor("the sign-out saved", () => stored().accessToken === "");
      if (signInAgain) {
        await page.typeInto("[data-testid=login-field]", account.username);
        await page.typeInto("[data-testid=password-field]", `${account.password}\uE007`);
        await waitFor("the new sign-in saved", () => stored().accessToken !== "");
      }
      const left = stored();
      await sleep(Math.max(0, asked + kHeldMs - Date.now()) + 1500);
      assert.equal(await text("[data-testid=account-label]"), signInAgain ? account.name : "Войти", JSON.stringify(answer));
      assert.deepEqual(stored(), left, `the late answer wrote nothing: ${JSON.stringify(answer)}`);
      if (!signInAgain) {
        // The next round starts from a stored account again (the dialog still shows the form).
        await page.typeInto("[data-testid=login-field]", account.username);
        await page.typeInto("[data-testid=password-field]", `${account.password}\uE007`);
        await waitFor("signed in again", () => stored().accessToken !== "");
      }
    }
  });
});
