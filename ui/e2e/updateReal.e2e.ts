// The launcher update against the real backend (quarn-ipc): the installer comes from a loopback host, is
// refused while it carries no signature of the test key, and runs once it does; the application then ends.
import { generateKeyPairSync, sign } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pageErrors, screenshot, trackErrors, useBrowser } from './harness';
import { haveRealBackend, startIpcHost, type IpcHost } from './realBackend';

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe.skipIf(!haveRealBackend)('the launcher update against the real backend', () => {
  const files = useBrowser();
  let work: string;
  let host: Server;
  let origin: string;
  let ipc: IpcHost;
  let installer: Buffer;
  const key = generateKeyPairSync('ed25519');
  const publicHex = Buffer.from(key.publicKey.export({ format: 'jwk' }).x!, 'base64url').toString('hex');

  beforeAll(async () => {
    work = mkdtempSync(join(tmpdir(), 'quarn-update-'));
    host = createServer(async (req, res) => {
      const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
      if (path === '/config.json') {
        const doc = { launcher_version: '0.3.0', launcher_download_url: `${origin}/updates/QuarnLauncherSetup.run?build=7`, server_packs: [] };
        res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(doc));
        return;
      }
      if (path !== '/updates/QuarnLauncherSetup.run') {
        res.writeHead(404).end();
        return;
      }
      // Over about a second and a half, so the dialog's face can follow the download.
      const body = installer;
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length });
      const parts = 12;
      for (let i = 0; i < parts; i += 1) {
        res.write(body.subarray(Math.floor((i * body.length) / parts), Math.floor(((i + 1) * body.length) / parts)));
        await sleep(120);
      }
      res.end();
    });
    await new Promise<void>((done) => host.listen(0, '127.0.0.1', done));
    origin = `http://127.0.0.1:${(host.address() as AddressInfo).port}`;
    // The installed launcher the backend starts after a successful installation.
    const installed = join(work, 'home', '.local', 'bin', 'quarn-launcher');
    mkdirSync(join(installed, '..'), { recursive: true });
    writeFileSync(installed, `#!/bin/sh\ntouch '${join(work, 'restarted')}'\n`);
    chmodSync(installed, 0o755);
    ipc = startIpcHost({ APPDATA: join(work, 'appdata'), HOME: join(work, 'home'), QUARN_UPDATE_PUBKEY: publicHex });
  });
  afterAll(async () => {
    await ipc?.close();
    host?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('downloads with progress, shows the refusal of an unsigned installer, then installs a signed one', async () => {
    const marker = join(work, 'installer-ran');
    // A shell installer, padded so the download takes several chunks.
    const payload = Buffer.from(`#!/bin/sh\necho ran >> '${marker}'\nexit 0\n#${'x'.repeat(600_000)}\n`);
    installer = payload;

    const page = await files.browser().context.newPage();
    trackErrors(page);
    await ipc.attach(page, `${origin}/config.json`);
    await page.goto(`${files.server().origin}/`);
    await page.getByTestId('update-dialog').waitFor();
    expect(await page.getByTestId('update-versions').textContent()).toBe('Вышла новая версия v0.3.0 (текущая: v0.2.0)');
    // Every face the update button shows, as it changes.
    await page.evaluate(() => {
      const w = window as unknown as { __faces: string[] };
      w.__faces = [];
      const button = document.querySelector('[data-testid="update-button"]')!;
      new MutationObserver(() => w.__faces.push(button.textContent ?? '')).observe(button, { subtree: true, childList: true, characterData: true });
    });
    const faces = () => page.evaluate(() => (window as unknown as { __faces: string[] }).__faces);
    const button = page.getByTestId('update-button');

    await button.click();
    await expect.poll(() => page.getByTestId('update-error').count(), { timeout: 30_000 }).toBe(1);
    const refusal = (await page.getByTestId('update-error').textContent())!;
    expect(refusal.startsWith('Инсталлятор не прошёл проверку подлинности: ')).toBe(true);
    expect(existsSync(marker)).toBe(false);
    const seen = await faces();
    expect(seen[0]).toBe('ПОДГОТОВКА...');
    expect(seen.some((f) => /^СКАЧИВАНИЕ [1-9]\d?%$/.test(f))).toBe(true);
    expect(seen.at(-1)).toBe('ОБНОВИТЬ ЛАУНЧЕР');
    await screenshot(page, 'real-update-refused');

    installer = Buffer.concat([payload, sign(null, payload, key.privateKey), Buffer.from('QRNSIG01')]);
    await button.click();
    await expect.poll(() => existsSync(marker), { timeout: 30_000 }).toBe(true);
    await expect.poll(() => button.textContent()).toBe('СКАЧИВАНИЕ 100%');
    expect(await button.isDisabled()).toBe(true);
    expect(await page.getByTestId('update-error').count()).toBe(0);
    await screenshot(page, 'real-update-installed');
    // The application ends by itself and starts the installed launcher.
    expect(await ipc.exited).toBe(0);
    await expect.poll(() => existsSync(join(work, 'restarted'))).toBe(true);
    const sent = ipc.calls.filter((c) => c.cmd === 'download_file' || c.cmd === 'install_launcher_update');
    expect(sent.map((c) => c.cmd)).toEqual(['download_file', 'install_launcher_update', 'download_file', 'install_launcher_update']);
    const destPath = (sent[0].args as { destPath: string }).destPath;
    expect(destPath.endsWith('\\temp\\QuarnLauncherSetup.run')).toBe(true);
    expect(readFileSync(destPath.replaceAll('\\', '/'))).toEqual(installer);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  }, 120_000);
});
