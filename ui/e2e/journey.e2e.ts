// A player's road against the real backend (quarn-ipc) and loopback hosts: install a pack into an empty
// data folder, play on it (their own file appears), then update with the automatic backup and find it again.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FIXTURES_DIR, pageErrors, screenshot, trackErrors, useBrowser } from './harness';
import { makeZip, startAutoUpdate } from './packSteps';
import { haveRealBackend, startIpcHost, type IpcHost } from './realBackend';

describe.skipIf(!haveRealBackend)('the page against the real backend', () => {
  const files = useBrowser();
  let work: string;
  let packHost: Server;
  let hostOrigin: string;
  let packVersion = '1.0.0';
  let archives: Record<string, string>;
  let ipc: IpcHost;

  beforeAll(async () => {
    work = mkdtempSync(join(tmpdir(), 'quarn-journey-'));
    archives = {
      '1.0.0': makeZip(work, 'valley-1.0.0', {
        'mmc-pack.json': '{"formatVersion":1,"components":[]}',
        'minecraft/mods/valley-core-1.0.jar': 'old mod',
        'minecraft/options.txt': 'lang:ru_ru\n',
      }),
      '1.1.0': makeZip(work, 'valley-1.1.0', {
        'mmc-pack.json': '{"formatVersion":1,"components":[]}',
        'minecraft/mods/valley-core-1.1.jar': 'new mod',
        'minecraft/options.txt': 'lang:en_us\n',
      }),
    };
    // The configuration and pack host; the announced version is what the test sets.
    packHost = createServer((req, res) => {
      const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
      if (path === '/config.json') {
        const pack = (id: string) => ({
          id, name: 'Quarn Valley', version: packVersion, download_url: `${hostOrigin}/packs/${id}.zip`,
          modloader: 'Forge', mc_version: '1.20.1',
          assets: Object.fromEntries(['sidebar_icon', 'background_banner', 'main_logo'].map((k, i) => [k, `${hostOrigin}/art/valley-${['icon', 'banner', 'logo'][i]}.svg`])),
        });
        res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({ launcher_version: '0.2.0', server_packs: [pack('valley')] }));
      } else if (path === '/packs/valley.zip') {
        const body = readFileSync(archives[packVersion]);
        res.writeHead(200, { 'content-type': 'application/zip', 'content-length': body.length }).end(body);
      } else if (path.startsWith('/art/') && existsSync(join(FIXTURES_DIR, path.slice(5)))) {
        res.writeHead(200, { 'content-type': 'image/svg+xml' }).end(readFileSync(join(FIXTURES_DIR, path.slice(5))));
      } else {
        res.writeHead(404).end();
      }
    });
    await new Promise<void>((done) => packHost.listen(0, '127.0.0.1', done));
    hostOrigin = `http://127.0.0.1:${(packHost.address() as AddressInfo).port}`;
    ipc = startIpcHost({ APPDATA: join(work, 'appdata'), HOME: join(work, 'home') });
  });

  afterAll(async () => {
    await ipc?.close();
    packHost?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  async function openLauncher(host: IpcHost = ipc) {
    const page = await files.browser().context.newPage();
    trackErrors(page);
    await host.attach(page, `${hostOrigin}/config.json`);
    await page.goto(`${files.server().origin}/`);
    await page.locator('[data-testid="sidebar"] [data-pack-id="valley"]').waitFor();
    return page;
  }

  it('installs into an empty data folder, then updates with the automatic backup and keeps the player file', async () => {
    let page = await openLauncher();
    const button = () => page.getByTestId('main-button');
    await expect.poll(() => button().textContent()).toBe('СКАЧАТЬ');
    await button().click();
    await expect.poll(() => button().textContent(), { timeout: 30_000 }).toBe('ВОЙТИ');
    expect(await page.getByTestId('status-text').textContent()).toBe('Запуск с Forge 1.20.1');
    await screenshot(page, 'journey-installed');

    const dataDir = await page.evaluate(() =>
      (window as unknown as { __QUARN_IPC__: { invoke: (c: string, a: object) => Promise<string> } }).__QUARN_IPC__.invoke('get_launcher_dir', {}),
    );
    const game = join(dataDir, 'instances', 'valley', 'minecraft');
    expect(readFileSync(join(game, 'mods', 'valley-core-1.0.jar'), 'utf8')).toBe('old mod');
    // The archive is gone once extracted.
    expect(existsSync(join(dataDir, 'temp', 'valley.zip'))).toBe(false);
    // The player's own world, made while playing.
    mkdirSync(join(game, 'saves', 'World 1'), { recursive: true });
    writeFileSync(join(game, 'saves', 'World 1', 'level.dat'), 'my world');
    await page.close();

    // A new pack version: the next start offers the update.
    packVersion = '1.1.0';
    page = await openLauncher();
    await startAutoUpdate(page);
    await expect.poll(() => button().textContent(), { timeout: 30_000 }).toBe('ВОЙТИ');
    expect(await page.getByTestId('status-text').textContent()).toBe('Запуск с Forge 1.20.1');
    await screenshot(page, 'journey-updated');

    expect(readFileSync(join(game, 'saves', 'World 1', 'level.dat'), 'utf8')).toBe('my world');
    expect(existsSync(join(game, 'mods', 'valley-core-1.1.jar'))).toBe(true);
    expect(existsSync(join(game, 'mods', 'valley-core-1.0.jar'))).toBe(false);
    // The backup restores the player's options over the pack's.
    expect(readFileSync(join(game, 'options.txt'), 'utf8')).toBe('lang:ru_ru\n');
    const order = ipc.calls.map((c) => c.cmd).filter((c) => ['backup_instance', 'delete_instance', 'download_file', 'extract_zip', 'restore_backup', 'set_installed_version'].includes(c));
    expect(order).toEqual(['download_file', 'extract_zip', 'set_installed_version', 'download_file', 'backup_instance', 'delete_instance', 'extract_zip', 'set_installed_version']);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });
});
